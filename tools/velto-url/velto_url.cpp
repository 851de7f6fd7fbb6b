// velto-url: reads lines from standard input, each an input or an input, a tab and a base, and
// prints for each one line of JSON: the URL's components under the URL API's names, or
// {"failure": true} when the input (or its base) does not parse.
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "platform/url/url.h"

namespace {

nlohmann::ordered_json describe(std::string_view line) {
    std::string_view input = line;
    std::optional<platform::Url> base;
    if (const auto tab = line.find('\t'); tab != std::string_view::npos) {
        input = line.substr(0, tab);
        auto parsed_base = platform::parse_url(line.substr(tab + 1));
        if (!parsed_base) {
            return {{"failure", true}};
        }
        base = std::move(*parsed_base);
    }
    const auto url = platform::parse_url(input, base ? &*base : nullptr);
    if (!url) {
        return {{"failure", true}};
    }
    return {
        {"href", platform::url_href(*url)},         {"protocol", platform::url_protocol(*url)},
        {"username", platform::url_username(*url)}, {"password", platform::url_password(*url)},
        {"host", platform::url_host(*url)},         {"hostname", platform::url_hostname(*url)},
        {"port", platform::url_port(*url)},         {"pathname", platform::url_pathname(*url)},
        {"search", platform::url_search(*url)},     {"hash", platform::url_hash(*url)},
        {"origin", platform::url_origin(*url)},
    };
}

}  // namespace

int main() {
    std::ios::sync_with_stdio(false);
    std::string line;
    while (std::getline(std::cin, line)) {
        // The components are valid UTF-8 or ASCII; a stray byte would still be written, replaced.
        std::cout << describe(line).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
    }
    return 0;
}
