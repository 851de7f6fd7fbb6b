/*
 * Test helpers: a temporary folder that deletes itself, whole-file reads and writes, byte and text
 * conversion, base64 through libsodium, and shell commands. Setup failures throw, while readers
 * return empty.
 */
#include "unit/updater/scratch_dir.h"

#include <sodium.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace updater_test {

ScratchDir::ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "velto-updater-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    path_ = pattern;
}

ScratchDir::~ScratchDir() {
    std::error_code ec;
    // A test may have made a folder read-only; give the removal its rights back.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        // Owner rights are added before increment descends into the folder, so a folder that was
        // left unreadable can still be listed.
        if (it->is_directory(ec)) {
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ec);
        }
    }
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                 ec);
    std::filesystem::remove_all(path_, ec);
}

std::vector<std::uint8_t> read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // A missing or unreadable file gives an empty vector, the same as an empty file.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

std::vector<std::uint8_t> bytes_of(const std::string& text) {
    return {text.begin(), text.end()};
}
std::string text_of(const std::vector<std::uint8_t>& bytes) {
    return {bytes.begin(), bytes.end()};
}

std::string to_base64(const std::vector<std::uint8_t>& bytes) {
    const std::size_t len = sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL);
    std::string out(len, '\0');
    sodium_bin2base64(out.data(), len, bytes.data(), bytes.size(), sodium_base64_VARIANT_ORIGINAL);
    // For 3 bytes the length is 4 characters plus the NUL, which is 5, trimmed to 4. An empty
    // input gives an empty string.
    out.resize(len - 1);  // the terminating NUL
    return out;
}

std::vector<std::uint8_t> from_base64(const std::string& text) {
    // Decoded data is never longer than its text, so text.size() bytes are enough.
    std::vector<std::uint8_t> out(text.size());
    std::size_t len = 0;
    // Newlines are skipped, so multi-line base64 decodes. With no end pointer, any leftover
    // character makes the call fail.
    if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), "\n", &len, nullptr,
                          sodium_base64_VARIANT_ORIGINAL) != 0) {
        return {};
    }
    out.resize(len);
    return out;
}

bool run_command(const std::string& command_line) {
    const int status = std::system(command_line.c_str());
    // -1 means no shell could be run. A command killed by a signal does not count as exited.
    return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool have_program(const std::string& program) {
    return run_command("command -v " + program + " >/dev/null 2>&1");
}

}  // namespace updater_test
