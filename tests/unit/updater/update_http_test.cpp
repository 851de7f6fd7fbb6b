// The updater against a local HTTP server: what it asks, how it reads the answers, and the
// whole path from the check to the replaced program file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>

#include "platform/updater/updater.h"
#include "unit/updater/local_http_server.h"
#include "unit/updater/minisign_keys.h"
#include "unit/updater/scratch_dir.h"

namespace platform {
namespace {

using updater_test::bytes_of;
using updater_test::LocalHttpServer;
using updater_test::read_file;
using updater_test::text_of;

// Checks in this file use the default signature and never download, so the value is not verified
// there.
std::string feed(const std::string& version, const std::string& url, const std::string& signature = "c2ln") {
    return nlohmann::json{{"version", version}, {"url", url}, {"signature", signature}}.dump();
}

// Settings as the configuration would give them, pointed at local addresses.
UpdaterSettings settings_for(std::vector<std::string> endpoints, std::string pubkey = "") {
    // The pubkey stays empty for plain checks. install_target is left unset, so the install tests
    // set it through UpdateInstall::settings.
    UpdaterSettings s;
    s.endpoints = std::move(endpoints);
    s.pubkey_base64 = std::move(pubkey);
    s.current_version = parse_version("0.2.6").value();
    s.target_os = "linux";
    // Together with target_os this selects the "linux-x86_64" entry of a feed keyed by platform.
    s.target_arch = "x86_64";
    s.installer_kind = "bin";
    s.user_agent = "velto-updater/0.2.6";
    return s;
}

std::string closed_endpoint() {
    // A loopback address on a port from closed_loopback_port(). The tests expect a request here
    // never to reach any server.
    return "http://127.0.0.1:" + std::to_string(updater_test::closed_loopback_port()) + "/latest.json";
}

class UpdateCheck : public ::testing::Test {
protected:
    // A fresh server per test; requests() lists only what actually reached it.
    LocalHttpServer server_;
};

TEST_F(UpdateCheck, AsksForJsonWithTheUpdatersUserAgent) {
    server_.answer("/latest.json", 200, feed("0.3.0", "https://h/p"));
    auto got = check_for_update(settings_for({server_.url("/latest.json")}));
    ASSERT_TRUE(got.ok()) << got.error().text;
    const auto requests = server_.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].path, "/latest.json");
    // Header names are looked up in lower case, so the server's record is expected to hold them
    // that way.
    EXPECT_EQ(requests[0].headers.at("accept"), "application/json");
    EXPECT_EQ(requests[0].headers.at("user-agent"), "velto-updater/0.2.6");
}

TEST_F(UpdateCheck, RunningOrLowerVersionMeansNoUpdate) {
    // Equal or lower versions, written with a leading "v" or as a prerelease, all give ok with an
    // empty optional. For example, 0.2.6-rc.2 ranks below the running 0.2.6.
    for (const char* version : {"0.2.6", "v0.2.6", "0.2.5", "0.2.6-rc.2", "0.1.0"}) {
        server_.answer("/latest.json", 200, feed(version, "https://h/p"));
        auto got = check_for_update(settings_for({server_.url("/latest.json")}));
        ASSERT_TRUE(got.ok()) << version << ": " << got.error().text;
        EXPECT_FALSE(got->has_value()) << version;
    }
}

TEST_F(UpdateCheck, GreaterVersionIsOffered) {
    // From this feed keyed by platform, only the entry matching linux and x86_64 is used, while
    // notes come from the top level.
    server_.answer("/latest.json", 200, R"({"version": "0.3.0", "notes": "New", "platforms": {
        "linux-x86_64": {"url": "https://h/linux", "signature": "bGludXg="},
        "windows-x86_64-nsis": {"url": "https://h/win", "signature": "d2lu"}}})");
    auto got = check_for_update(settings_for({server_.url("/latest.json")}));
    ASSERT_TRUE(got.ok()) << got.error().text;
    ASSERT_TRUE(got->has_value());
    EXPECT_EQ((*got)->version, "0.3.0");
    EXPECT_EQ((*got)->url, "https://h/linux");
    EXPECT_EQ((*got)->signature, "bGludXg=");
    EXPECT_EQ((*got)->notes, "New");
}

TEST_F(UpdateCheck, NoContentMeansNoUpdate) {
    // A 204 counts as a final answer of no update, so the second endpoint, though it offers 9.0.0,
    // is never asked.
    server_.answer("/latest.json", 204, "");
    server_.answer("/second.json", 200, feed("9.0.0", "https://h/p"));
    auto got = check_for_update(settings_for({server_.url("/latest.json"), server_.url("/second.json")}));
    ASSERT_TRUE(got.ok()) << got.error().text;
    EXPECT_FALSE(got->has_value());
    EXPECT_EQ(server_.requests().size(), 1u) << "204 is an answer: no other endpoint is asked";
}

TEST_F(UpdateCheck, UnreachableEndpointIsAnError) {
    auto got = check_for_update(settings_for({closed_endpoint()}));
    ASSERT_FALSE(got.ok());
    EXPECT_NE(got.error().text.find("127.0.0.1"), std::string::npos) << got.error().text;
}

TEST_F(UpdateCheck, RefusedOrUnreachableEndpointsAreSkippedInOrder) {
    server_.answer("/broken.json", 500, "oops");
    server_.answer("/missing.json", 404, "nope");
    server_.answer("/good.json", 200, feed("0.3.0", "https://h/p"));
    // Failures (500, unreachable, 404) are passed over in list order. Only three requests are
    // recorded because the closed endpoint never reaches the server.
    auto got = check_for_update(settings_for({server_.url("/broken.json"), closed_endpoint(),
                                              server_.url("/missing.json"), server_.url("/good.json")}));
    ASSERT_TRUE(got.ok()) << got.error().text;
    ASSERT_TRUE(got->has_value());
    const auto requests = server_.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].path, "/broken.json");
    EXPECT_EQ(requests[1].path, "/missing.json");
    EXPECT_EQ(requests[2].path, "/good.json");
}

TEST_F(UpdateCheck, NoUsableAnswerIsAnErrorNamingEachFailure) {
    server_.answer("/broken.json", 500, "oops");
    // No answer is set for /gone.json, and the test expects that failure to show as 404 in the
    // combined error. An empty endpoint list is an error too.
    auto got = check_for_update(settings_for({server_.url("/broken.json"), server_.url("/gone.json")}));
    ASSERT_FALSE(got.ok());
    EXPECT_NE(got.error().text.find("500"), std::string::npos) << got.error().text;
    EXPECT_NE(got.error().text.find("404"), std::string::npos) << got.error().text;
    EXPECT_FALSE(check_for_update(settings_for({})).ok());
}

TEST_F(UpdateCheck, FollowsRedirects) {
    // A relative Location is resolved against the server that sent it.
    server_.answer("/latest.json", 302, "", {{"Location", "/v2/latest.json"}});
    server_.answer("/v2/latest.json", 200, feed("0.3.0", "https://h/p"));
    auto got = check_for_update(settings_for({server_.url("/latest.json")}));
    ASSERT_TRUE(got.ok()) << got.error().text;
    EXPECT_TRUE(got->has_value());
}

TEST_F(UpdateCheck, GivesUpOnARedirectLoop) {
    server_.answer("/a.json", 302, "", {{"Location", "/b.json"}});
    server_.answer("/b.json", 302, "", {{"Location", "/a.json"}});
    auto got = check_for_update(settings_for({server_.url("/a.json")}));
    EXPECT_FALSE(got.ok());
    // Fewer than 20 recorded requests shows that redirects are capped rather than followed
    // forever.
    EXPECT_LT(server_.requests().size(), 20u);
}

TEST_F(UpdateCheck, ABrokenFeedIsAnErrorAndEndsTheCheck) {
    // The bodies are unparsable JSON, a feed with no url or signature, and a feed with no entry
    // for this platform. Unlike a 500 or 404, each of these stops the check at the first endpoint.
    for (
        const char* body :
        {"{not json", R"({"version": "0.3.0"})",
         R"({"version": "0.3.0", "platforms": {"windows-x86_64": {"url": "https://h/w", "signature": "s"}}})"}) {
        // A server per body, so the request count starts from zero each round.
        LocalHttpServer server;
        server.answer("/latest.json", 200, body);
        server.answer("/second.json", 200, feed("0.3.0", "https://h/p"));
        auto got = check_for_update(settings_for({server.url("/latest.json"), server.url("/second.json")}));
        EXPECT_FALSE(got.ok()) << body;
        EXPECT_EQ(server.requests().size(), 1u) << body;
    }
}

// The way from the feed to the installed file, with packages signed by minisign.
class UpdateInstall : public ::testing::Test {
protected:
    void SetUp() override {
        // The test needs the minisign tool. Without it, keys_ stays empty and SetUp stops here.
        keys_ = updater_test::MinisignKeys::generate(dir_.path(), "release");
        ASSERT_TRUE(keys_.has_value()) << "minisign could not make a key pair (is it installed?)";
        program_ = dir_.path() / "app" / "velto";
        std::filesystem::create_directory(dir_.path() / "app");
        updater_test::write_file(program_, old_program_);
        // An unusual mode, so the tests can see whether the install keeps it.
        ASSERT_EQ(::chmod(program_.c_str(), 0751), 0);
        // A package big enough to arrive in many chunks.
        new_program_ = bytes_of(
            "\x7f"
            "ELF new velto 0.3.0\n");
        // Filler bytes are added until the package reaches 300 KiB. Each i * 7 is cut to a byte,
        // so values wrap past 255.
        for (int i = 0; new_program_.size() < 300 * 1024; ++i) {
            new_program_.push_back(static_cast<std::uint8_t>(i * 7));
        }
    }

    UpdaterSettings settings() {
        // The feed endpoint and the generated public key, aimed at the fixture's program file.
        UpdaterSettings s = settings_for({server_.url("/latest.json")}, keys_->pubkey_base64());
        s.install_target = program_;
        return s;
    }

    // Records each chunk's length with the total length the download announced, if any.
    // chunks_before_done snapshots the chunk count when done fires, so a test can tell whether
    // done came after the last chunk.
    struct Progress {
        std::vector<std::pair<std::size_t, std::optional<std::uint64_t>>> chunks;
        int done = 0;
        std::size_t chunks_before_done = 0;
        [[nodiscard]] std::size_t received() const {
            std::size_t sum = 0;
            for (const auto& c : chunks) {
                sum += c.first;
            }
            return sum;
        }
    };

    // The first callback receives each chunk; the second fires when the transfer is over.
    Result<std::vector<std::uint8_t>> download(const Update& update, Progress& p) {
        return download_update(
            settings(), update,
            [&p](std::size_t len, std::optional<std::uint64_t> total) { p.chunks.emplace_back(len, total); },
            [&p] {
                ++p.done;
                p.chunks_before_done = p.chunks.size();
            });
    }

    // Content, mode bits and a folder holding one entry together show that a failed step changed
    // nothing beside the program.
    void expect_old_program_untouched() {
        EXPECT_EQ(read_file(program_), old_program_);
        struct stat st {};
        ASSERT_EQ(::stat(program_.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0751u);
        // No temporary file was left beside it.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(program_.parent_path()),
                                std::filesystem::directory_iterator()),
                  1);
    }

    updater_test::ScratchDir dir_;
    std::optional<updater_test::MinisignKeys> keys_;
    LocalHttpServer server_;
    std::filesystem::path program_;
    const std::vector<std::uint8_t> old_program_ = bytes_of(
        "\x7f"
        "ELF old velto 0.2.6\n");
    std::vector<std::uint8_t> new_program_;
};

TEST_F(UpdateInstall, GreaterVersionIsDownloadedVerifiedAndInstalled) {
    server_.answer("/latest.json", 200,
                   feed("0.3.0", server_.url("/velto-0.3.0"), keys_->sign(new_program_)));
    server_.answer("/velto-0.3.0", 200, text_of(new_program_));

    auto update = check_for_update(settings());
    ASSERT_TRUE(update.ok()) << update.error().text;
    ASSERT_TRUE(update->has_value());

    Progress progress;
    auto package = download(**update, progress);
    ASSERT_TRUE(package.ok()) << package.error().text;
    EXPECT_EQ(*package, new_program_);

    const auto requests = server_.requests();
    // The feed is fetched first and the package second.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].path, "/velto-0.3.0");
    EXPECT_EQ(requests[1].headers.at("accept"), "application/octet-stream");
    EXPECT_EQ(requests[1].headers.at("user-agent"), "velto-updater/0.2.6");

    // A 300 KiB package is expected to arrive in more than one chunk. Every chunk is non-empty and
    // reports the announced total.
    EXPECT_GT(progress.chunks.size(), 1u);
    EXPECT_EQ(progress.received(), new_program_.size());
    for (const auto& [len, total] : progress.chunks) {
        EXPECT_GT(len, 0u);
        EXPECT_EQ(total, std::optional<std::uint64_t>(new_program_.size()));
    }
    EXPECT_EQ(progress.done, 1);
    EXPECT_EQ(progress.chunks_before_done, progress.chunks.size()) << "done comes after the last chunk";

    auto installed = install_update(settings(), *package);
    ASSERT_TRUE(installed.ok()) << installed.error().text;
    EXPECT_EQ(read_file(program_), new_program_);
    struct stat st {};
    ASSERT_EQ(::stat(program_.c_str(), &st), 0);
    // The new file keeps 0751 from the old one rather than getting a default mode.
    EXPECT_EQ(st.st_mode & 07777, 0751u) << "the old file's mode is kept";
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(program_.parent_path()),
                            std::filesystem::directory_iterator()),
              1);
}

TEST_F(UpdateInstall, LegacySignatureAndUnannouncedLengthAreAccepted) {
    // The true argument asks sign() for the legacy signature form.
    const Update update{"0.3.0", server_.url("/pkg"), keys_->sign(new_program_, true), {}, {}};
    // The false argument serves the package without an announced length, so every chunk's total is
    // expected to be empty.
    server_.answer("/pkg", 200, text_of(new_program_), {}, false);
    Progress progress;
    auto package = download(update, progress);
    ASSERT_TRUE(package.ok()) << package.error().text;
    EXPECT_EQ(*package, new_program_);
    EXPECT_EQ(progress.received(), new_program_.size());
    for (const auto& chunk : progress.chunks) {
        EXPECT_FALSE(chunk.second.has_value());
    }
    EXPECT_EQ(progress.done, 1);
}

TEST_F(UpdateInstall, BadSignatureFailsTheDownloadAndLeavesTheProgram) {
    std::vector<std::uint8_t> other = new_program_;
    // Flipping the last bit gives bytes the real signature does not cover.
    other.back() ^= 1;
    const struct {
        const char* name;
        std::string signature;
    } cases[] = {
        {"signature of other bytes", keys_->sign(other)},
        {"signature by another key",
         updater_test::MinisignKeys::generate(dir_.path(), "other")->sign(new_program_)},
        {"no signature at all", "bm90IGEgc2lnbmF0dXJl"},
    };
    server_.answer("/pkg", 200, text_of(new_program_));
    for (const auto& c : cases) {
        Progress progress;
        auto package = download(Update{"0.3.0", server_.url("/pkg"), c.signature, {}, {}}, progress);
        ASSERT_FALSE(package.ok()) << c.name;
        EXPECT_NE(package.error().text.find("signature"), std::string::npos) << package.error().text;
        // done still fires once, because the signature fails only after the whole body has
        // arrived.
        EXPECT_EQ(progress.done, 1) << c.name << ": every chunk had arrived";
    }
    expect_old_program_untouched();
}

TEST_F(UpdateInstall, RefusedDownloadFails) {
    server_.answer("/gone", 404, "not here");
    server_.answer("/error", 500, "broken");
    for (const char* path : {"/gone", "/error"}) {
        Progress progress;
        auto package =
            download(Update{"0.3.0", server_.url(path), keys_->sign(new_program_), {}, {}}, progress);
        ASSERT_FALSE(package.ok()) << path;
        // An error status yields no chunks and no done call; its body is never reported as package
        // data.
        EXPECT_TRUE(progress.chunks.empty()) << path << ": the refusal's body is no package";
        EXPECT_EQ(progress.done, 0) << path;
    }
    Progress progress;
    auto unreachable =
        download(Update{"0.3.0",
                        "http://127.0.0.1:" + std::to_string(updater_test::closed_loopback_port()) + "/p",
                        keys_->sign(new_program_),
                        {},
                        {}},
                 progress);
    EXPECT_FALSE(unreachable.ok());
    EXPECT_EQ(progress.done, 0);
    expect_old_program_untouched();
}

TEST_F(UpdateInstall, OnlyAProgramFileIsInstalled) {
    // The packages are empty, a cut-off program header, another platform's installer and a script.
    // None of them starts as a full program file, so each is refused.
    for (const std::vector<std::uint8_t>& package :
         {bytes_of(""),
          bytes_of("\x7f"
                   "EL"),
          bytes_of("MZ windows installer"), bytes_of("#!/bin/sh\necho\n")}) {
        EXPECT_FALSE(install_update(settings(), package).ok()) << text_of(package);
    }
    expect_old_program_untouched();
}

TEST_F(UpdateInstall, ALinkToTheProgramIsFollowed) {
    const auto link = dir_.path() / "velto-link";
    std::filesystem::create_symlink(program_, link);
    UpdaterSettings s = settings();
    s.install_target = link;
    auto installed = install_update(s, new_program_);
    ASSERT_TRUE(installed.ok()) << installed.error().text;
    // The link stays a link while the file it points to gets the new bytes.
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(read_file(program_), new_program_);
}

TEST_F(UpdateInstall, MissingProgramFileIsAnError) {
    UpdaterSettings s = settings();
    // A missing file, an empty path and a folder are all refused before anything is written.
    s.install_target = dir_.path() / "app" / "not-there";
    EXPECT_FALSE(install_update(s, new_program_).ok());
    s.install_target.clear();
    EXPECT_FALSE(install_update(s, new_program_).ok());
    s.install_target = dir_.path() / "app";  // a folder, not a file
    EXPECT_FALSE(install_update(s, new_program_).ok());
    expect_old_program_untouched();
}

TEST_F(UpdateInstall, AFolderWeCannotWriteIsAnError) {
    // The program stays readable and its folder reachable; only the folder is read-only.
    ASSERT_EQ(::chmod(dir_.path().c_str(), 0755), 0);
    // The program's folder becomes read-only, while its parent is made searchable so the program
    // can still be reached and read.
    ASSERT_EQ(::chmod(program_.parent_path().c_str(), 0555), 0);
    // Root may write anywhere, so the install runs in a child that has given up root.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // As root, the child first drops to user and group 65534, since root would pass the write
        // check. Exit code 3 reports that this failed.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) {
            ::_exit(3);
        }
        auto installed = install_update(settings(), new_program_);
        if (installed.ok()) {
            ::_exit(1);
        }
        ::_exit(installed.error().text.find("cannot write to the folder") != std::string::npos ? 0 : 2);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the install succeeded; 2: it failed for another reason; "
                                         "3: could not drop root";
    // Write permission is given back to the folder before the shared check runs.
    ASSERT_EQ(::chmod(program_.parent_path().c_str(), 0755), 0);
    expect_old_program_untouched();
}

}  // namespace
}  // namespace platform
