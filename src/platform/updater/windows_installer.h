// What installing a package takes on Windows, kept free of Windows calls so it can be
// checked anywhere: recognising the installer in a package and the command that starts it.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"

namespace platform {

enum class InstallerKind { executable, msi };

struct Installer {
    InstallerKind kind = InstallerKind::executable;
    std::vector<std::uint8_t> bytes;  // the installer itself (taken out of a zip if need be)
    std::string file_name;            // a name to write it under, with the right extension
};

// Recognises a package by its first bytes: "MZ" (an executable installer), the compound
// file signature of an MSI package, or a zip archive whose first ".exe" or ".msi" entry
// (in central-directory order) is taken out, stored or deflated. Anything else is an error.
Result<Installer> installer_kind_of(std::span<const std::uint8_t> package);

// One argument quoted so that the Windows C run time's command-line parsing gives it back.
std::string quote_windows_argument(std::string_view arg);

struct ShellCommand {
    std::string verb;        // "open"
    std::string file;        // what the shell opens
    std::string parameters;  // the command line handed to it
};

// The shell command that starts `installer_path`. An executable installer gets "/UPDATE"
// and "/ARGS" followed by `program_args` (the running program's arguments after its path);
// an MSI package is opened by `msiexec` with "/i" and its path.
ShellCommand installer_command(InstallerKind kind, const std::string& installer_path,
                               const std::vector<std::string>& program_args,
                               const std::string& msiexec = "msiexec.exe");

}  // namespace platform
