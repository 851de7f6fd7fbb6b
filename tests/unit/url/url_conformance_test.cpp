// The web-platform-tests URL data: every case of urltestdata.json, toascii.json and
// IdnaTestV2.json runs as its own test, named by its index in the file.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/url/url.h"
#include "unit/wpt_json.h"

namespace {

using nlohmann::json;

json load_data(const char* name) {
    std::ifstream file(std::string(VELTO_TEST_DATA) + "/" + name);
    if (!file) {
        return json::array();
    }
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    return json::parse(wpt::replace_lone_surrogates(text), nullptr, /*allow_exceptions=*/false);
}

// The indices of the cases of a data file (its entries that are objects; strings are comments).
std::vector<std::size_t> case_indices(const json& data) {
    std::vector<std::size_t> indices;
    if (!data.is_array()) {
        return indices;
    }
    for (std::size_t i = 0; i < data.size(); ++i) {
        if (data[i].is_object()) {
            indices.push_back(i);
        }
    }
    return indices;
}

const json& url_test_data() {
    static const json data = load_data("urltestdata.json");
    return data;
}

const json& toascii_data() {
    static const json data = load_data("toascii.json");
    return data;
}

// Unicode's IDNA conformance cases as the web-platform-tests carry them, the cases that the
// URL Standard's options (nontransitional, CheckHyphens, UseSTD3ASCIIRules and
// VerifyDnsLength off) cannot answer left out by the file's own generator.
const json& idna_test_data() {
    static const json data = load_data("IdnaTestV2.json");
    return data;
}

std::string case_name(const testing::TestParamInfo<std::size_t>& info) {
    return "case_" + std::to_string(info.param);
}

// Shows a case's text with control and non-ASCII code points escaped.
std::string shown(const json& value) {
    return value.dump(-1, ' ', true);
}

TEST(UrlTestData, FilesAreLoaded) {
    EXPECT_GT(case_indices(url_test_data()).size(), 800u);
    EXPECT_GT(case_indices(toascii_data()).size(), 80u);
    EXPECT_GT(case_indices(idna_test_data()).size(), 2600u);
}

class UrlTestData : public testing::TestWithParam<std::size_t> {};

TEST_P(UrlTestData, Parses) {
    const json& test = url_test_data()[GetParam()];
    const std::string input = test.at("input").get<std::string>();
    SCOPED_TRACE("input " + shown(test.at("input")) + " base " + shown(test.value("base", json())));

    std::optional<platform::Url> base;
    if (test.contains("base") && test["base"].is_string()) {
        auto parsed_base = platform::parse_url(test["base"].get<std::string>());
        // A base that does not parse makes the whole parse fail.
        if (parsed_base) {
            base = std::move(*parsed_base);
        } else {
            ASSERT_TRUE(test.value("failure", false))
                << "the base does not parse: " << parsed_base.error().text;
            return;
        }
    }
    auto url = platform::parse_url(input, base ? &*base : nullptr);

    if (test.value("failure", false)) {
        EXPECT_FALSE(url.ok()) << "parsed as " << platform::serialize_url(*url);
        return;
    }
    ASSERT_TRUE(url.ok()) << url.error().text;
    EXPECT_EQ(platform::url_href(*url), test.at("href").get<std::string>());
    EXPECT_EQ(platform::url_protocol(*url), test.at("protocol").get<std::string>());
    EXPECT_EQ(platform::url_username(*url), test.at("username").get<std::string>());
    EXPECT_EQ(platform::url_password(*url), test.at("password").get<std::string>());
    EXPECT_EQ(platform::url_host(*url), test.at("host").get<std::string>());
    EXPECT_EQ(platform::url_hostname(*url), test.at("hostname").get<std::string>());
    EXPECT_EQ(platform::url_port(*url), test.at("port").get<std::string>());
    EXPECT_EQ(platform::url_pathname(*url), test.at("pathname").get<std::string>());
    EXPECT_EQ(platform::url_search(*url), test.at("search").get<std::string>());
    EXPECT_EQ(platform::url_hash(*url), test.at("hash").get<std::string>());
    if (test.contains("origin")) {
        EXPECT_EQ(platform::url_origin(*url), test["origin"].get<std::string>());
    }

    // The href is itself a URL that parses back to the same record.
    auto reparsed = platform::parse_url(platform::url_href(*url));
    ASSERT_TRUE(reparsed.ok()) << "the href does not parse again: " << reparsed.error().text;
    EXPECT_EQ(*reparsed, *url) << "the href parses again as " << platform::url_href(*reparsed);
}

INSTANTIATE_TEST_SUITE_P(Wpt, UrlTestData, testing::ValuesIn(case_indices(url_test_data())), case_name);

// A toascii.json case: the input as the host of an https URL, through the parser and through
// the host and hostname setters.
class ToAsciiData : public testing::TestWithParam<std::size_t> {};

// `input` as the host of an https URL, as the web-platform-tests write it: the URL has
// `expected` as its host, or fails when `expected` is not a string.
void expect_host_of_https_url(const std::string& input, const json& expected) {
    auto url = platform::parse_url("https://" + input + "/x");
    if (!expected.is_string()) {
        EXPECT_FALSE(url.ok()) << "parsed as " << platform::serialize_url(*url);
        return;
    }
    const std::string host = expected.get<std::string>();
    ASSERT_TRUE(url.ok()) << url.error().text;
    EXPECT_EQ(platform::url_host(*url), host);
    EXPECT_EQ(platform::url_hostname(*url), host);
    EXPECT_EQ(platform::url_pathname(*url), "/x");
    EXPECT_EQ(platform::url_href(*url), "https://" + host + "/x");
}

TEST_P(ToAsciiData, ConvertsHost) {
    const json& test = toascii_data()[GetParam()];
    const std::string input = test.at("input").get<std::string>();
    const json& output = test.at("output");
    SCOPED_TRACE("input " + shown(test.at("input")));
    expect_host_of_https_url(input, output);

    const std::string expected_after_setter = output.is_string() ? output.get<std::string>() : "x";
    auto via_host = platform::parse_url("https://x/x");
    ASSERT_TRUE(via_host.ok());
    platform::set_url_host(*via_host, input);
    EXPECT_EQ(platform::url_host(*via_host), expected_after_setter) << "through the host setter";

    auto via_hostname = platform::parse_url("https://x/x");
    ASSERT_TRUE(via_hostname.ok());
    platform::set_url_hostname(*via_hostname, input);
    EXPECT_EQ(platform::url_hostname(*via_hostname), expected_after_setter) << "through the hostname setter";
}

INSTANTIATE_TEST_SUITE_P(Wpt, ToAsciiData, testing::ValuesIn(case_indices(toascii_data())), case_name);

// An IdnaTestV2.json case: the input as the host of an https URL, as the web-platform-tests
// run it; a null output is a failure.
class IdnaTestData : public testing::TestWithParam<std::size_t> {};

TEST_P(IdnaTestData, ConvertsHost) {
    const json& test = idna_test_data()[GetParam()];
    const std::string input = test.at("input").get<std::string>();
    SCOPED_TRACE("input " + shown(test.at("input")) + " " + test.value("comment", ""));
    if (input.empty()) {
        GTEST_SKIP() << "an empty host cannot be written into an https URL";
    }
    expect_host_of_https_url(input, test.at("output"));
}

INSTANTIATE_TEST_SUITE_P(Wpt, IdnaTestData, testing::ValuesIn(case_indices(idna_test_data())), case_name);

}  // namespace
