// Parsing speed of the URL parser: over every input of the web-platform-tests URL data, and
// over a realistic set of the addresses a page links to.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/url/punycode.h"
#include "platform/url/url.h"
#include "platform/url/url_text.h"

namespace {

struct Input {
    std::string text;
    std::optional<std::string> base;
};

const std::vector<Input>& inputs() {
    static const std::vector<Input> all = [] {
        std::vector<Input> result;
        std::ifstream file(std::string(VELTO_TEST_DATA) + "/urltestdata.json");
        const auto data = nlohmann::json::parse(file, nullptr, /*allow_exceptions=*/false);
        if (!data.is_array()) {
            return result;
        }
        for (const auto& test : data) {
            if (!test.is_object()) {
                continue;
            }
            Input input{test.at("input").get<std::string>(), std::nullopt};
            if (test.contains("base") && test["base"].is_string()) {
                input.base = test["base"].get<std::string>();
            }
            result.push_back(std::move(input));
        }
        return result;
    }();
    return all;
}

// Every input on its own, without a base.
void BM_ParseWithoutBase(benchmark::State& state) {
    const auto& all = inputs();
    if (all.empty()) {
        state.SkipWithError("urltestdata.json not found");
        return;
    }
    std::size_t bytes = 0;
    for (const auto& input : all) {
        bytes += input.text.size();
    }
    for (auto _ : state) {
        for (const auto& input : all) {
            auto url = platform::parse_url(input.text);
            benchmark::DoNotOptimize(url);
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * all.size()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_ParseWithoutBase);

// Every input against its base, the bases parsed once beforehand, as a page's links are
// resolved against the page's own URL.
void BM_ParseAgainstBase(benchmark::State& state) {
    const auto& all = inputs();
    std::vector<std::optional<platform::Url>> bases;
    for (const auto& input : all) {
        std::optional<platform::Url> base;
        if (input.base) {
            if (auto parsed = platform::parse_url(*input.base)) {
                base = std::move(*parsed);
            }
        }
        bases.push_back(std::move(base));
    }
    for (auto _ : state) {
        for (std::size_t i = 0; i < all.size(); ++i) {
            auto url = platform::parse_url(all[i].text, bases[i] ? &*bases[i] : nullptr);
            benchmark::DoNotOptimize(url);
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * all.size()));
}
BENCHMARK(BM_ParseAgainstBase);

// A few thousand addresses of the kind a web application links to: https, a host of two to
// four labels, sometimes a port, a path of 5 to 200 characters, often a query, sometimes a
// fragment. Drawn from a fixed seed, so every run parses the same set.
const std::vector<std::string>& realistic_inputs() {
    static const std::vector<std::string> all = [] {
        std::uint64_t seed = 0x9E3779B97F4A7C15u;
        const auto next = [&seed](std::uint64_t bound) {
            seed ^= seed << 13;
            seed ^= seed >> 7;
            seed ^= seed << 17;
            return seed % bound;
        };
        static constexpr char kWord[] = "abcdefghijklmnopqrstuvwxyz0123456789";
        static constexpr char kSegment[] =
            "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-._~";
        const auto word = [&](std::size_t min, std::size_t max, const char* alphabet, std::size_t size) {
            std::string text;
            const std::size_t length = min + next(max - min + 1);
            for (std::size_t i = 0; i < length; ++i) {
                text.push_back(alphabet[next(size)]);
            }
            return text;
        };
        std::vector<std::string> result;
        for (int i = 0; i < 4000; ++i) {
            std::string url = "https://";
            const std::size_t labels = 2 + next(3);
            for (std::size_t l = 0; l < labels; ++l) {
                url += word(2, 10, kWord, sizeof kWord - 1);
                url.push_back(l + 1 < labels ? '.' : '/');
            }
            if (next(10) == 0) {
                url.insert(url.size() - 1, ':' + std::to_string(1024 + next(60000)));
            }
            const std::size_t path_length = 5 + next(196);
            std::string path;
            while (path.size() < path_length) {
                path += word(1, 24, kSegment, sizeof kSegment - 1);
                if (next(12) == 0) {
                    path += "%20";
                }
                path.push_back('/');
            }
            path.resize(path_length);
            url += path;
            if (next(3) != 0) {
                url.push_back('?');
                const std::size_t pairs = 1 + next(5);
                for (std::size_t p = 0; p < pairs; ++p) {
                    url += word(1, 10, kWord, sizeof kWord - 1) + "=" +
                           word(0, 30, kSegment, sizeof kSegment - 1);
                    if (p + 1 < pairs) {
                        url.push_back('&');
                    }
                }
            }
            if (next(4) == 0) {
                url += '#' + word(1, 40, kSegment, sizeof kSegment - 1);
            }
            result.push_back(std::move(url));
        }
        return result;
    }();
    return all;
}

// The realistic set, parsed without a base.
void BM_ParseRealistic(benchmark::State& state) {
    const auto& all = realistic_inputs();
    std::size_t bytes = 0;
    for (const auto& input : all) {
        bytes += input.size();
    }
    for (auto _ : state) {
        for (const auto& input : all) {
            auto url = platform::parse_url(input);
            benchmark::DoNotOptimize(url);
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * all.size()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_ParseRealistic);

// A typical navigation target: parse and serialize.
void BM_ParseAndSerializeTypical(benchmark::State& state) {
    const std::string input = "https://app.example.com/workspace/42/inbox?filter=unread&page=2#message-17";
    for (auto _ : state) {
        auto url = platform::parse_url(input);
        std::string href = platform::serialize_url(*url);
        benchmark::DoNotOptimize(href);
    }
}
BENCHMARK(BM_ParseAndSerializeTypical);

// A host of `count` random CJK ideographs (U+4E00..U+9FFF), as code points.
std::u32string cjk_label(std::size_t count) {
    std::mt19937 random(17);
    std::uniform_int_distribution<char32_t> ideograph(0x4E00, 0x9FFF);
    std::u32string label(count, U'\0');
    for (char32_t& c : label) {
        c = ideograph(random);
    }
    return label;
}

// Parses `input` once an iteration, for a case of size `state.range(0)`.
void parse_each_iteration(benchmark::State& state, const std::string& input) {
    for (auto _ : state) {
        auto url = platform::parse_url(input);
        benchmark::DoNotOptimize(url);
    }
    state.SetComplexityN(state.range(0));
}

// A page may hand the program an address of up to 1 MiB: one long label of distinct-ish code
// points through the whole host path (mapping, NFC, validity, Punycode encoding).
void BM_ParseLongUnicodeHost(benchmark::State& state) {
    const std::string input =
        "https://" + platform::url_detail::encode_utf8(cjk_label(static_cast<std::size_t>(state.range(0)))) +
        "/";
    parse_each_iteration(state, input);
}
BENCHMARK(BM_ParseLongUnicodeHost)
    ->RangeMultiplier(10)
    ->Range(300, 300000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

// The same label as Punycode beside a Unicode label, so that it is decoded and checked.
void BM_ParseLongPunycodeHost(benchmark::State& state) {
    const auto encoded =
        platform::url_detail::punycode_encode(cjk_label(static_cast<std::size_t>(state.range(0))));
    const std::string input = "https://\u00e9.xn--" + encoded.value_or("") + "/";
    parse_each_iteration(state, input);
}
BENCHMARK(BM_ParseLongPunycodeHost)
    ->RangeMultiplier(10)
    ->Range(300, 300000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

// One letter and a run of combining marks of two classes in turns, which canonical ordering
// must sort: the run is as long as the label.
void BM_ParseLongRunOfMarks(benchmark::State& state) {
    std::u32string label = U"a";
    for (std::int64_t i = 0; i < state.range(0); ++i) {
        label += i % 2 == 0 ? U'\u0316' : U'\u0301';
    }
    const std::string input = "https://" + platform::url_detail::encode_utf8(label) + ".com/";
    parse_each_iteration(state, input);
}
BENCHMARK(BM_ParseLongRunOfMarks)
    ->RangeMultiplier(10)
    ->Range(300, 300000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

}  // namespace
