// Parsing speed of the URL parser over every input of the web-platform-tests URL data.
#include <benchmark/benchmark.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "platform/url/url.h"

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

}  // namespace
