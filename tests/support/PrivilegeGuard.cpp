/*
 * Drops root to nobody for the guard's lifetime and takes root back when the guard ends.
 */
#include "tests/support/PrivilegeGuard.h"

#include <QtGlobal>
#include <cerrno>
#include <cstring>

namespace zarnivo::test {

// Inside another guard the effective user is already nobody, so this guard changes nothing.
PrivilegeGuard::PrivilegeGuard()
    : m_dropped(::geteuid() == 0)
{
    if (m_dropped && ::seteuid(Nobody) != 0)
        qFatal("cannot act as user %u: %s", unsigned(Nobody), std::strerror(errno));
}

PrivilegeGuard::~PrivilegeGuard()
{
    if (m_dropped && ::seteuid(0) != 0)
        qFatal("cannot take root privileges back: %s", std::strerror(errno));
}

} // namespace zarnivo::test
