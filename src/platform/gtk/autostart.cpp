/*
 * Turns the autostart setting into a desktop entry, named after the identifier, in the user's
 * autostart folder. Enabling writes an entry that runs the current executable with the extra
 * arguments. Disabling deletes the user's entry and, when a system-wide entry of that name exists,
 * writes a user entry with Hidden=true to mask it. Reading uses the user entry first, then the
 * first system one. It counts the entry enabled unless Hidden is true or X-GNOME-Autostart-enabled
 * is false. Both public functions check the identifier before touching any path.
 */
#include "platform/gtk/autostart.h"

#include <errno.h>
#include <glib.h>
#include <glib/gstdio.h>

#include <cstring>
#include <optional>

#include "platform/gtk/desktop_entry.h"
#include "platform/gtk/gobject_ptr.h"

namespace platform::gtk {

namespace {

constexpr const char* kGroup = G_KEY_FILE_DESKTOP_GROUP;

std::string error_text(const char* what, const GError* error) {
    return std::string(what) + ": " + (error != nullptr ? error->message : "unknown error");
}

// The file name must stay inside the autostart folder.
Result<void> check_identifier(const std::string& identifier) {
    // An empty name, "." or ".." or any slash is refused, so "../x", for example, cannot reach
    // outside the autostart folder.
    if (identifier.empty() || identifier == "." || identifier == ".." ||
        identifier.find('/') != std::string::npos) {
        return Error{"autostart: unusable identifier \"" + identifier + "\""};
    }
    return success();
}

std::string user_entry_path(const std::string& identifier) {
    GCharPtr path(
        g_build_filename(g_get_user_config_dir(), "autostart", (identifier + ".desktop").c_str(), nullptr));
    return path.get();
}

// The first entry of that name in the system configuration folders, the one the session
// reads when the user has none of their own.
std::optional<std::string> system_entry_path(const std::string& identifier) {
    // The system folders are tried in the order GLib lists them, and the first existing file wins.
    for (const gchar* const* dir = g_get_system_config_dirs(); *dir != nullptr; ++dir) {
        GCharPtr path(g_build_filename(*dir, "autostart", (identifier + ".desktop").c_str(), nullptr));
        if (g_file_test(path.get(), G_FILE_TEST_EXISTS)) {
            return std::string(path.get());
        }
    }
    return std::nullopt;
}

// The running executable. After the program file was replaced while running, the kernel
// names the old one "<path> (deleted)"; the path is where the new one is.
Result<std::string> running_executable() {
    GError* raw_error = nullptr;
    GCharPtr target(g_file_read_link("/proc/self/exe", &raw_error));
    GErrorPtr error(raw_error);
    if (!target) {
        return Error{error_text("autostart: cannot tell the running executable", error.get())};
    }
    std::string path = target.get();
    constexpr std::string_view deleted = " (deleted)";
    // The suffix is cut only when no file exists under the full name, so a program whose real name
    // ends in " (deleted)" keeps it.
    if (path.size() > deleted.size() && path.ends_with(deleted) &&
        !g_file_test(path.c_str(), G_FILE_TEST_EXISTS)) {
        path.resize(path.size() - deleted.size());
    }
    return path;
}

Result<void> write_key_file(GKeyFile* file, const std::string& path) {
    GCharPtr dir(g_path_get_dirname(path.c_str()));
    // The 0700 mode applies only to folders created here; folders that already exist keep their
    // modes.
    if (g_mkdir_with_parents(dir.get(), 0700) != 0) {
        return Error{std::string("autostart: cannot create ") + dir.get() + ": " + std::strerror(errno)};
    }
    gsize length = 0;
    GCharPtr data(g_key_file_to_data(file, &length, nullptr));
    GError* raw_error = nullptr;
    // g_file_set_contents writes a temporary file and renames it over the target, so readers never
    // see a half-written entry.
    const bool written =
        g_file_set_contents(path.c_str(), data.get(), static_cast<gssize>(length), &raw_error);
    GErrorPtr error(raw_error);
    if (!written) {
        return Error{error_text("autostart: cannot write the entry", error.get())};
    }
    return success();
}

Result<void> write_entry(const std::string& identifier, const std::string& name,
                         const std::vector<std::string>& extra_args) {
    Result<std::string> executable = running_executable();
    if (!executable) {
        return executable.error();
    }
    // The executable comes first, followed by the extra arguments in order, e.g. {"/usr/bin/app",
    // "--minimized"}.
    std::vector<std::string> command{executable.value()};
    command.insert(command.end(), extra_args.begin(), extra_args.end());

    GKeyFilePtr file(g_key_file_new());
    g_key_file_set_string(file.get(), kGroup, G_KEY_FILE_DESKTOP_KEY_TYPE,
                          G_KEY_FILE_DESKTOP_TYPE_APPLICATION);
    g_key_file_set_string(file.get(), kGroup, G_KEY_FILE_DESKTOP_KEY_NAME, name.c_str());
    // set_string adds the file format's string escapes on top of the Exec quoting.
    g_key_file_set_string(file.get(), kGroup, G_KEY_FILE_DESKTOP_KEY_EXEC,
                          desktop_exec_line(command).c_str());
    // Written as true; the reading side also treats a missing key as true.
    g_key_file_set_boolean(file.get(), kGroup, "X-GNOME-Autostart-enabled", TRUE);
    return write_key_file(file.get(), user_entry_path(identifier));
}

Result<void> remove_entry(const std::string& identifier) {
    const std::string path = user_entry_path(identifier);
    // A user entry that is already missing counts as removed, so disabling twice succeeds.
    if (g_remove(path.c_str()) != 0 && errno != ENOENT) {
        return Error{"autostart: cannot remove " + path + ": " + std::strerror(errno)};
    }
    // Without a user entry the session falls back to the system entry, so deleting alone would
    // leave autostart on.
    if (system_entry_path(identifier)) {
        // An entry of the user's own with Hidden=true switches the system-wide one off.
        GKeyFilePtr file(g_key_file_new());
        g_key_file_set_string(file.get(), kGroup, G_KEY_FILE_DESKTOP_KEY_TYPE,
                              G_KEY_FILE_DESKTOP_TYPE_APPLICATION);
        g_key_file_set_boolean(file.get(), kGroup, G_KEY_FILE_DESKTOP_KEY_HIDDEN, TRUE);
        return write_key_file(file.get(), path);
    }
    return success();
}

// A boolean key that is missing or unreadable counts as `fallback`.
bool boolean_key(GKeyFile* file, const char* key, bool fallback) {
    GError* raw_error = nullptr;
    const bool value = g_key_file_get_boolean(file, kGroup, key, &raw_error);
    GErrorPtr error(raw_error);
    // For example, a missing Hidden key reads as false and a missing X-GNOME-Autostart-enabled key
    // reads as true.
    return error ? fallback : value;
}

}  // namespace

Result<void> set_autostart_entry(bool enabled, const std::string& identifier, const std::string& name,
                                 const std::vector<std::string>& extra_args) {
    if (Result<void> checked = check_identifier(identifier); !checked) {
        return checked;
    }
    return enabled ? write_entry(identifier, name, extra_args) : remove_entry(identifier);
}

Result<bool> autostart_entry_enabled(const std::string& identifier) {
    if (Result<void> checked = check_identifier(identifier); !checked) {
        return checked.error();
    }
    std::string path = user_entry_path(identifier);
    // With no user entry the system entry decides; with neither, autostart counts as off.
    if (!g_file_test(path.c_str(), G_FILE_TEST_EXISTS)) {
        std::optional<std::string> system = system_entry_path(identifier);
        if (!system) {
            return false;
        }
        path = *system;
    }
    GKeyFilePtr file(g_key_file_new());
    GError* raw_error = nullptr;
    const bool loaded = g_key_file_load_from_file(file.get(), path.c_str(), G_KEY_FILE_NONE, &raw_error);
    GErrorPtr error(raw_error);
    if (!loaded) {
        return Error{error_text(("autostart: cannot read " + path).c_str(), error.get())};
    }
    // An entry with Hidden=true reads as off even when the enabled key is true; an entry with
    // neither key reads as on.
    return !boolean_key(file.get(), G_KEY_FILE_DESKTOP_KEY_HIDDEN, false) &&
           boolean_key(file.get(), "X-GNOME-Autostart-enabled", true);
}

}  // namespace platform::gtk
