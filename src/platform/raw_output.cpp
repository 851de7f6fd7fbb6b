#include "platform/raw_output.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#endif

namespace platform {

#ifdef _WIN32

namespace {

void write_all(HANDLE handle, std::string_view text) {
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) {
        return;
    }
    DWORD written = 0;
    (void)WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

}  // namespace

void write_to_standard_error(std::string_view text) noexcept {
    write_all(GetStdHandle(STD_ERROR_HANDLE), text);
}

void append_to_file(const char* path, std::string_view text) noexcept {
    HANDLE file = CreateFileA(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return;
    }
    write_all(file, text);
    CloseHandle(file);
}

#else

namespace {

// One write of the whole buffer. A pipe whose reader has gone would raise SIGPIPE and
// end the process, so the signal is held back for this thread during the write and a
// SIGPIPE that the write itself raised is taken off again before it is let through.
void write_without_sigpipe(int fd, std::string_view text) {
    sigset_t only_sigpipe;
    sigemptyset(&only_sigpipe);
    sigaddset(&only_sigpipe, SIGPIPE);
    sigset_t pending;
    sigemptyset(&pending);
    sigpending(&pending);
    const bool already_pending = sigismember(&pending, SIGPIPE) == 1;
    sigset_t previous;
    if (pthread_sigmask(SIG_BLOCK, &only_sigpipe, &previous) != 0) {
        return;
    }
    const ssize_t written = ::write(fd, text.data(), text.size());
    if (written < 0 && errno == EPIPE && !already_pending) {
        const timespec zero{};
        while (sigtimedwait(&only_sigpipe, nullptr, &zero) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

}  // namespace

void write_to_standard_error(std::string_view text) noexcept {
    write_without_sigpipe(STDERR_FILENO, text);
}

void append_to_file(const char* path, std::string_view text) noexcept {
    const int fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        return;
    }
    write_without_sigpipe(fd, text);
    ::close(fd);
}

#endif

}  // namespace platform
