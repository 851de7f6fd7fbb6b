// The built velto-url, driven through its standard input with every urltestdata.json case and
// with hosts of its own: each line it prints is that input's href, or the failure.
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

// The lines velto-url prints for `lines`, one input each, parsed.
std::vector<json> run_tool(const std::vector<std::string>& lines, const std::string& name) {
    const std::string dir = testing::TempDir();
    const std::string in_path = dir + name + "-in.txt";
    const std::string out_path = dir + name + "-out.txt";
    {
        std::ofstream in(in_path, std::ios::binary);
        for (const std::string& line : lines) {
            in << line << '\n';
        }
    }
    const std::string command =
        std::string("'") + VELTO_BINARY_DIR + "/src/velto-url' < '" + in_path + "' > '" + out_path + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::vector<json> answers;
    std::ifstream out(out_path, std::ios::binary);
    std::string line;
    while (std::getline(out, line)) {
        answers.push_back(json::parse(line));
    }
    return answers;
}

TEST(VeltoUrlTool, AnswersTheWptInputsWithTheirHrefs) {
    std::ifstream data(std::string(VELTO_TEST_DATA) + "/urltestdata.json");
    const json cases = json::parse(data);
    std::vector<json> tests;
    std::vector<std::string> lines;
    for (const auto& test : cases) {
        if (!test.is_object()) {
            continue;
        }
        std::string line = as_line_part(test.at("input").get<std::string>());
        if (test.contains("base") && test["base"].is_string()) {
            line += '\t' + as_line_part(test["base"].get<std::string>());
        }
        lines.push_back(std::move(line));
        tests.push_back(test);
    }
    ASSERT_GT(tests.size(), 800u);
    const std::vector<json> answers = run_tool(lines, "velto-url-wpt");
    ASSERT_EQ(answers.size(), tests.size()) << "one line for each input";
    for (std::size_t i = 0; i < tests.size(); ++i) {
        const json& test = tests[i];
        const json& answer = answers[i];
        SCOPED_TRACE("input " + test.at("input").dump(-1, ' ', true));
        if (test.value("failure", false)) {
            EXPECT_EQ(answer, json({{"failure", true}}));
            continue;
        }
        ASSERT_TRUE(answer.contains("href")) << answer.dump();
        EXPECT_EQ(answer["href"], test.at("href"));
        EXPECT_EQ(answer["host"], test.at("host"));
        EXPECT_EQ(answer["pathname"], test.at("pathname"));
        if (test.contains("origin")) {
            EXPECT_EQ(answer["origin"], test["origin"]);
        }
    }
}

// Hosts with a Punycode label whose only delimiter comes first, which is no Punycode: decoded
// beside a Unicode label, and so refused; all ASCII, only lowered.
TEST(VeltoUrlTool, AnswersPunycodeWithALeadingDelimiter) {
    struct Case {
        std::string input;
        json answer;  // the href, or {"failure": true}
    };
    const std::vector<Case> cases = {
        {"https://\xC3\xBC.xn---zca/", json({{"failure", true}})},
        {"https://A.XN---ZCA/", "https://a.xn---zca/"},
    };
    std::vector<std::string> lines;
    lines.reserve(cases.size());
    for (const Case& c : cases) {
        lines.push_back(c.input);
    }
    const std::vector<json> answers = run_tool(lines, "velto-url-punycode");
    ASSERT_EQ(answers.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].input);
        if (cases[i].answer.is_object()) {
            EXPECT_EQ(answers[i], cases[i].answer);
        } else {
            EXPECT_EQ(answers[i].value("href", ""), cases[i].answer);
        }
    }
}

}  // namespace
