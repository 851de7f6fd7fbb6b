#include <gtest/gtest.h>

#include "platform/updater/windows_installer.h"
#include "unit/updater/scratch_dir.h"

namespace platform {
namespace {

using updater_test::bytes_of;

const std::vector<std::uint8_t> kMsiMagic = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

std::vector<std::uint8_t> exe_bytes() { return bytes_of("MZ\x90\x00 setup program of velto 0.3.0"); }
std::vector<std::uint8_t> msi_bytes() {
    std::vector<std::uint8_t> b = kMsiMagic;
    const std::string rest(5000, 'q');  // long enough that deflate has something to do
    b.insert(b.end(), rest.begin(), rest.end());
    return b;
}

TEST(InstallerKind, RecognisesInstallersByTheirFirstBytes) {
    auto exe = installer_kind_of(exe_bytes());
    ASSERT_TRUE(exe.ok()) << exe.error().text;
    EXPECT_EQ(exe->kind, InstallerKind::executable);
    EXPECT_EQ(exe->bytes, exe_bytes());
    EXPECT_TRUE(exe->file_name.ends_with(".exe"));

    auto msi = installer_kind_of(msi_bytes());
    ASSERT_TRUE(msi.ok()) << msi.error().text;
    EXPECT_EQ(msi->kind, InstallerKind::msi);
    EXPECT_EQ(msi->bytes, msi_bytes());
    EXPECT_TRUE(msi->file_name.ends_with(".msi"));
}

TEST(InstallerKind, RejectsEverythingElse) {
    const std::vector<std::uint8_t> cases[] = {
        {},
        bytes_of("M"),
        bytes_of("\x7f" "ELF program"),
        bytes_of("#!/bin/sh\n"),
        std::vector<std::uint8_t>(kMsiMagic.begin(), kMsiMagic.begin() + 7),  // cut short
        bytes_of("PK"),
        bytes_of("PK\x03\x04"),                       // a zip header and nothing else
        bytes_of("mz lower case"),
    };
    for (const auto& bytes : cases) {
        EXPECT_FALSE(installer_kind_of(bytes).ok()) << std::string(bytes.begin(), bytes.end());
    }
}

// Zip archives written by Python's zipfile module: an independent writer of the format.
class ZipPackages : public ::testing::Test {
protected:
    void SetUp() override {
        if (!updater_test::have_program("python3")) {
            GTEST_SKIP() << "python3 is needed to write the zip fixtures";
        }
        updater_test::write_file(dir_.path() / "setup.exe", exe_bytes());
        updater_test::write_file(dir_.path() / "app.msi", msi_bytes());
        updater_test::write_file(dir_.path() / "readme.txt", bytes_of("read me"));
        updater_test::write_file(dir_.path() / "fake.exe", bytes_of("not an installer"));
    }

    // entries: "<archive name>=<file in the scratch folder>:<stored|deflated>"
    std::vector<std::uint8_t> zip(const std::vector<std::string>& entries, const std::string& comment = "") {
        std::string script = "import sys, zipfile\n"
                             "z = zipfile.ZipFile(sys.argv[1], 'w')\n"
                             "for e in sys.argv[3:]:\n"
                             "    name, rest = e.split('=')\n"
                             "    src, how = rest.split(':')\n"
                             "    z.write(src, name, zipfile.ZIP_DEFLATED if how == 'deflated' else zipfile.ZIP_STORED)\n"
                             "z.comment = sys.argv[2].encode()\n"
                             "z.close()\n";
        updater_test::write_file(dir_.path() / "make_zip.py", bytes_of(script));
        const auto out = dir_.path() / ("package-" + std::to_string(count_++) + ".zip");
        std::string cmd = "cd '" + dir_.path().string() + "' && python3 make_zip.py '" + out.string() + "' '" +
                          comment + "'";
        for (const auto& e : entries) {
            cmd += " '" + e + "'";
        }
        EXPECT_TRUE(updater_test::run_command(cmd)) << cmd;
        return updater_test::read_file(out);
    }

    updater_test::ScratchDir dir_;
    int count_ = 0;
};

TEST_F(ZipPackages, TakesOutTheFirstInstallerEntry) {
    const struct {
        const char* name;
        std::vector<std::string> entries;
        std::string comment;
        InstallerKind kind;
        const char* file_name;
    } cases[] = {
        {"stored exe", {"setup.exe=setup.exe:stored"}, "", InstallerKind::executable, "setup.exe"},
        {"deflated exe", {"setup.exe=setup.exe:deflated"}, "", InstallerKind::executable, "setup.exe"},
        {"deflated msi", {"Velto.msi=app.msi:deflated"}, "", InstallerKind::msi, "Velto.msi"},
        {"after other files, in a folder, upper-case extension",
         {"readme.txt=readme.txt:deflated", "bin/Velto-Setup.EXE=setup.exe:deflated"}, "",
         InstallerKind::executable, "Velto-Setup.EXE"},
        {"first of two installers", {"a.msi=app.msi:stored", "b.exe=setup.exe:stored"}, "", InstallerKind::msi,
         "a.msi"},
        {"archive with a comment", {"setup.exe=setup.exe:deflated"}, "velto 0.3.0 package",
         InstallerKind::executable, "setup.exe"},
    };
    for (const auto& c : cases) {
        auto got = installer_kind_of(zip(c.entries, c.comment));
        ASSERT_TRUE(got.ok()) << c.name << ": " << got.error().text;
        EXPECT_EQ(got->kind, c.kind) << c.name;
        EXPECT_EQ(got->bytes, c.kind == InstallerKind::msi ? msi_bytes() : exe_bytes()) << c.name;
        EXPECT_EQ(got->file_name, c.file_name) << c.name;
    }
}

TEST_F(ZipPackages, RejectsArchivesWithoutAUsableInstaller) {
    EXPECT_FALSE(installer_kind_of(zip({"readme.txt=readme.txt:deflated"})).ok());
    // The name says installer, the bytes do not.
    EXPECT_FALSE(installer_kind_of(zip({"setup.exe=fake.exe:stored"})).ok());
    EXPECT_FALSE(installer_kind_of(zip({"setup.msi=setup.exe:stored"})).ok());
}

TEST_F(ZipPackages, RejectsDamagedArchives) {
    const std::vector<std::uint8_t> stored = zip({"setup.exe=setup.exe:stored"});
    const std::vector<std::uint8_t> deflated = zip({"app.msi=app.msi:deflated"});
    ASSERT_TRUE(installer_kind_of(stored).ok());
    ASSERT_TRUE(installer_kind_of(deflated).ok());

    // A changed byte in the stored data fails the CRC; in the deflated data, the inflate
    // or the CRC. The entry's data starts after the 30-byte local header and its name.
    std::vector<std::uint8_t> bad_stored = stored;
    bad_stored[30 + 9 + 4] ^= 0x20;
    EXPECT_FALSE(installer_kind_of(bad_stored).ok());
    std::vector<std::uint8_t> bad_deflated = deflated;
    bad_deflated[30 + 7 + 3] ^= 0x55;
    EXPECT_FALSE(installer_kind_of(bad_deflated).ok());

    // Cut off the end: the central directory is gone.
    EXPECT_FALSE(installer_kind_of(std::vector<std::uint8_t>(stored.begin(), stored.end() - 10)).ok());
    EXPECT_FALSE(installer_kind_of(std::vector<std::uint8_t>(stored.begin(), stored.begin() + 40)).ok());
}

TEST(WindowsArgumentQuoting, FollowsTheRunTimeRules) {
    const struct {
        const char* arg;
        const char* quoted;
    } cases[] = {
        {"--velto-background", "--velto-background"},
        {"", "\"\""},
        {"a b", "\"a b\""},
        {"tab\there", "\"tab\there\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"a\"b", "\"a\\\"b\""},
        {"C:\\dir\\file", "C:\\dir\\file"},          // backslashes alone are literal
        {"C:\\Program Files\\", "\"C:\\Program Files\\\\\""},  // doubled before the closing quote
        {"a\\\"b", "\"a\\\\\\\"b\""},                 // 1 backslash + quote -> 3 + quote
        {"a\\\\ b", "\"a\\\\ b\""},                   // not before a quote: as they are
    };
    for (const auto& c : cases) {
        EXPECT_EQ(quote_windows_argument(c.arg), c.quoted) << c.arg;
    }
}

// The inverse: how the C run time splits a command line into arguments.
std::vector<std::string> split_windows_command_line(const std::string& line) {
    std::vector<std::string> args;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) {
            ++i;
        }
        if (i >= line.size()) {
            break;
        }
        std::string arg;
        bool quoted = false;
        while (i < line.size() && (quoted || (line[i] != ' ' && line[i] != '\t'))) {
            std::size_t slashes = 0;
            while (i < line.size() && line[i] == '\\') {
                ++slashes;
                ++i;
            }
            if (i < line.size() && line[i] == '"') {
                arg.append(slashes / 2, '\\');
                if (slashes % 2 == 1) {
                    arg += '"';
                } else {
                    quoted = !quoted;
                }
                ++i;
            } else {
                arg.append(slashes, '\\');
                if (i < line.size() && (quoted || (line[i] != ' ' && line[i] != '\t'))) {
                    arg += line[i++];
                }
            }
        }
        args.push_back(arg);
    }
    return args;
}

TEST(WindowsArgumentQuoting, RoundTripsThroughTheRunTimeSplitting) {
    const std::vector<std::string> args = {"plain", "", " ", "two words", "\"", "\\", "\\\\", "end\\",
                                           "mid\\\"dle", "x\\\\\"y z", "\\\" \\\\\"", "C:\\Users\\A B\\"};
    std::string line;
    for (const auto& a : args) {
        line += (line.empty() ? "" : " ") + quote_windows_argument(a);
    }
    EXPECT_EQ(split_windows_command_line(line), args) << line;
}

TEST(InstallerCommand, ExecutableInstallerGetsUpdateModeAndTheProgramsArguments) {
    const struct {
        std::vector<std::string> args;
        const char* parameters;
    } cases[] = {
        {{}, "/UPDATE /ARGS"},
        {{"--velto-background"}, "/UPDATE /ARGS --velto-background"},
        {{"--open", "C:\\Users\\Ana Luz\\doc.txt", ""},
         "/UPDATE /ARGS --open \"C:\\Users\\Ana Luz\\doc.txt\" \"\""},
    };
    for (const auto& c : cases) {
        const ShellCommand cmd = installer_command(InstallerKind::executable, "C:\\Temp\\velto setup.exe", c.args);
        EXPECT_EQ(cmd.verb, "open");
        EXPECT_EQ(cmd.file, "C:\\Temp\\velto setup.exe");
        EXPECT_EQ(cmd.parameters, c.parameters);
    }
}

TEST(InstallerCommand, MsiPackageIsOpenedByMsiexec) {
    const ShellCommand cmd =
        installer_command(InstallerKind::msi, "C:\\Users\\Ana Luz\\Temp\\velto.msi", {"--velto-background"},
                          "C:\\Windows\\System32\\msiexec.exe");
    EXPECT_EQ(cmd.verb, "open");
    EXPECT_EQ(cmd.file, "C:\\Windows\\System32\\msiexec.exe");
    EXPECT_EQ(cmd.parameters, "/i \"C:\\Users\\Ana Luz\\Temp\\velto.msi\"");
    EXPECT_EQ(installer_command(InstallerKind::msi, "C:\\t.msi", {}).file, "msiexec.exe");
}

}  // namespace
}  // namespace platform
