// The new program file under its lock, and the removal of those that killed installs left.
//
// The lock is a flock, which belongs to the open file: a second install in this very
// process conflicts with it just as one in another process does (a POSIX record lock
// belongs to the process and would not). Between making its file and locking it an install
// holds no lock, and another install clearing leftovers may take the file for one. That one
// removes a file only while it holds the lock and the name still names the file it opened;
// so an install that has its lock looks whether its name still names its file, and makes a
// new one if not.
#ifndef _WIN32

#include "platform/updater/update_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

namespace platform {
namespace {

constexpr std::string_view UPDATE_MARK = ".update-";
constexpr std::size_t RANDOM_LENGTH = 6;  // mkostemp's XXXXXX, each one of [A-Za-z0-9]
constexpr int CREATE_TRIES = 8;

std::string errno_text(int err) {
    return std::strerror(err);
}

std::string update_file_prefix(const std::string& program_name) {
    return "." + program_name + std::string(UPDATE_MARK);
}

bool is_update_file_name(const std::string& prefix, std::string_view name) {
    if (name.size() != prefix.size() + RANDOM_LENGTH || !name.starts_with(prefix)) {
        return false;
    }
    for (const char c : name.substr(prefix.size())) {
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) {
            return false;
        }
    }
    return true;
}

bool same_file(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether `name` in `dir` still names the open file `fd`, not a link and not another file.
bool still_named(int dir, const char* name, int fd) {
    struct stat held {};
    struct stat named {};
    return ::fstat(fd, &held) == 0 && ::fstatat(dir, name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           S_ISREG(named.st_mode) && same_file(held, named);
}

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

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    [[nodiscard]] int get() const { return fd_; }

private:
    int fd_;
};

// Removes `name` from `dir` when it is a regular file that no install holds.
void remove_if_abandoned(int dir, const char* name) {
    // No link is followed, and nothing named like this blocks the open (a FIFO would).
    const Descriptor file(::openat(dir, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (file.get() < 0) {
        return;
    }
    struct stat st {};
    if (::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return;
    }
    if (::flock(file.get(), LOCK_EX | LOCK_NB) != 0) {
        return;  // an install is writing it (or this file system has no locks)
    }
    // Held now, so no install renames or removes it; but the name may have gone to another
    // file since the open.
    if (still_named(dir, name, file.get())) {
        (void)::unlinkat(dir, name, 0);
    }
}

}  // namespace

Result<UpdateFile> UpdateFile::create(const std::filesystem::path& program_file) {
    const std::filesystem::path folder = program_file.parent_path();
    const std::string prefix = (folder / update_file_prefix(program_file.filename().string())).string();
    for (int attempt = 0; attempt < CREATE_TRIES; ++attempt) {
        std::string path = prefix + std::string(RANDOM_LENGTH, 'X');
        const int fd = ::mkostemp(path.data(), O_CLOEXEC);  // O_CREAT | O_EXCL, mode 0600
        if (fd < 0) {
            return Error{"cannot write to the folder " + folder.string() + ": " + errno_text(errno)};
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            if (errno == EWOULDBLOCK) {
                ::close(fd);  // taken for a leftover: the install that holds it removes it
                continue;
            }
            // No locks on this file system: no install removes anything here either.
            return UpdateFile(fd, -1, std::move(path));
        }
        if (!still_named(AT_FDCWD, path.c_str(), fd)) {
            ::close(fd);  // removed as a leftover before the lock; the name is not ours now
            continue;
        }
        const int lock_fd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
        if (lock_fd < 0) {
            const int err = errno;
            ::unlink(path.c_str());
            ::close(fd);
            return Error{"cannot hold " + path + ": " + errno_text(err)};
        }
        return UpdateFile(fd, lock_fd, std::move(path));
    }
    return Error{"cannot keep a new file in the folder " + folder.string() +
                 ": other installs removed each one as a leftover"};
}

UpdateFile::UpdateFile(UpdateFile&& other) noexcept
    : fd_(other.fd_), lock_fd_(other.lock_fd_), path_(std::move(other.path_)) {
    other.fd_ = -1;
    other.lock_fd_ = -1;
    other.path_.clear();
}

UpdateFile::~UpdateFile() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
    // Removed while still locked, so that no other install takes it for a leftover.
    if (!path_.empty()) {
        ::unlink(path_.c_str());
    }
    if (lock_fd_ >= 0) {
        ::close(lock_fd_);
    }
}

Result<void> UpdateFile::write(const std::vector<std::uint8_t>& bytes) {
    if (!write_all(fd_, bytes.data(), bytes.size())) {
        return Error{"cannot write " + path_ + ": " + errno_text(errno)};
    }
    return success();
}

Result<void> UpdateFile::replace(const std::filesystem::path& program_file) {
    if (::fsync(fd_) != 0) {
        return Error{"cannot flush " + path_ + ": " + errno_text(errno)};
    }
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) {
        return Error{"cannot close " + path_ + ": " + errno_text(errno)};
    }
    if (::rename(path_.c_str(), program_file.c_str()) != 0) {
        return Error{"cannot replace " + program_file.string() + ": " + errno_text(errno)};
    }
    path_.clear();

    // Make the rename itself durable. The program is replaced already, so a failure
    // here is no reason to report the install as failed.
    const int dir = ::open(program_file.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        (void)::fsync(dir);
        ::close(dir);
    }
    return success();
}

void remove_abandoned_update_files(const std::filesystem::path& program_file) {
    const Descriptor dir(::open(program_file.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() < 0) {
        return;
    }
    // The listing gets a descriptor of its own (closedir closes it); every removal goes
    // through `dir`, the folder that was opened, whatever its path names meanwhile.
    const int listing_fd = ::fcntl(dir.get(), F_DUPFD_CLOEXEC, 0);
    if (listing_fd < 0) {
        return;
    }
    DIR* listing = ::fdopendir(listing_fd);
    if (listing == nullptr) {
        ::close(listing_fd);
        return;
    }
    const std::string prefix = update_file_prefix(program_file.filename().string());
    std::vector<std::string> candidates;
    while (const dirent* entry = ::readdir(listing)) {
        if (is_update_file_name(prefix, entry->d_name)) {
            candidates.emplace_back(entry->d_name);
        }
    }
    ::closedir(listing);
    for (const std::string& name : candidates) {
        remove_if_abandoned(dir.get(), name.c_str());
    }
}

}  // namespace platform

#endif  // !_WIN32
