#pragma once

#include <unistd.h>

namespace zarnivo::test {

// Root ignores permission bits: while a guard lives, a test run as root acts as the unprivileged
// user "nobody", so that unreadable files are unreadable. Does nothing for other users.
class PrivilegeGuard {
public:
    static constexpr uid_t Nobody = 65534;

    PrivilegeGuard()
        : m_dropped(::geteuid() == 0 && ::seteuid(Nobody) == 0)
    {
    }
    ~PrivilegeGuard()
    {
        if (m_dropped)
            (void)::seteuid(0);
    }
    PrivilegeGuard(const PrivilegeGuard&) = delete;
    PrivilegeGuard& operator=(const PrivilegeGuard&) = delete;

    // True when the test is now unprivileged (dropped, or never root).
    static bool unprivileged() { return ::geteuid() != 0; }

private:
    bool m_dropped;
};

} // namespace zarnivo::test
