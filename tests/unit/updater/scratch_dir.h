// A fresh folder under the system's temporary folder, removed with everything in it when
// the object goes; and small file helpers for the updater tests.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace updater_test {

class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    [[nodiscard]] const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

std::vector<std::uint8_t> read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);
std::vector<std::uint8_t> bytes_of(const std::string& text);
std::string text_of(const std::vector<std::uint8_t>& bytes);

// Standard base64 with padding, and back (an empty result for bad input).
std::string to_base64(const std::vector<std::uint8_t>& bytes);
std::vector<std::uint8_t> from_base64(const std::string& text);

// Runs a shell command line; true when it exits with status 0.
bool run_command(const std::string& command_line);
// Whether `program` is found on PATH.
bool have_program(const std::string& program);

}  // namespace updater_test
