#pragma once

#include <unistd.h>

namespace zarnivo::test {

// Root ignores permission bits: while a guard lives, a test run as root acts as the unprivileged
// user "nobody", so that unreadable files are unreadable. Does nothing for other users, or inside
// another guard. Guards are cheap enough to wrap each single action of a long run.
//
// Failing to switch stops the program: a test that stayed root would see through every
// unreadable file, and one left as nobody could not clean up after itself.
class PrivilegeGuard {
public:
    static constexpr uid_t Nobody = 65534;

    PrivilegeGuard();
    ~PrivilegeGuard();
    PrivilegeGuard(const PrivilegeGuard&) = delete;
    PrivilegeGuard& operator=(const PrivilegeGuard&) = delete;

    // True when the test is now unprivileged (dropped, or never root).
    static bool unprivileged() { return ::geteuid() != 0; }

private:
    bool m_dropped;
};

} // namespace zarnivo::test
