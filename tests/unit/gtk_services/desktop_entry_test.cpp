// The Exec key as the autostart entry writes it: which arguments get quotes, what is
// escaped inside them, and that a desktop reading the file back gets the same command.
#include <gio/gio.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/gtk/desktop_entry.h"

namespace {

using platform::gtk::desktop_exec_argument;
using platform::gtk::desktop_exec_line;

// One argument, and the exact text desktop_exec_argument must write for it.
struct QuotingCase {
    std::string argument;
    std::string written;
};

// Plain arguments stay bare, including '=', ',', ':', '@', '+' and non-ASCII letters. '%' is
// doubled everywhere. Empty arguments, or ones with a reserved character, get double quotes,
// inside which '"', '\\', '$' and '`' take a backslash while single quotes and newlines stay. For
// example, "50% de desconto" becomes "\"50%% de desconto\"".
TEST(DesktopExecArgument, QuotesAndEscapesAsTheKeyWants) {
    const std::vector<QuotingCase> cases = {
        {"--velto-background", "--velto-background"},
        {"/usr/bin/velto", "/usr/bin/velto"},
        {"chave=valor,outro:1@2+3", "chave=valor,outro:1@2+3"},
        {"ação", "ação"},
        {"", R"("")"},
        {"a b", R"("a b")"},
        {"100%", "100%%"},
        {"%u", "%%u"},
        {"50% de desconto", R"("50%% de desconto")"},
        {R"(aspas "duplas")", R"("aspas \"duplas\"")"},
        {R"(barra\invertida)", R"("barra\\invertida")"},
        {"$HOME", R"("\$HOME")"},
        {"`crase`", R"("\`crase\`")"},
        {"'simples'", R"("'simples'")"},
        {"linha\nnova", "\"linha\nnova\""},
        {"~/pasta", R"("~/pasta")"},
        {"*?#;|&<>()", R"x("*?#;|&<>()")x"},
    };
    for (const QuotingCase& c : cases) {
        EXPECT_EQ(desktop_exec_argument(c.argument), c.written) << c.argument;
    }
}

TEST(DesktopExecArgument, EveryReservedCharacterAloneForcesQuotes) {
    // Each reserved character is put between 'a' and 'b' so it sits inside the argument; only the
    // surrounding quotes are checked here, not the escaping.
    for (char reserved : std::string(" \t\n\"'\\><~|&;$*?#()`")) {
        const std::string argument = std::string("a") + reserved + "b";
        const std::string written = desktop_exec_argument(argument);
        // Guards front() and back() against an empty result.
        ASSERT_GE(written.size(), 2u);
        EXPECT_EQ(written.front(), '"') << argument;
        EXPECT_EQ(written.back(), '"') << argument;
    }
}

// Each argument is quoted on its own and the results are joined with single spaces; an empty list
// gives an empty line.
TEST(DesktopExecLine, JoinsTheQuotedArgumentsWithBlanks) {
    EXPECT_EQ(desktop_exec_line({"/opt/Velto/velto", "--velto-background"}),
              "/opt/Velto/velto --velto-background");
    // The path with a space is quoted, the empty argument becomes "", and x stays bare.
    EXPECT_EQ(desktop_exec_line({"/opt/My Apps/velto", "", "x"}), R"("/opt/My Apps/velto" "" x)");
    EXPECT_EQ(desktop_exec_line({}), "");
}

// What a desktop does with the file: GKeyFile undoes the string escapes, the field codes
// are expanded (only %% here), and GLib's shell parser undoes the quoting.
class ExecRoundTrip : public ::testing::Test {
protected:
    // Stores exec as the Exec key of the Desktop Entry group and returns the whole key-file text,
    // so GKeyFile's own string escaping lands on top of the argument quoting.
    static std::string file_text(const std::string& exec) {
        // The deleter frees the key file on every return path, including after a failed EXPECT.
        std::unique_ptr<GKeyFile, decltype(&g_key_file_free)> file(g_key_file_new(), g_key_file_free);
        g_key_file_set_string(file.get(), G_KEY_FILE_DESKTOP_GROUP, G_KEY_FILE_DESKTOP_KEY_EXEC,
                              exec.c_str());
        gchar* data = g_key_file_to_data(file.get(), nullptr, nullptr);
        std::string text = data;
        g_free(data);
        return text;
    }

    // Undoes the layers in the order a desktop does: key-file string escapes, then field codes,
    // then shell quoting.
    static std::vector<std::string> read_back(const std::string& text) {
        std::unique_ptr<GKeyFile, decltype(&g_key_file_free)> file(g_key_file_new(), g_key_file_free);
        EXPECT_TRUE(
            g_key_file_load_from_data(file.get(), text.c_str(), text.size(), G_KEY_FILE_NONE, nullptr));
        gchar* value =
            g_key_file_get_string(file.get(), G_KEY_FILE_DESKTOP_GROUP, G_KEY_FILE_DESKTOP_KEY_EXEC, nullptr);
        EXPECT_NE(value, nullptr);
        std::string exec = value != nullptr ? value : "";
        g_free(value);
        std::string expanded;
        for (std::size_t i = 0; i < exec.size(); ++i) {
            // Only "%%" is expanded: i skips the first '%' of the pair and the second is copied,
            // so "100%%" becomes "100%". A lone '%' is copied as it stands.
            if (exec[i] == '%' && i + 1 < exec.size() && exec[i + 1] == '%') {
                ++i;
            }
            expanded += exec[i];
        }
        gchar** argv = nullptr;
        GError* error = nullptr;
        std::vector<std::string> args;
        // A parse failure, for example unbalanced quotes or an empty line, is reported and leaves
        // args empty, so the comparison in the caller fails as well.
        if (g_shell_parse_argv(expanded.c_str(), nullptr, &argv, &error)) {
            for (gchar** a = argv; *a != nullptr; ++a) {
                args.emplace_back(*a);
            }
            g_strfreev(argv);
        } else {
            ADD_FAILURE() << "unreadable Exec " << exec << ": " << error->message;
            g_error_free(error);
        }
        return args;
    }
};

// Every command must survive writing, the key file and reading back. The rows cover a path with a
// space, each percent form, quote and escape characters, blanks and control characters, shell
// operators, and non-ASCII text.
TEST_F(ExecRoundTrip, TheDesktopReadsBackTheSameArguments) {
    const std::vector<std::vector<std::string>> commands = {
        {"/usr/bin/velto", "--velto-background"},
        {"/home/ana/Meus Programas/velto", "--velto-background"},
        {"/opt/v", "100%", "%u", "%%", "%"},
        {"/opt/v", R"(a"b)", R"(c\d)", R"(\\)", "$x", "`y`", "'z'"},
        {"/opt/v", "", " ", " leading", "trailing ", "tab\there", "line\nbreak", "cr\rhere"},
        {"/opt/v", "~", "a|b", "a&b", "a;b", "*", "?", "#x", "(a)", "<in>", "ação ✓"},
    };
    for (const auto& command : commands) {
        EXPECT_THAT(read_back(file_text(desktop_exec_line(command))), ::testing::ElementsAreArray(command));
    }
}

// Two escape layers stack here: argument quoting turns one backslash into two, and the key file
// doubles each of those again, giving four.
TEST_F(ExecRoundTrip, ABackslashInsideQuotesIsFourInTheFile) {
    EXPECT_THAT(file_text(desktop_exec_line({"/opt/v", R"(a\b)"})),
                ::testing::HasSubstr(R"(Exec=/opt/v "a\\\\b")"));
}

}  // namespace
