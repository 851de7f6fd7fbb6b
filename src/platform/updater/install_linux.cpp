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

#include "platform/updater/update_file.h"
#include "platform/updater/updater.h"

namespace platform {
namespace {

std::string errno_text(int err) {
    return std::strerror(err);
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
    // one file system. Those that installs killed while writing them are cleared first.
    remove_abandoned_update_files(target);
    auto file = UpdateFile::create(target);
    if (!file) {
        return file.error();
    }
    if (auto written = file->write(package); !written) {
        return written;
    }
    // The old file's owner when we may set it (we run as root), and its mode.
    if (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) {
        (void)::fchown(file->fd(), old.st_uid, old.st_gid);
    }
    if (::fchmod(file->fd(), old.st_mode & 07777) != 0) {
        return Error{"cannot set the mode of " + file->path() + ": " + errno_text(errno)};
    }
    return file->replace(target);
}

}  // namespace platform

#endif  // !_WIN32
