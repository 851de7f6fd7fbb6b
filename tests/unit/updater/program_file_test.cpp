// Whether this user can replace the program file, which an update on Linux has to do.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "platform/updater/updater.h"
#include "unit/updater/other_user.h"
#include "unit/updater/scratch_dir.h"

namespace platform {
namespace {

class ProgramFile : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = dir_.path() / "bin";
        std::filesystem::create_directory(folder_);
        program_ = folder_ / "velto";
        updater_test::write_file(program_, updater_test::bytes_of("\x7f"
                                                                  "ELF velto"));
        // Writable by its owner only; the scratch folder above is open to everyone.
        ASSERT_EQ(::chmod(folder_.c_str(), updater_test::running_as_root() ? 0755 : 0555), 0);
        ASSERT_EQ(::chmod(dir_.path().c_str(), 0755), 0);
    }
    void TearDown() override { (void)::chmod(folder_.c_str(), 0755); }

    UpdaterSettings settings(const std::string& kind, const std::filesystem::path& target) const {
        UpdaterSettings s;
        s.installer_kind = kind;
        s.install_target = target;
        return s;
    }

    updater_test::ScratchDir dir_;
    std::filesystem::path folder_;
    std::filesystem::path program_;
};

TEST_F(ProgramFile, ReplaceableOnlyByAUserWhoMayWriteItsFolderAndNotFromTheDebianPackage) {
    if (updater_test::running_as_root()) {
        EXPECT_TRUE(check_program_file_replaceable(settings("bin", program_)).ok());
        EXPECT_TRUE(check_program_file_replaceable(settings("appimage", program_)).ok());
    }
    struct Case {
        const char* name;
        UpdaterSettings settings;
        const char* says;
    };
    const Case refused[] = {
        {"the Debian package's kind", settings("deb", dir_.path() / "velto-deb"), "Debian package"},
        {"no program file", settings("bin", {}), "unknown"},
        {"a file that is not there", settings("bin", folder_ / "nothing"), "cannot be found"},
    };
    for (const Case& c : refused) {
        auto got = check_program_file_replaceable(c.settings);
        ASSERT_FALSE(got.ok()) << c.name;
        EXPECT_NE(got.error().text.find(c.says), std::string::npos) << c.name << ": " << got.error().text;
    }
    // Writable, yet from the Debian package: its package manager updates it.
    updater_test::write_file(dir_.path() / "velto-deb", updater_test::bytes_of("\x7f"
                                                                               "ELF"));
    EXPECT_FALSE(check_program_file_replaceable(settings("deb", dir_.path() / "velto-deb")).ok());

    // A link is followed to the program file, and that file's folder is what counts, not the
    // link's: one folder here is open to the other user, the program's own is not.
    const auto open_folder = dir_.path() / "open";
    std::filesystem::create_directory(open_folder);
    ASSERT_EQ(::chmod(open_folder.c_str(), 0777), 0);
    const auto program_in_open_folder = open_folder / "velto";
    updater_test::write_file(program_in_open_folder, updater_test::bytes_of("\x7f"
                                                                            "ELF velto"));
    std::filesystem::create_symlink(program_, dir_.path() / "link");
    std::filesystem::create_symlink(program_, open_folder / "link");
    std::filesystem::create_symlink(program_in_open_folder, dir_.path() / "link-to-open");
    const struct {
        std::filesystem::path target;
        bool replaceable;
    } by_other_user[] = {
        {program_, false},
        {dir_.path() / "link", false},
        {open_folder / "link", false},
        {program_in_open_folder, true},
        {dir_.path() / "link-to-open", true},
    };
    for (const auto& c : by_other_user) {
        Result<void> got = success();
        ASSERT_TRUE(updater_test::as_other_user(
            [&] { got = check_program_file_replaceable(settings("bin", c.target)); }));
        EXPECT_EQ(got.ok(), c.replaceable) << c.target;
        if (!got.ok()) {
            EXPECT_NE(got.error().text.find("cannot be replaced by this user"), std::string::npos)
                << got.error().text;
        }
    }
}

}  // namespace
}  // namespace platform
