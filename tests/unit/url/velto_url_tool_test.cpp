// The built velto-url, driven through its standard input with every urltestdata.json case:
// each line it prints is that case's href, or the failure.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace {

using nlohmann::json;

// The case's text as one line: the URL parser removes every tab and newline of its input (after
// stripping C0 controls and spaces, which these are too), so removing them beforehand gives the
// same URL and keeps the line and its one separating tab intact.
std::string as_line_part(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c != '\t' && c != '\n' && c != '\r') {
            out.push_back(c);
        }
    }
    return out;
}

TEST(VeltoUrlTool, AnswersTheWptInputsWithTheirHrefs) {
    std::ifstream data(std::string(VELTO_TEST_DATA) + "/urltestdata.json");
    const json cases = json::parse(data);
    std::vector<json> tests;
    const std::string dir = testing::TempDir();
    const std::string in_path = dir + "velto-url-in.txt";
    const std::string out_path = dir + "velto-url-out.txt";
    {
        std::ofstream in(in_path, std::ios::binary);
        for (const auto& test : cases) {
            if (!test.is_object()) {
                continue;
            }
            in << as_line_part(test.at("input").get<std::string>());
            if (test.contains("base") && test["base"].is_string()) {
                in << '\t' << as_line_part(test["base"].get<std::string>());
            }
            in << '\n';
            tests.push_back(test);
        }
    }
    ASSERT_GT(tests.size(), 800u);
    const std::string command =
        std::string("'") + VELTO_BINARY_DIR + "/src/velto-url' < '" + in_path + "' > '" + out_path + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;

    std::ifstream out(out_path, std::ios::binary);
    std::string line;
    std::size_t i = 0;
    for (; std::getline(out, line); ++i) {
        ASSERT_LT(i, tests.size()) << "more lines than inputs";
        const json& test = tests[i];
        SCOPED_TRACE("input " + test.at("input").dump(-1, ' ', true));
        const json answer = json::parse(line);
        if (test.value("failure", false)) {
            EXPECT_EQ(answer, json({{"failure", true}}));
            continue;
        }
        ASSERT_TRUE(answer.contains("href")) << line;
        EXPECT_EQ(answer["href"], test.at("href"));
        EXPECT_EQ(answer["host"], test.at("host"));
        EXPECT_EQ(answer["pathname"], test.at("pathname"));
        if (test.contains("origin")) {
            EXPECT_EQ(answer["origin"], test["origin"]);
        }
    }
    EXPECT_EQ(i, tests.size()) << "one line for each input";
}

}  // namespace
