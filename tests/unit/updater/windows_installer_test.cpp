/*
 * These tests check three things. installer_kind_of sorts raw bytes, or a zip package holding
 * them, into an executable or MSI installer. quote_windows_argument quotes one argument so the C
 * run time splits it back unchanged. installer_command builds the shell command that starts the
 * installer. The zip fixtures are written once per suite by python3 into a scratch directory that
 * every ZipPackages test shares, and those tests are skipped when python3 is absent. Quoting is
 * checked against fixed strings and also by a round trip through a local splitter that mimics the
 * run time.
 */
#include <gtest/gtest.h>

#include "platform/updater/windows_installer.h"
#include "unit/updater/scratch_dir.h"

namespace platform {
namespace {

using updater_test::bytes_of;

// These are the leading bytes that installer_kind_of needs before it calls data an MSI; a
// seven-byte prefix of them is rejected below.
const std::vector<std::uint8_t> kMsiMagic = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

std::vector<std::uint8_t> exe_bytes() {
    // The data starts with upper-case "MZ"; the "mz lower case" case below shows the check is
    // case-sensitive.
    return bytes_of("MZ\x90\x00 setup program of velto 0.3.0");
}
std::vector<std::uint8_t> msi_bytes() {
    std::vector<std::uint8_t> b = kMsiMagic;
    const std::string rest(5000, 'q');  // long enough that deflate has something to do
    b.insert(b.end(), rest.begin(), rest.end());
    return b;
}

// Plain installer bytes come back unchanged, with a made-up file name whose extension matches the
// kind.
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
    // Each case is empty, too short, another format, a magic cut one byte short, or a zip header
    // with no archive after it.
    const std::vector<std::uint8_t> cases[] = {
        {},
        bytes_of("M"),
        bytes_of("\x7f"
                 "ELF program"),
        bytes_of("#!/bin/sh\n"),
        std::vector<std::uint8_t>(kMsiMagic.begin(), kMsiMagic.begin() + 7),  // cut short
        bytes_of("PK"),
        bytes_of("PK\x03\x04"),  // a zip header and nothing else
        bytes_of("mz lower case"),
    };
    for (const auto& bytes : cases) {
        EXPECT_FALSE(installer_kind_of(bytes).ok()) << std::string(bytes.begin(), bytes.end());
    }
}

// Zip archives written by Python's zipfile module, an independent writer of the format;
// all of them in one run of the interpreter, when the suite starts.
struct ZipFixture {
    const char* name;
    // For example, "bin/Velto-Setup.EXE=setup.exe:deflated" stores the bytes of setup.exe under
    // that name, compressed with deflate.
    std::vector<std::string> entries;  // "<name in the archive>=<source file>:<stored|deflated>"
    std::string comment;
};

const ZipFixture kZips[] = {
    {"stored-exe", {"setup.exe=setup.exe:stored"}, ""},
    {"deflated-exe", {"setup.exe=setup.exe:deflated"}, ""},
    {"deflated-msi", {"Velto.msi=app.msi:deflated"}, ""},
    {"in-folder-after-others",
     {"readme.txt=readme.txt:deflated", "bin/Velto-Setup.EXE=setup.exe:deflated"},
     ""},
    {"two-installers", {"a.msi=app.msi:stored", "b.exe=setup.exe:stored"}, ""},
    {"with-comment", {"setup.exe=setup.exe:deflated"}, "velto 0.3.0 package"},
    {"no-installer", {"readme.txt=readme.txt:deflated"}, ""},
    {"exe-name-other-bytes", {"setup.exe=fake.exe:stored"}, ""},
    {"msi-name-exe-bytes", {"setup.msi=setup.exe:stored"}, ""},
};

class ZipPackages : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // dir_ then stays null, and SetUp skips every ZipPackages test instead of failing it.
        if (!updater_test::have_program("python3")) {
            return;
        }
        dir_ = new updater_test::ScratchDir();
        const auto& d = dir_->path();
        updater_test::write_file(d / "setup.exe", exe_bytes());
        updater_test::write_file(d / "app.msi", msi_bytes());
        updater_test::write_file(d / "readme.txt", bytes_of("read me"));
        updater_test::write_file(d / "fake.exe", bytes_of("not an installer"));
        // One argument per archive: "<archive>|<comment>|<entry>|<entry>...".
        const std::string script =
            "import sys, zipfile\n"
            "for spec in sys.argv[1:]:\n"
            "    parts = spec.split('|')\n"
            "    with zipfile.ZipFile(parts[0] + '.zip', 'w') as z:\n"
            "        for e in parts[2:]:\n"
            "            name, rest = e.split('=')\n"
            "            src, how = rest.split(':')\n"
            "            z.write(src, name, zipfile.ZIP_DEFLATED if how == 'deflated' else "
            "zipfile.ZIP_STORED)\n"
            "        z.comment = parts[1].encode()\n";
        updater_test::write_file(d / "make_zips.py", bytes_of(script));
        // The script runs inside the scratch directory, so its relative source names and each
        // "<name>.zip" it writes resolve there. Each argument is single-quoted for the shell and
        // split on '|', so no name, comment or entry may hold either character.
        std::string cmd = "cd '" + d.string() + "' && python3 make_zips.py";
        for (const ZipFixture& z : kZips) {
            // For example, "with-comment" becomes 'with-comment|velto 0.3.0
            // package|setup.exe=setup.exe:deflated'.
            cmd += std::string(" '") + z.name + "|" + z.comment;
            for (const auto& e : z.entries) {
                cmd += "|" + e;
            }
            cmd += "'";
        }
        // One success flag covers all archives, so any failure in the run fails every test through
        // SetUp.
        made_ = updater_test::run_command(cmd);
    }
    static void TearDownTestSuite() {
        // When python3 was absent, dir_ is still null here, and deleting a null pointer does
        // nothing.
        delete dir_;
        dir_ = nullptr;
    }
    void SetUp() override {
        if (dir_ == nullptr) {
            GTEST_SKIP() << "python3 is needed to write the zip fixtures";
        }
        // An ASSERT that fails in SetUp stops the test before its body runs, so zip() never reads
        // a missing file.
        ASSERT_TRUE(made_) << "python3 could not write the zip fixtures";
    }
    static std::vector<std::uint8_t> zip(const std::string& name) {
        return updater_test::read_file(dir_->path() / (name + ".zip"));
    }

    static updater_test::ScratchDir* dir_;
    static bool made_;
};

updater_test::ScratchDir* ZipPackages::dir_ = nullptr;
bool ZipPackages::made_ = false;

// "in-folder-after-others" shows that entries which are not installers are passed over, and that
// the name comes back without its folder and with its case kept. "two-installers" shows the first
// installer entry wins.
TEST_F(ZipPackages, TakesOutTheFirstInstallerEntry) {
    const struct {
        const char* zip;
        InstallerKind kind;
        const char* file_name;
    } cases[] = {
        {"stored-exe", InstallerKind::executable, "setup.exe"},
        {"deflated-exe", InstallerKind::executable, "setup.exe"},
        {"deflated-msi", InstallerKind::msi, "Velto.msi"},
        {"in-folder-after-others", InstallerKind::executable, "Velto-Setup.EXE"},
        {"two-installers", InstallerKind::msi, "a.msi"},
        {"with-comment", InstallerKind::executable, "setup.exe"},
    };
    for (const auto& c : cases) {
        auto got = installer_kind_of(zip(c.zip));
        ASSERT_TRUE(got.ok()) << c.zip << ": " << got.error().text;
        EXPECT_EQ(got->kind, c.kind) << c.zip;
        // The extracted bytes must equal the source file's bytes, which proves that stored and
        // inflated data are both decoded.
        EXPECT_EQ(got->bytes, c.kind == InstallerKind::msi ? msi_bytes() : exe_bytes()) << c.zip;
        EXPECT_EQ(got->file_name, c.file_name) << c.zip;
    }
}

TEST_F(ZipPackages, RejectsArchivesWithoutAUsableInstaller) {
    // No installer at all; and entries whose names say installer while their bytes do not.
    for (const char* name : {"no-installer", "exe-name-other-bytes", "msi-name-exe-bytes"}) {
        // The last two archives carry installer names over bytes that fail the magic check, so the
        // name alone never decides.
        EXPECT_FALSE(installer_kind_of(zip(name)).ok()) << name;
    }
}

TEST_F(ZipPackages, RejectsDamagedArchives) {
    const std::vector<std::uint8_t> stored = zip("stored-exe");
    const std::vector<std::uint8_t> deflated = zip("deflated-msi");
    ASSERT_TRUE(installer_kind_of(stored).ok());
    ASSERT_TRUE(installer_kind_of(deflated).ok());

    // A changed byte in the stored data fails the CRC; in the deflated data, the inflate
    // or the CRC. The entry's data starts after the 30-byte local header and its name.
    std::vector<std::uint8_t> bad_stored = stored;
    // The flip lands past the two "MZ" bytes, so the magic still matches and only the CRC check
    // can reject the entry; 9 is the length of "setup.exe".
    bad_stored[30 + 9 + 4] ^= 0x20;
    EXPECT_FALSE(installer_kind_of(bad_stored).ok());
    std::vector<std::uint8_t> bad_deflated = deflated;
    // "Velto.msi" is also 9 bytes long, so this flip lands inside the deflate stream.
    bad_deflated[30 + 9 + 3] ^= 0x55;
    EXPECT_FALSE(installer_kind_of(bad_deflated).ok());

    // Cut off the end: the central directory is gone.
    EXPECT_FALSE(installer_kind_of(std::vector<std::uint8_t>(stored.begin(), stored.end() - 10)).ok());
    // 40 bytes hold the local header, the name and one byte of data.
    EXPECT_FALSE(installer_kind_of(std::vector<std::uint8_t>(stored.begin(), stored.begin() + 40)).ok());
}

// An argument with no space, tab or quote is left as it is; anything else, including the empty
// string, is wrapped in quotes.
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
        {"C:\\dir\\file", "C:\\dir\\file"},                    // backslashes alone are literal
        {"C:\\Program Files\\", "\"C:\\Program Files\\\\\""},  // doubled before the closing quote
        {"a\\\"b", "\"a\\\\\\\"b\""},                          // 1 backslash + quote -> 3 + quote
        {"a\\\\ b", "\"a\\\\ b\""},                            // not before a quote: as they are
    };
    for (const auto& c : cases) {
        EXPECT_EQ(quote_windows_argument(c.arg), c.quoted) << c.arg;
    }
}

// The inverse: how the C run time splits a command line into arguments.
std::vector<std::string> split_windows_command_line(const std::string& line) {
    // Arguments are separated by runs of spaces or tabs outside quotes.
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
        // Inside quotes, spaces and tabs belong to the argument.
        while (i < line.size() && (quoted || (line[i] != ' ' && line[i] != '\t'))) {
            std::size_t slashes = 0;
            while (i < line.size() && line[i] == '\\') {
                ++slashes;
                ++i;
            }
            if (i < line.size() && line[i] == '"') {
                // n backslashes before a quote give n/2 backslashes. An odd count then gives a
                // literal quote, and an even count toggles quoting; for example, three backslashes
                // and a quote give one backslash and a quote.
                arg.append(slashes / 2, '\\');
                if (slashes % 2 == 1) {
                    arg += '"';
                } else {
                    quoted = !quoted;
                }
                ++i;
            } else {
                // Backslashes that are not before a quote stay literal, whatever their count.
                arg.append(slashes, '\\');
                if (i < line.size() && (quoted || (line[i] != ' ' && line[i] != '\t'))) {
                    arg += line[i++];
                }
            }
        }
        // A quoted empty pair leaves arg empty but still pushes it, so "" round-trips to an empty
        // argument.
        args.push_back(arg);
    }
    return args;
}

TEST(WindowsArgumentQuoting, RoundTripsThroughTheRunTimeSplitting) {
    // The cases cover an empty string, a lone space, a lone quote, runs of backslashes at the end
    // and before quotes, and a path ending in a backslash.
    const std::vector<std::string> args = {"plain",      "",           " ",           "two words",
                                           "\"",         "\\",         "\\\\",        "end\\",
                                           "mid\\\"dle", "x\\\\\"y z", "\\\" \\\\\"", "C:\\Users\\A B\\"};
    std::string line;
    for (const auto& a : args) {
        if (!line.empty()) {
            line += ' ';
        }
        line += quote_windows_argument(a);
    }
    EXPECT_EQ(split_windows_command_line(line), args) << line;
}

// "/UPDATE /ARGS" always comes first, then each argument quoted by the rules above; the empty
// argument becomes "".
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
        const ShellCommand cmd =
            installer_command(InstallerKind::executable, "C:\\Temp\\velto setup.exe", c.args);
        EXPECT_EQ(cmd.verb, "open");
        EXPECT_EQ(cmd.file, "C:\\Temp\\velto setup.exe");
        EXPECT_EQ(cmd.parameters, c.parameters);
    }
}

// The program's arguments are not passed on to msiexec; the parameters hold only /i and the quoted
// package path.
TEST(InstallerCommand, MsiPackageIsOpenedByMsiexec) {
    const ShellCommand cmd = installer_command(InstallerKind::msi, "C:\\Users\\Ana Luz\\Temp\\velto.msi",
                                               {"--velto-background"}, "C:\\Windows\\System32\\msiexec.exe");
    EXPECT_EQ(cmd.verb, "open");
    EXPECT_EQ(cmd.file, "C:\\Windows\\System32\\msiexec.exe");
    EXPECT_EQ(cmd.parameters, "/i \"C:\\Users\\Ana Luz\\Temp\\velto.msi\"");
    // Without the fourth argument, the file is the bare name "msiexec.exe".
    EXPECT_EQ(installer_command(InstallerKind::msi, "C:\\t.msi", {}).file, "msiexec.exe");
}

}  // namespace
}  // namespace platform
