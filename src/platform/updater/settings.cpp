// Updater settings: the configuration's "updater" object plus what the build and the
// running program tell about themselves.
#include <cstdlib>
#include <system_error>

#include "platform/updater/updater.h"
#include "platform/updater/url_check.h"

#ifndef VELTO_INSTALLER_KIND
// Without a definition from the build, build_installer_kind reports "bin".
#define VELTO_INSTALLER_KIND "bin"
#endif

namespace platform {

// Chosen at compile time from the platform macros; any platform that is neither Windows nor Apple
// reports "linux".
std::string build_target_os() {
#if defined(_WIN32)
    return "windows";
#elif defined(__APPLE__)
    return "darwin";
#else
    return "linux";
#endif
}

// Also decided at compile time; an architecture that none of these macros names yields "unknown".
std::string build_target_arch() {
#if defined(__x86_64__) || defined(_M_X64)
    return "x86_64";
#elif defined(__aarch64__) || defined(_M_ARM64)
    return "aarch64";
#elif defined(__i386__) || defined(_M_IX86)
    return "i686";
#elif defined(__arm__)
    return "armv7";
#else
    return "unknown";
#endif
}

std::string build_installer_kind() {
    return VELTO_INSTALLER_KIND;
}

std::filesystem::path running_program_file(const std::string& installer_kind) {
    // An AppImage runs from a mount of itself; the file to replace is the image, which its
    // runtime names in APPIMAGE.
    if (installer_kind == "appimage") {
        const char* image = std::getenv("APPIMAGE");
        // An unset or empty APPIMAGE falls through to /proc/self/exe, as every other kind does.
        if (image != nullptr && image[0] != '\0') {
            return image;
        }
    }
    std::error_code ec;
    // The error_code overload does not throw. Where the link cannot be read, for example without
    // /proc, the result is an empty path.
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) {
        return {};
    }
    // Once the file has been replaced the link reads "<path> (deleted)".
    static constexpr std::string_view kDeleted = " (deleted)";
    std::string text = exe.string();
    // For example, "/opt/app/prog (deleted)" becomes "/opt/app/prog". The strict size check leaves
    // a name that is only the suffix unchanged.
    if (text.size() > kDeleted.size() &&
        text.compare(text.size() - kDeleted.size(), kDeleted.size(), kDeleted) == 0) {
        text.erase(text.size() - kDeleted.size());
    }
    return text;
}

// Checks run in order, endpoints then pubkey, and the first failure is returned; one bad endpoint
// rejects the whole settings object.
Result<UpdaterSettings> updater_settings_from_json(const nlohmann::json& updater_object,
                                                   const SemanticVersion& current_version) {
    if (!updater_object.is_object()) {
        return Error{"the updater settings are not a JSON object"};
    }
    UpdaterSettings s;

    const auto endpoints = updater_object.find("endpoints");
    if (endpoints == updater_object.end() || !endpoints->is_array()) {
        return Error{"the updater settings need \"endpoints\", an array of addresses"};
    }
    if (endpoints->empty()) {
        return Error{"the updater settings' \"endpoints\" is empty"};
    }
    for (const nlohmann::json& e : *endpoints) {
        if (!e.is_string()) {
            return Error{"an updater endpoint is not a string"};
        }
        std::string url = e.get<std::string>();
        if (!updater_detail::http_scheme_of(url)) {
            return Error{"the updater endpoint \"" + url + "\" is not an absolute http(s) address"};
        }
        s.endpoints.push_back(std::move(url));
    }

    const auto pubkey = updater_object.find("pubkey");
    if (pubkey == updater_object.end() || !pubkey->is_string()) {
        return Error{"the updater settings need \"pubkey\", a string"};
    }
    s.pubkey_base64 = pubkey->get<std::string>();
    // The key is parsed only to reject a bad one early; the settings keep the base64 text, not the
    // parsed key.
    if (auto key = parse_minisign_public_key(s.pubkey_base64); !key) {
        return Error{"the updater's \"pubkey\": " + key.error().text};
    }

    s.current_version = current_version;
    s.target_os = build_target_os();
    s.target_arch = build_target_arch();
    s.installer_kind = build_installer_kind();
    // May be empty when the program file cannot be found; this function does not reject that.
    s.install_target = running_program_file(s.installer_kind);
    s.user_agent = "velto-updater/" + version_to_text(current_version);
    return s;
}

}  // namespace platform
