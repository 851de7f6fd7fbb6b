// The new program file while an install writes it (Linux). It is made beside the old one,
// named ".<name>.update-XXXXXX", and held under an exclusive flock from just after it is
// made until it has taken the old one's place or is removed. By that lock another install
// tells a file being written from one that a killed install left behind, and removes only
// the latter.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/result.h"

namespace platform {

class UpdateFile {
public:
    // Makes the file beside `program_file` and takes its lock.
    static Result<UpdateFile> create(const std::filesystem::path& program_file);

    UpdateFile(UpdateFile&& other) noexcept;
    UpdateFile& operator=(UpdateFile&&) = delete;
    UpdateFile(const UpdateFile&) = delete;
    UpdateFile& operator=(const UpdateFile&) = delete;
    // Removes the file unless it has taken the program file's place, then lets the lock go.
    ~UpdateFile();

    [[nodiscard]] int fd() const { return fd_; }
    [[nodiscard]] const std::string& path() const { return path_; }

    Result<void> write(const std::vector<std::uint8_t>& bytes);
    // Flushes and closes the file and renames it over `program_file`, in one step that
    // leaves the program file either wholly old or wholly new; the lock is held until then.
    Result<void> replace(const std::filesystem::path& program_file);

private:
    UpdateFile(int fd, int lock_fd, std::string path) : fd_(fd), lock_fd_(lock_fd), path_(std::move(path)) {}

    int fd_;       // written and closed before the rename
    int lock_fd_;  // the same open file, which holds the lock until the end; -1 without a lock
    std::string path_;
};

// Removes the update files of `program_file` in its folder that no install holds: regular
// files only, by the exact name an install gives them; links are not followed.
void remove_abandoned_update_files(const std::filesystem::path& program_file);

}  // namespace platform
