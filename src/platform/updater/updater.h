// The self-updater: asks the update feeds for a newer version, downloads the package,
// verifies its minisign signature and installs it. Every call blocks its thread (run it
// off the UI thread) and reports failures as values.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/result.h"
#include "platform/updater/feed.h"
#include "platform/updater/minisign.h"
#include "platform/updater/semver.h"
#include "platform/updater/windows_installer.h"

namespace platform {

struct UpdaterSettings {
    std::vector<std::string> endpoints;  // feed addresses, tried in order
    std::string pubkey_base64;           // base64 of the minisign public-key file
    SemanticVersion current_version;
    std::string target_os;                 // "linux" or "windows"
    std::string target_arch;               // "x86_64", ...
    std::string installer_kind;            // how the running program was packaged: "bin", "deb", "nsis", ...
    std::filesystem::path install_target;  // the program file an update replaces
    std::string user_agent;                // "velto-updater/<version>"
};

// The operating system, architecture and packaging kind this program was built for.
std::string build_target_os();
std::string build_target_arch();
std::string build_installer_kind();
// The file of the running program: the AppImage when run as one, otherwise
// /proc/self/exe resolved. Empty when it cannot be found.
std::filesystem::path running_program_file(const std::string& installer_kind);

// Settings from the configuration's "updater" object: "endpoints" (absolute http(s)
// addresses, at least one) and "pubkey" (base64 of a minisign public-key file); the rest
// comes from the build and the running program.
Result<UpdaterSettings> updater_settings_from_json(const nlohmann::json& updater_object,
                                                   const SemanticVersion& current_version);

// Asks each endpoint in turn. Nothing when the feed answers 204 or offers no greater
// version; an error when no endpoint gives a usable answer or the feed is unusable.
Result<std::optional<Update>> check_for_update(const UpdaterSettings& settings);

// Called for each received chunk with its length and the announced total length.
using DownloadChunkCallback = std::function<void(std::size_t chunk_len, std::optional<std::uint64_t> total)>;
// Called once, after the last chunk.
using DownloadDoneCallback = std::function<void()>;

// Downloads the whole package into memory and verifies its signature against the
// settings' key; only verified bytes are returned.
Result<std::vector<std::uint8_t>> download_update(const UpdaterSettings& settings, const Update& update,
                                                  const DownloadChunkCallback& on_chunk,
                                                  const DownloadDoneCallback& on_done);

// Linux: whether this user can put a new program file in place of `install_target`. An
// error when the program came from the Debian package (the package manager updates it),
// when the file is unknown, or when this user may not write its folder.
Result<void> check_program_file_replaceable(const UpdaterSettings& settings);

// Linux: the package is the new program file (an ELF file); it atomically replaces
// `install_target`, keeping its mode. The running program goes on running the old one. What
// installs that were killed while writing the new file left beside it is removed first.
Result<void> install_update(const UpdaterSettings& settings, const std::vector<std::uint8_t>& package);

}  // namespace platform
