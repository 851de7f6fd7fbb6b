// The web-platform-tests URL pattern data: every case of urlpatterntestdata.json runs as
// its own test, named by its index in the file. A case checks the compiled pattern
// strings of all eight components (or the expected compile error) and the result of
// matching its inputs, component by component with their groups.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "platform/url/url_pattern.h"
#include "unit/wpt_json.h"

namespace {

using nlohmann::json;
using platform::UrlComponent;

constexpr std::array<const char*, 8> component_names = {"protocol", "username", "password", "hostname",
                                                        "port",     "pathname", "search",   "hash"};

const json& test_data() {
    static const json data = [] {
        std::ifstream file(std::string(VELTO_TEST_DATA) + "/urlpatterntestdata.json");
        std::stringstream text;
        text << file.rdbuf();
        return json::parse(wpt::replace_lone_surrogates(text.str()), nullptr, /*allow_exceptions=*/false);
    }();
    return data;
}

std::vector<std::size_t> case_indices() {
    std::vector<std::size_t> out;
    if (!test_data().is_array())
        return out;
    for (std::size_t i = 0; i < test_data().size(); ++i) {
        if (test_data()[i].is_object() && test_data()[i].contains("pattern"))
            out.push_back(i);
    }
    return out;
}

std::string shown(const json& value) {
    return value.dump(-1, ' ', true);
}

platform::UrlPatternInit init_from(const json& object) {
    platform::UrlPatternInit init;
    std::array<std::optional<std::string>*, 8> members = {&init.protocol, &init.username, &init.password,
                                                          &init.hostname, &init.port,     &init.pathname,
                                                          &init.search,   &init.hash};
    for (std::size_t i = 0; i < 8; ++i) {
        if (object.contains(component_names[i]))
            *members[i] = object[component_names[i]].get<std::string>();
    }
    if (object.contains("baseURL"))
        init.base_url = object["baseURL"].get<std::string>();
    return init;
}

enum class Status { pass, fail, not_applicable };

struct Outcome {
    Status status = Status::pass;
    std::string message;
    bool compiled = false;
    bool matched = false;
};

// The constructor arguments: (string, baseURL?, options?) or (init?, options?).
struct PatternArguments {
    std::optional<std::string> string;
    platform::UrlPatternInit init;
    std::optional<std::string> base_url;
    platform::UrlPatternOptions options;
    bool init_with_base = false;  // (init, baseURL): an error by definition, not expressible here
};

PatternArguments pattern_arguments(const json& pattern) {
    PatternArguments out;
    std::size_t next = 0;
    if (!pattern.empty()) {
        if (pattern[0].is_string()) {
            out.string = pattern[0].get<std::string>();
        } else {
            out.init = init_from(pattern[0]);
        }
        next = 1;
    }
    if (next < pattern.size() && pattern[next].is_string()) {
        if (out.string) {
            out.base_url = pattern[next].get<std::string>();
        } else {
            out.init_with_base = true;
        }
        ++next;
    }
    if (next < pattern.size() && pattern[next].is_object() && pattern[next].contains("ignoreCase")) {
        out.options.ignore_case = pattern[next]["ignoreCase"].get<bool>();
    }
    return out;
}

// The pattern string expected for a component that the case leaves out of
// expected_obj: "" for a component listed as exactly empty, the member given in the
// init, else the base URL's part (where nothing earlier was given, and never for
// credentials), else "*".
std::string derived_expectation(const json& entry, std::size_t component) {
    const json& pattern = entry["pattern"];
    const std::string name = component_names[component];
    if (entry.contains("exactly_empty_components")) {
        const json& empty = entry["exactly_empty_components"];
        if (std::find(empty.begin(), empty.end(), name) != empty.end())
            return "";
    }
    if (!pattern.empty() && pattern[0].is_object() && pattern[0].contains(name)) {
        return pattern[0][name].get<std::string>();
    }
    std::optional<std::string> base;
    if (!pattern.empty() && pattern[0].is_object() && pattern[0].contains("baseURL")) {
        base = pattern[0]["baseURL"].get<std::string>();
    } else if (pattern.size() > 1 && pattern[0].is_string() && pattern[1].is_string()) {
        base = pattern[1].get<std::string>();
    }
    if (!base || name == "username" || name == "password")
        return "*";
    // Components inherit from the base only when no earlier one (in the order protocol,
    // hostname, port, pathname, search, hash) is given.
    static const std::array<const char*, 6> order = {"protocol", "hostname", "port",
                                                     "pathname", "search",   "hash"};
    if (pattern[0].is_object()) {
        for (const char* earlier : order) {
            if (name == earlier)
                break;
            if (pattern[0].contains(earlier))
                return "*";
        }
    }
    auto url = platform::parse_url(*base);
    if (!url)
        return "*";
    switch (static_cast<UrlComponent>(component)) {
        case UrlComponent::protocol:
            return url->scheme;
        case UrlComponent::hostname:
            return url->host.value_or("");
        case UrlComponent::port:
            return url->port ? std::to_string(*url->port) : "";
        case UrlComponent::pathname:
            return platform::url_pathname(*url);
        case UrlComponent::search:
            return url->query.value_or("");
        case UrlComponent::hash:
            return url->fragment.value_or("");
        default:
            return "*";
    }
}

Outcome run_case(const json& entry) {
    Outcome out;
    const PatternArguments args = pattern_arguments(entry["pattern"]);
    const bool expect_error = entry.contains("expected_obj") && entry["expected_obj"] == "error";
    if (args.init_with_base) {
        out.status = Status::not_applicable;
        out.message = "a pattern init together with a base URL string (a TypeError) has no form in this API";
        return out;
    }
    auto compiled = args.string ? platform::compile_url_pattern(*args.string, args.base_url, args.options)
                                : platform::compile_url_pattern(args.init, args.options);
    if (expect_error) {
        if (compiled) {
            out.status = Status::fail;
            out.compiled = true;
            out.message = "expected a compile error, but the pattern compiled";
        }
        return out;
    }
    if (!compiled) {
        out.status = Status::fail;
        out.message = "compile error: " + compiled.error().text;
        return out;
    }
    out.compiled = true;
    std::ostringstream problems;
    const json expected_obj = entry.value("expected_obj", json::object());
    for (std::size_t c = 0; c < 8; ++c) {
        const std::string expected = expected_obj.contains(component_names[c])
                                         ? expected_obj[component_names[c]].get<std::string>()
                                         : derived_expectation(entry, c);
        const std::string actual = platform::url_pattern_component(*compiled, static_cast<UrlComponent>(c));
        if (actual != expected) {
            problems << component_names[c] << " pattern is " << shown(actual) << ", expected "
                     << shown(expected) << "; ";
        }
    }

    if (!entry.contains("inputs") || entry["inputs"].is_null()) {
        if (!problems.str().empty())
            out.status = Status::fail;
        out.message = problems.str();
        return out;
    }
    const json& inputs = entry["inputs"];
    const json& expected_match = entry["expected_match"];
    if (inputs.size() >= 2 && inputs[0].is_object()) {
        out.status = Status::not_applicable;
        out.message = "exec() with an init and a base URL string (a TypeError) has no form in this API";
        return out;
    }
    std::optional<platform::UrlPatternResult> result;
    if (inputs.empty()) {
        result = platform::url_pattern_exec(*compiled, platform::UrlPatternInit{});
    } else if (inputs[0].is_object()) {
        result = platform::url_pattern_exec(*compiled, init_from(inputs[0]));
    } else {
        std::optional<std::string> base;
        if (inputs.size() > 1)
            base = inputs[1].get<std::string>();
        result = platform::url_pattern_exec(*compiled, inputs[0].get<std::string>(), base);
        // test() with a parsed URL agrees with exec().
        std::optional<platform::Url> base_url;
        bool parsed = true;
        if (base) {
            auto b = platform::parse_url(*base);
            if (b) {
                base_url = *b;
            } else {
                parsed = false;
            }
        }
        if (parsed) {
            auto url = platform::parse_url(inputs[0].get<std::string>(), base_url ? &*base_url : nullptr);
            if (url && platform::url_pattern_test(*compiled, *url) != result.has_value()) {
                problems << "url_pattern_test disagrees with url_pattern_exec; ";
            }
        }
    }
    out.matched = result.has_value();
    if (expected_match.is_null()) {
        if (result)
            problems << "matched, but no match was expected; ";
    } else if (!result) {
        problems << "no match, but a match was expected; ";
    } else {
        const json empty_list = json::array();
        const json& exactly_empty =
            entry.contains("exactly_empty_components") ? entry["exactly_empty_components"] : empty_list;
        for (std::size_t c = 0; c < 8; ++c) {
            json expected;
            if (expected_match.contains(component_names[c])) {
                expected = expected_match[component_names[c]];
            } else {
                expected = {{"input", ""}, {"groups", json::object()}};
                if (std::find(exactly_empty.begin(), exactly_empty.end(), component_names[c]) ==
                    exactly_empty.end()) {
                    expected["groups"]["0"] = "";
                }
            }
            const auto& actual = result->components[c];
            json actual_json = {{"input", actual.input}, {"groups", json::object()}};
            for (const auto& [name, value] : actual.groups) {
                actual_json["groups"][name] = value ? json(*value) : json(nullptr);
            }
            if (actual_json != expected) {
                problems << component_names[c] << " result is " << shown(actual_json) << ", expected "
                         << shown(expected) << "; ";
            }
        }
    }
    if (!problems.str().empty())
        out.status = Status::fail;
    out.message = problems.str();
    return out;
}

TEST(UrlPatternTestData, FileIsLoaded) {
    EXPECT_GT(case_indices().size(), 300u);
}

class UrlPatternTestData : public testing::TestWithParam<std::size_t> {};

// The cases that this API cannot express, each skipped for its reason; every other case
// runs in full, and a case that is not applicable without being listed here fails.
const std::map<std::string, std::string>& listed_skips() {
    static const std::map<std::string, std::string> skips = {
        {R"({"expected_match":"error","inputs":[{"pathname":"/foo/bar"},"https://example.com"],)"
         R"("pattern":[{"pathname":"/foo/bar"}]})",
         "exec() with an init and a base URL string (a TypeError) has no form in this API"},
        {R"({"expected_obj":"error","pattern":[{"pathname":"/foo"},"https://example.com"]})",
         "a pattern init together with a base URL string (a TypeError) has no form in this API"},
    };
    return skips;
}

TEST_P(UrlPatternTestData, CompilesAndMatches) {
    const json& entry = test_data()[GetParam()];
    const Outcome outcome = run_case(entry);
    const auto listed = listed_skips().find(entry.dump());
    if (listed != listed_skips().end()) {
        ASSERT_EQ(outcome.status, Status::not_applicable) << "a listed skip ran: " << shown(entry);
        GTEST_SKIP() << listed->second;
    }
    switch (outcome.status) {
        case Status::pass:
            break;
        case Status::not_applicable:
            ADD_FAILURE() << shown(entry) << "\nnot applicable, and not a listed skip: " << outcome.message;
            break;
        case Status::fail:
            ADD_FAILURE() << shown(entry) << "\n" << outcome.message;
            break;
    }
}

TEST(UrlPatternTestData, EveryListedSkipIsACaseOfTheData) {
    std::size_t found = 0;
    for (std::size_t index : case_indices()) {
        found += listed_skips().count(test_data()[index].dump());
    }
    EXPECT_EQ(found, listed_skips().size());
}

INSTANTIATE_TEST_SUITE_P(Cases, UrlPatternTestData, testing::ValuesIn(case_indices()),
                         [](const testing::TestParamInfo<std::size_t>& info) {
                             return "case_" + std::to_string(info.param);
                         });

// Whatever else may fail, a pattern must never admit an input that the data says it
// refuses, nor compile where the data expects an error: grants rely on both.
TEST(UrlPatternTestData, NeverMatchesWhatItShouldRefuse) {
    std::size_t refusals = 0;
    for (std::size_t index : case_indices()) {
        const json& entry = test_data()[index];
        const Outcome outcome = run_case(entry);
        const bool expect_error = entry.contains("expected_obj") && entry["expected_obj"] == "error";
        if (expect_error) {
            ++refusals;
            EXPECT_FALSE(outcome.compiled) << "case " << index << " compiled: " << shown(entry["pattern"]);
        } else if (entry.contains("expected_match") && entry["expected_match"].is_null()) {
            ++refusals;
            EXPECT_FALSE(outcome.matched) << "case " << index << " matched: " << shown(entry);
        }
    }
    EXPECT_GT(refusals, 100u);
}

// The share of cases that pass, printed for the record.
TEST(UrlPatternTestData, Summary) {
    std::size_t pass = 0, fail = 0, not_applicable = 0;
    for (std::size_t index : case_indices()) {
        switch (run_case(test_data()[index]).status) {
            case Status::pass:
                ++pass;
                break;
            case Status::fail:
                ++fail;
                break;
            case Status::not_applicable:
                ++not_applicable;
                break;
        }
    }
    std::cout << "URL pattern data: " << pass << " pass, " << fail << " fail, " << not_applicable
              << " not applicable, of " << case_indices().size() << "\n";
    EXPECT_EQ(fail, 0u);
    EXPECT_EQ(not_applicable, listed_skips().size());
}

}  // namespace
