// Semantic versions after semver.org 2.0.0. This file lives with the updater, the
// lowest library that needs versions; the platform core links it from here.
#include "platform/updater/semver.h"

#include <algorithm>
#include <limits>

namespace platform {
namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

bool is_identifier_char(char c) {
    return is_digit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-';
}

bool all_digits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), is_digit);
}

// <numeric identifier> ::= "0" | <positive digit> <digits>; it must fit 64 bits.
Result<std::uint64_t> parse_numeric_part(std::string_view part, std::string_view what) {
    if (!all_digits(part)) {
        return Error{std::string(what) + " is not a number"};
    }
    if (part.size() > 1 && part.front() == '0') {
        return Error{std::string(what) + " has a leading zero"};
    }
    std::uint64_t value = 0;
    for (char c : part) {
        const auto digit = static_cast<std::uint64_t>(c - '0');
        if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) {
            return Error{std::string(what) + " is too large"};
        }
        value = value * 10 + digit;
    }
    return value;
}

// Dot-separated identifiers of [0-9A-Za-z-], none empty. Pre-release identifiers that are
// all digits are numeric and must not have leading zeros; build identifiers may.
Result<std::vector<std::string>> parse_identifiers(std::string_view text, bool numeric_rule,
                                                   std::string_view what) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = text.find('.', start);
        const std::string_view id =
            text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        if (id.empty()) {
            return Error{std::string(what) + " has an empty identifier"};
        }
        if (!std::all_of(id.begin(), id.end(), is_identifier_char)) {
            return Error{std::string(what) + " identifier \"" + std::string(id) +
                         "\" has a character other than [0-9A-Za-z-]"};
        }
        if (numeric_rule && all_digits(id) && id.size() > 1 && id.front() == '0') {
            return Error{std::string(what) + " identifier \"" + std::string(id) + "\" has a leading zero"};
        }
        out.emplace_back(id);
        if (dot == std::string_view::npos) {
            return out;
        }
        start = dot + 1;
    }
}

// Numeric identifiers without leading zeros compare by length first, then digit by digit,
// which also works for values beyond 64 bits.
std::strong_ordering compare_identifiers(const std::string& a, const std::string& b) {
    const bool a_num = all_digits(a);
    const bool b_num = all_digits(b);
    if (a_num && b_num) {
        if (a.size() != b.size()) {
            return a.size() <=> b.size();
        }
        return a.compare(b) <=> 0;
    }
    if (a_num != b_num) {
        // Numeric identifiers have lower precedence than alphanumeric ones.
        return a_num ? std::strong_ordering::less : std::strong_ordering::greater;
    }
    return a.compare(b) <=> 0;  // ASCII order
}

}  // namespace

Result<SemanticVersion> parse_version(std::string_view text) {
    const auto fail = [&](const std::string& why) {
        return Error{"invalid version \"" + std::string(text) + "\": " + why};
    };
    SemanticVersion v;

    std::string_view rest = text;
    const std::size_t plus = rest.find('+');
    if (plus != std::string_view::npos) {
        auto build = parse_identifiers(rest.substr(plus + 1), false, "build metadata");
        if (!build) {
            return fail(build.error().text);
        }
        v.build_metadata = std::move(build).value();
        rest = rest.substr(0, plus);
    }
    // The first "-" after the core starts the pre-release; later ones belong to it.
    const std::size_t dash = rest.find('-');
    if (dash != std::string_view::npos) {
        auto pre = parse_identifiers(rest.substr(dash + 1), true, "pre-release");
        if (!pre) {
            return fail(pre.error().text);
        }
        v.pre_release = std::move(pre).value();
        rest = rest.substr(0, dash);
    }

    std::uint64_t* const parts[] = {&v.major, &v.minor, &v.patch};
    const char* const names[] = {"major version", "minor version", "patch version"};
    for (int i = 0; i < 3; ++i) {
        const std::size_t dot = rest.find('.');
        const bool last = i == 2;
        if (last != (dot == std::string_view::npos)) {
            return fail("expected three dot-separated numbers");
        }
        auto number = parse_numeric_part(rest.substr(0, dot), names[i]);
        if (!number) {
            return fail(number.error().text);
        }
        *parts[i] = *number;
        rest = last ? std::string_view{} : rest.substr(dot + 1);
    }
    return v;
}

std::strong_ordering compare_versions(const SemanticVersion& a, const SemanticVersion& b) {
    if (auto c = a.major <=> b.major; c != 0) {
        return c;
    }
    if (auto c = a.minor <=> b.minor; c != 0) {
        return c;
    }
    if (auto c = a.patch <=> b.patch; c != 0) {
        return c;
    }
    // A version without pre-release sorts above the same version with one.
    if (a.pre_release.empty() != b.pre_release.empty()) {
        return a.pre_release.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
    }
    const std::size_t n = std::min(a.pre_release.size(), b.pre_release.size());
    for (std::size_t i = 0; i < n; ++i) {
        if (auto c = compare_identifiers(a.pre_release[i], b.pre_release[i]); c != 0) {
            return c;
        }
    }
    // A larger set of pre-release fields sorts higher when all before are equal.
    return a.pre_release.size() <=> b.pre_release.size();
}

std::string version_to_text(const SemanticVersion& v) {
    std::string out = std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.patch);
    const auto append = [&out](char lead, const std::vector<std::string>& ids) {
        for (std::size_t i = 0; i < ids.size(); ++i) {
            out += i == 0 ? lead : '.';
            out += ids[i];
        }
    };
    append('-', v.pre_release);
    append('+', v.build_metadata);
    return out;
}

}  // namespace platform
