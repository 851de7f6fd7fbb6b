// libFuzzer target for the URL parser: any bytes, with and without a base, must give a URL or
// an error, and a URL's href must parse back to the same URL. A setter and the host parser get
// the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/url/url.h"

namespace {

using platform::Url;

[[noreturn]] void fail(const char* what, std::string_view input, const std::string& detail) {
    std::fprintf(stderr, "%s\ninput: %.*s\ndetail: %s\n", what, static_cast<int>(input.size()), input.data(),
                 detail.c_str());
    std::abort();
}

// Reads every getter (so each is run on odd records) and checks that the href parses back to
// the same record.
void check_round_trip(const Url& url, std::string_view input) {
    const std::string href = platform::url_href(url);
    std::string parts = platform::url_protocol(url) + platform::url_username(url) +
                        platform::url_password(url) + platform::url_host(url) + platform::url_hostname(url) +
                        platform::url_port(url) + platform::url_pathname(url) + platform::url_search(url) +
                        platform::url_hash(url) + platform::url_origin(url);
    (void)parts;
    auto again = platform::parse_url(href);
    if (!again) {
        fail("the href of a parsed URL does not parse", input, href + " -> " + again.error().text);
    }
    if (!(*again == url)) {
        fail("the href of a parsed URL parses to another URL", input,
             href + " -> " + platform::url_href(*again));
    }
}

const Url& base_url(int which) {
    static const Url bases[] = {
        *platform::parse_url("https://user:pass@example.com:8080/a/b/c?q=1#f"),
        *platform::parse_url("file:///C:/dir/file"),
        *platform::parse_url("sc://host/a/b"),
        *platform::parse_url("data:text/plain,x"),
    };
    return bases[which];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    if (auto url = platform::parse_url(input)) {
        check_round_trip(*url, input);
    }
    for (int which = 0; which < 4; ++which) {
        if (auto url = platform::parse_url(input, &base_url(which))) {
            check_round_trip(*url, input);
        }
    }

    // One setter, picked by the first byte, with the bytes as its value, on a special, a file
    // or a non-special URL; the setters must leave a URL whose href parses back to it too.
    using Setter = void (*)(Url&, std::string_view);
    static constexpr Setter setters[] = {
        platform::set_url_protocol, platform::set_url_username, platform::set_url_password,
        platform::set_url_host,     platform::set_url_hostname, platform::set_url_port,
        platform::set_url_pathname, platform::set_url_search,   platform::set_url_hash,
    };
    if (size > 0) {
        constexpr std::size_t kSetters = sizeof(setters) / sizeof(setters[0]);
        Url url = base_url(static_cast<int>(data[0] / kSetters % 3));
        setters[data[0] % kSetters](url, input.substr(1));
        check_round_trip(url, input);
    }

    if (auto host = platform::parse_host(input)) {
        if (host->empty()) {
            fail("the host parser gave an empty special host", input, "");
        }
    }
    (void)platform::parse_host(input, true);
    (void)platform::domain_to_ascii(input);
    return 0;
}
