/*
 * Makes minisign key pairs and signatures by running the minisign program in a shell, then reads
 * back the files it wrote as base64. generate stores the folder and name. pubkey_base64 and sign
 * rebuild the .pub and .key paths from them, so those files must still exist when they are called.
 */
#include "unit/updater/minisign_keys.h"

#include <atomic>

#include "unit/updater/scratch_dir.h"

namespace updater_test {
namespace {

// Single quotes make the shell take a path that contains spaces as one word.
std::string quoted(const std::filesystem::path& p) {
    return '\'' + p.string() + '\'';
}

}  // namespace

std::optional<MinisignKeys> MinisignKeys::generate(const std::filesystem::path& dir,
                                                   const std::string& name) {
    MinisignKeys keys;
    keys.dir_ = dir;
    keys.name_ = name;
    const std::string cmd = "minisign -G -W -p " + quoted(dir / (name + ".pub")) + " -s " +
                            quoted(dir / (name + ".key")) + " >/dev/null 2>&1";
    if (!run_command(cmd)) {
        return std::nullopt;
    }
    return keys;
}

std::string MinisignKeys::pubkey_base64() const {
    return to_base64(read_file(dir_ / (name_ + ".pub")));
}

std::string MinisignKeys::sign(const std::vector<std::uint8_t>& data, bool legacy,
                               const std::string& trusted_comment) const {
    // Shared by all instances, so each sign call writes its data to a new file name.
    static std::atomic<int> counter{0};
    const std::filesystem::path file = dir_ / ("data-" + std::to_string(counter++));
    write_file(file, data);
    const std::filesystem::path sig = file.string() + ".minisig";
    const std::string cmd = std::string("minisign -S") + (legacy ? " -l" : "") + " -s " +
                            quoted(dir_ / (name_ + ".key")) + " -t '" + trusted_comment + "' -m " +
                            quoted(file) + " -x " + quoted(sig) + " >/dev/null 2>&1";
    if (!run_command(cmd)) {
        return {};
    }
    return to_base64(read_file(sig));
}

}  // namespace updater_test
