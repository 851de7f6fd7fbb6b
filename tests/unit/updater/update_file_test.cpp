// The new program file an install writes beside the old one: a killed install's is removed
// by the next install, one that an install is still writing is left to it, and nothing
// else in the folder is touched.
#include "platform/updater/update_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "platform/updater/updater.h"
#include "unit/updater/scratch_dir.h"

namespace platform {
namespace {

using updater_test::bytes_of;
using updater_test::read_file;

// An install in another process stopped while it writes: it has made its file with the
// installer's own UpdateFile and written `bytes` into it, and waits until it is killed.
class InstallWritingInChild {
public:
    InstallWritingInChild(const std::filesystem::path& program, const std::vector<std::uint8_t>& bytes) {
        int fds[2];
        if (::pipe(fds) != 0) {
            return;
        }
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(fds[0]);
            auto file = UpdateFile::create(program);
            if (!file || !file->write(bytes)) {
                ::_exit(1);
            }
            const std::string& path = file->path();
            if (::write(fds[1], path.data(), path.size()) != static_cast<ssize_t>(path.size())) {
                ::_exit(1);
            }
            ::close(fds[1]);
            for (;;) {
                ::pause();
            }
        }
        ::close(fds[1]);
        std::string path;
        char buffer[512];
        ssize_t n = 0;
        while (pid_ > 0 && (n = ::read(fds[0], buffer, sizeof buffer)) > 0) {
            path.append(buffer, static_cast<std::size_t>(n));
        }
        ::close(fds[0]);
        path_ = path;
    }
    InstallWritingInChild(const InstallWritingInChild&) = delete;
    InstallWritingInChild& operator=(const InstallWritingInChild&) = delete;
    ~InstallWritingInChild() { kill(); }

    // The file it writes; empty when it could not make one.
    [[nodiscard]] const std::filesystem::path& path() const { return path_; }
    void kill() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }

private:
    pid_t pid_ = -1;
    std::filesystem::path path_;
};

class UpdateFiles : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = dir_.path() / "app";
        std::filesystem::create_directory(folder_);
        program_ = folder_ / "velto";
        updater_test::write_file(program_, bytes_of("\x7f"
                                                    "ELF old velto 0.2.6\n"));
    }

    UpdaterSettings settings() const {
        UpdaterSettings s;
        s.installer_kind = "bin";
        s.install_target = program_;
        return s;
    }

    std::set<std::string> names_in_folder() const {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder_)) {
            names.insert(entry.path().filename().string());
        }
        return names;
    }

    updater_test::ScratchDir dir_;
    std::filesystem::path folder_;
    std::filesystem::path program_;
    const std::vector<std::uint8_t> new_program_ = bytes_of(
        "\x7f"
        "ELF new velto 0.3.0\n");
};

TEST_F(UpdateFiles, AFileLeftByAKilledInstallIsRemovedByTheNextInstall) {
    const std::vector<std::uint8_t> mebibyte(1 << 20, 0x5a);
    InstallWritingInChild killed(program_, mebibyte);
    ASSERT_FALSE(killed.path().empty()) << "the child could not make its file";
    killed.kill();
    ASSERT_EQ(names_in_folder(), (std::set<std::string>{"velto", killed.path().filename().string()}));
    ASSERT_EQ(std::filesystem::file_size(killed.path()), mebibyte.size());

    auto installed = install_update(settings(), new_program_);
    ASSERT_TRUE(installed.ok()) << installed.error().text;
    EXPECT_EQ(names_in_folder(), std::set<std::string>{"velto"});
    EXPECT_EQ(read_file(program_), new_program_);
}

TEST_F(UpdateFiles, AFileAnotherInstallIsWritingIsLeftToIt) {
    const std::vector<std::uint8_t> half = bytes_of(
        "\x7f"
        "ELF velto 0.4.0, first half\n");
    // In another process.
    {
        InstallWritingInChild writing(program_, half);
        ASSERT_FALSE(writing.path().empty()) << "the child could not make its file";
        auto installed = install_update(settings(), new_program_);
        ASSERT_TRUE(installed.ok()) << installed.error().text;
        EXPECT_EQ(read_file(program_), new_program_);
        EXPECT_EQ(names_in_folder(), (std::set<std::string>{"velto", writing.path().filename().string()}));
        EXPECT_EQ(read_file(writing.path()), half);
    }
    ASSERT_TRUE(install_update(settings(), new_program_).ok());
    ASSERT_EQ(names_in_folder(), std::set<std::string>{"velto"});

    // In this process, where the lock must hold against another open of the file too; the
    // install that writes it then puts it in place.
    auto writing = UpdateFile::create(program_);
    ASSERT_TRUE(writing.ok()) << writing.error().text;
    ASSERT_TRUE(writing->write(half).ok());
    const std::string name = std::filesystem::path(writing->path()).filename().string();
    auto installed = install_update(settings(), new_program_);
    ASSERT_TRUE(installed.ok()) << installed.error().text;
    EXPECT_EQ(names_in_folder(), (std::set<std::string>{"velto", name}));
    EXPECT_EQ(read_file(writing->path()), half);

    const std::vector<std::uint8_t> rest = bytes_of("second half\n");
    ASSERT_TRUE(writing->write(rest).ok());
    auto replaced = writing->replace(program_);
    ASSERT_TRUE(replaced.ok()) << replaced.error().text;
    std::vector<std::uint8_t> whole = half;
    whole.insert(whole.end(), rest.begin(), rest.end());
    EXPECT_EQ(read_file(program_), whole);
    EXPECT_EQ(names_in_folder(), std::set<std::string>{"velto"});
}

TEST_F(UpdateFiles, OnlyRegularFilesNamedAsTheProgramsOwnUpdateFilesAreRemoved) {
    enum class Kind { file, link, folder, fifo };
    const struct {
        const char* name;
        Kind kind;
    } left_alone[] = {
        {".other.update-Ab12Cd", Kind::file},  // another program's
        // Not names an install makes.
        {".velto.update-x", Kind::file},
        {".velto.update-Ab12Cd7", Kind::file},
        {".velto.update-Ab-2Cd", Kind::file},
        {"velto.update-Ab12Cd", Kind::file},
        // Named so, but no regular file.
        {".velto.update-Ln12Ks", Kind::link},    // to a file outside that no install holds
        {".velto.update-Dr12Ab", Kind::folder},  // with a file in it
        {".velto.update-Fi12Fo", Kind::fifo},    // whose open must not wait for a writer
    };
    const auto outside = dir_.path() / "outside";
    updater_test::write_file(outside, bytes_of("outside"));
    for (const auto& entry : left_alone) {
        const auto path = folder_ / entry.name;
        switch (entry.kind) {
            case Kind::file:
                updater_test::write_file(path, bytes_of(entry.name));
                break;
            case Kind::link:
                std::filesystem::create_symlink(outside, path);
                break;
            case Kind::folder:
                std::filesystem::create_directory(path);
                updater_test::write_file(path / "inside", bytes_of("inside"));
                break;
            case Kind::fifo:
                ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
                break;
        }
    }
    // One an earlier install left, by the name an install makes: that one goes.
    updater_test::write_file(folder_ / ".velto.update-Ab12Cd", bytes_of("left"));

    auto installed = install_update(settings(), new_program_);
    ASSERT_TRUE(installed.ok()) << installed.error().text;
    EXPECT_EQ(read_file(program_), new_program_);
    std::set<std::string> expected{"velto"};
    for (const auto& entry : left_alone) {
        expected.insert(entry.name);
        const auto path = folder_ / entry.name;
        const auto status = std::filesystem::symlink_status(path);
        switch (entry.kind) {
            case Kind::file:
                EXPECT_EQ(read_file(path), bytes_of(entry.name)) << entry.name;
                break;
            case Kind::link:
                EXPECT_TRUE(std::filesystem::is_symlink(status)) << entry.name;
                EXPECT_EQ(read_file(outside), bytes_of("outside"));
                break;
            case Kind::folder:
                EXPECT_EQ(read_file(path / "inside"), bytes_of("inside")) << entry.name;
                break;
            case Kind::fifo:
                EXPECT_EQ(status.type(), std::filesystem::file_type::fifo) << entry.name;
                break;
        }
    }
    EXPECT_EQ(names_in_folder(), expected);
}

}  // namespace
}  // namespace platform
