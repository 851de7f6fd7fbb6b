// Installing on Linux: the package is the new program file and takes the old one's place
// in one rename, so the file is at every moment either wholly old or wholly new.
#ifndef _WIN32

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>

#include "platform/updater/updater.h"

namespace platform {
namespace {

std::string errno_text(int err) {
    return std::strerror(err);
}

// Closes the descriptor and removes the temporary file unless the rename took it.
class TempFile {
public:
    TempFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    ~TempFile() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        if (!path_.empty()) {
            ::unlink(path_.c_str());
        }
    }
    [[nodiscard]] int fd() const { return fd_; }
    [[nodiscard]] const std::string& path() const { return path_; }
    // Closes the descriptor; false with errno set when the close reports an error.
    bool close() {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }
    void keep() { path_.clear(); }

private:
    int fd_;
    std::string path_;
};

bool write_all(int fd, const std::uint8_t* data, std::size_t len) {
    while (len > 0) {
        const ssize_t n = ::write(fd, data, len);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += n;
        len -= static_cast<std::size_t>(n);
    }
    return true;
}

bool is_elf(const std::vector<std::uint8_t>& bytes) {
    return bytes.size() >= 4 && bytes[0] == 0x7F && bytes[1] == 'E' && bytes[2] == 'L' && bytes[3] == 'F';
}

// The file of the running program, a link followed to the file it names: that file is what
// an update replaces.
Result<std::filesystem::path> program_file(const UpdaterSettings& settings) {
    if (settings.install_target.empty()) {
        return Error{"the running program's file is unknown"};
    }
    std::error_code ec;
    std::filesystem::path target = std::filesystem::canonical(settings.install_target, ec);
    if (ec) {
        return Error{"the program file " + settings.install_target.string() +
                     " cannot be found: " + ec.message()};
    }
    return target;
}

}  // namespace

Result<void> check_program_file_replaceable(const UpdaterSettings& settings) {
    if (settings.installer_kind == "deb") {
        return Error{"the program comes from the Debian package: its package manager updates it"};
    }
    auto target = program_file(settings);
    if (!target) {
        return target.error();
    }
    // The new file is written beside the old one and renamed over it: that takes the
    // folder, asked with this thread's effective ids as the kernel holds them.
    const std::filesystem::path folder = target->parent_path();
    if (::faccessat(AT_FDCWD, folder.c_str(), W_OK, AT_EACCESS) != 0) {
        return Error{"the program file " + target->string() +
                     " cannot be replaced by this user: " + errno_text(errno)};
    }
    return success();
}

Result<void> install_update(const UpdaterSettings& settings, const std::vector<std::uint8_t>& package) {
    if (!is_elf(package)) {
        return Error{"the package is not a program file (no ELF header)"};
    }
    auto found = program_file(settings);
    if (!found) {
        return found.error();
    }
    const std::filesystem::path target = std::move(*found);
    struct stat old {};
    if (::stat(target.c_str(), &old) != 0) {
        return Error{"the program file " + target.string() + " cannot be read: " + errno_text(errno)};
    }
    if (!S_ISREG(old.st_mode)) {
        return Error{"the program file " + target.string() + " is not a regular file"};
    }

    // The new file is made beside the old one: a rename only replaces atomically within
    // one file system.
    std::string pattern =
        (target.parent_path() / ("." + target.filename().string() + ".update-XXXXXX")).string();
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);  // O_CREAT | O_EXCL, mode 0600
    if (fd < 0) {
        return Error{"cannot write to the folder " + target.parent_path().string() + ": " +
                     errno_text(errno)};
    }
    TempFile temp(fd, pattern);

    if (!write_all(temp.fd(), package.data(), package.size())) {
        return Error{"cannot write " + temp.path() + ": " + errno_text(errno)};
    }
    // The old file's owner when we may set it (we run as root), and its mode.
    if (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) {
        (void)::fchown(temp.fd(), old.st_uid, old.st_gid);
    }
    if (::fchmod(temp.fd(), old.st_mode & 07777) != 0) {
        return Error{"cannot set the mode of " + temp.path() + ": " + errno_text(errno)};
    }
    if (::fsync(temp.fd()) != 0) {
        return Error{"cannot flush " + temp.path() + ": " + errno_text(errno)};
    }
    if (!temp.close()) {
        return Error{"cannot close " + temp.path() + ": " + errno_text(errno)};
    }
    if (::rename(temp.path().c_str(), target.c_str()) != 0) {
        return Error{"cannot replace " + target.string() + ": " + errno_text(errno)};
    }
    temp.keep();

    // Make the rename itself durable. The program is replaced already, so a failure
    // here is no reason to report the install as failed.
    const int dir = ::open(target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        (void)::fsync(dir);
        ::close(dir);
    }
    return success();
}

}  // namespace platform

#endif  // !_WIN32
