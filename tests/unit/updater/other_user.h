// Runs code as a user without rights to the test's files: on a thread of its own whose
// effective ids are "nobody" (65534). The kernel keeps credentials per thread; the raw
// system calls change only the calling thread's (the C library's wrappers change every
// thread's). Run as another user than root, the test already is such a user.
#pragma once

#include <sys/syscall.h>
#include <unistd.h>

#include <functional>
#include <thread>

namespace updater_test {

inline constexpr unsigned NOBODY = 65534;

// Whether the test runs as root, who may write any folder: then `as_other_user` switches.
inline bool running_as_root() {
    return ::geteuid() == 0;
}

// Runs `body` on a new thread as "nobody" when the test runs as root, else as the test's
// own user; false when the switch failed (body not run).
inline bool as_other_user(const std::function<void()>& body) {
    bool ran = false;
    std::thread thread([&] {
        if (running_as_root()) {
            // The saved ids stay root's; the thread ends with its credentials anyway.
            if (::syscall(SYS_setresgid, NOBODY, NOBODY, 0) != 0 ||
                ::syscall(SYS_setresuid, NOBODY, NOBODY, 0) != 0) {
                return;
            }
        }
        body();
        ran = true;
    });
    thread.join();
    return ran;
}

}  // namespace updater_test
