// libFuzzer target for the URL pattern matcher: any bytes, read as a constructor string
// (alone, with a base URL, and as a grant's remote pattern), give a pattern or an error;
// a pattern that compiles is matched against fixed URLs, and exec() must agree with
// test() on the parsed URL. The same bytes also go through the regular-expression
// rewrite on its own and the glob matcher.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/glob_pattern.h"
#include "platform/remote_url_pattern.h"
#include "platform/url/url.h"
#include "platform/url_pattern/url_pattern.h"
#include "platform/url_pattern/url_pattern_regexp.h"

namespace {

[[noreturn]] void fail(const char* what, std::string_view input) {
    std::fprintf(stderr, "%s\ninput: %.*s\n", what, static_cast<int>(input.size()), input.data());
    std::abort();
}

constexpr const char* urls[] = {
    "https://user:pass@sub.example.com:8080/a/b%20c/d.html?q=1&r=caf%C3%A9#frag",
    "http://[::1]/",
    "data:text/plain,hello",
};

void match_all(const platform::CompiledUrlPattern& pattern, std::string_view input) {
    for (const char* text : urls) {
        auto url = platform::parse_url(text);
        if (!url)
            fail("a fixed URL does not parse", text);
        const auto result = platform::url_pattern_exec(pattern, text);
        if (result.has_value() != platform::url_pattern_test(pattern, *url)) {
            fail("url_pattern_exec and url_pattern_test disagree", input);
        }
    }
    platform::UrlPatternInit init;
    init.pathname = "/a/b";
    init.hostname = "example.com";
    (void)platform::url_pattern_exec(pattern, init);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    if (auto pattern = platform::compile_url_pattern(input))
        match_all(*pattern, input);
    if (auto pattern = platform::compile_url_pattern(input, std::string_view("https://example.com/base/"))) {
        match_all(*pattern, input);
    }
    if (auto pattern = platform::compile_url_pattern(input, std::nullopt, {true}))
        match_all(*pattern, input);
    if (auto remote = platform::compile_remote_url_pattern(input)) {
        auto url = platform::parse_url(urls[0]);
        (void)platform::remote_url_pattern_matches(*remote, *url);
    }
    platform::UrlPatternInit init;
    init.pathname = std::string(input);
    if (auto pattern = platform::compile_url_pattern(init))
        match_all(*pattern, input);

    for (bool ignore_case : {false, true}) {
        if (auto regexp = platform::url_pattern::EcmaRegexp::compile(input, ignore_case)) {
            (void)regexp->exec("/a/b%20c/d.html");
            (void)regexp->exec("caf\xC3\xA9 \xF0\x9F\x9A\xB2\n");
        }
    }

    if (auto glob = platform::compile_glob_pattern(input)) {
        (void)platform::glob_matches(*glob, "main");
        (void)platform::glob_matches(*glob, input);
    }
    return 0;
}
