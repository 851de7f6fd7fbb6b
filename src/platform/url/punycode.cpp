// https://www.rfc-editor.org/rfc/rfc3492 (Punycode), section 6.
//
// Both procedures as the RFC writes them are quadratic: the encoder scans the whole label once
// per distinct code point, and the decoder inserts each code point into the middle of its
// output. A host of a few hundred thousand code points would freeze the program, so both run
// here over a Fenwick tree of positions and give exactly the RFC's output.
#include "platform/url/punycode.h"

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

namespace platform::url_detail {

namespace punycode {

namespace {

constexpr std::uint32_t kTMin = 1;
constexpr std::uint32_t kTMax = 26;
constexpr std::uint32_t kSkew = 38;
constexpr std::uint32_t kDamp = 700;

char encode_digit(std::uint32_t d) {
    return static_cast<char>(d < 26 ? 'a' + d : '0' + (d - 26));
}

}  // namespace

std::uint32_t adapt(std::uint32_t delta, std::uint32_t num_points, bool first_time) {
    delta = first_time ? delta / kDamp : delta / 2;
    delta += delta / num_points;
    std::uint32_t k = 0;
    while (delta > ((kBase - kTMin) * kTMax) / 2) {
        delta /= kBase - kTMin;
        k += kBase;
    }
    return k + (((kBase - kTMin + 1) * delta) / (delta + kSkew));
}

std::uint32_t threshold(std::uint32_t k, std::uint32_t bias) {
    if (k <= bias) {
        return kTMin;
    }
    return k >= bias + kTMax ? kTMax : k - bias;
}

void append_integer(std::string& output, std::uint32_t delta, std::uint32_t bias) {
    std::uint32_t q = delta;
    for (std::uint32_t k = kBase;; k += kBase) {
        const std::uint32_t t = threshold(k, bias);
        if (q < t) {
            break;
        }
        output.push_back(encode_digit(t + (q - t) % (kBase - t)));
        q = (q - t) / (kBase - t);
    }
    output.push_back(encode_digit(q));
}

namespace {

// The value of a basic code point as a digit, or kBase when it is none.
std::uint32_t decode_digit(char c) {
    if (c >= '0' && c <= '9') {
        return static_cast<std::uint32_t>(c - '0') + 26;
    }
    if (c >= 'a' && c <= 'z') {
        return static_cast<std::uint32_t>(c - 'a');
    }
    if (c >= 'A' && c <= 'Z') {
        return static_cast<std::uint32_t>(c - 'A');
    }
    return kBase;
}

constexpr std::uint32_t kMaxValue = std::numeric_limits<std::uint32_t>::max();

}  // namespace

bool read_integer(std::string_view input, std::size_t& in, std::uint32_t& i, std::uint32_t bias) {
    std::uint32_t w = 1;
    for (std::uint32_t k = kBase;; k += kBase) {
        if (in >= input.size()) {
            return false;
        }
        const std::uint32_t digit = decode_digit(input[in++]);
        if (digit >= kBase || digit > (kMaxValue - i) / w) {
            return false;
        }
        i += digit * w;
        const std::uint32_t t = threshold(k, bias);
        if (digit < t) {
            return true;
        }
        if (w > kMaxValue / (kBase - t)) {
            return false;
        }
        w *= kBase - t;
    }
}

}  // namespace punycode

namespace {

using namespace punycode;

constexpr std::uint32_t kMax = std::numeric_limits<std::uint32_t>::max();

// A Fenwick tree of counts over positions 0..size-1.
class PositionCounts {
public:
    explicit PositionCounts(std::size_t size) : tree_(size + 1, 0) {}

    // Every position counted once, built in linear time.
    static PositionCounts all_set(std::size_t size) {
        PositionCounts counts(size);
        for (std::size_t i = 1; i <= size; ++i) {
            counts.tree_[i] += 1;
            const std::size_t parent = i + (i & (~i + 1));
            if (parent <= size) {
                counts.tree_[parent] += counts.tree_[i];
            }
        }
        return counts;
    }

    void add(std::size_t position, std::int32_t amount) {
        for (std::size_t i = position + 1; i < tree_.size(); i += i & (~i + 1)) {
            tree_[i] += amount;
        }
    }

    // The count over positions before `position`.
    std::uint32_t before(std::size_t position) const {
        std::int64_t sum = 0;
        for (std::size_t i = position; i > 0; i -= i & (~i + 1)) {
            sum += tree_[i];
        }
        return static_cast<std::uint32_t>(sum);
    }

    // The position holding the count's `rank`-th unit (from 0); the caller keeps rank below the
    // total.
    std::size_t position_of(std::uint32_t rank) const {
        std::size_t position = 0;
        std::size_t step = 1;
        while (step * 2 < tree_.size()) {
            step *= 2;
        }
        std::int64_t remaining = rank;
        for (; step > 0; step /= 2) {
            if (position + step < tree_.size() && tree_[position + step] <= remaining) {
                position += step;
                remaining -= tree_[position];
            }
        }
        return position;
    }

private:
    std::vector<std::int32_t> tree_;
};

}  // namespace

// 6.3 Encoding procedure. Round by round, the code points below n are those already handled;
// the RFC's scan adds one to delta for each of them it passes, which is a count over a range
// of positions here.
std::optional<std::string> punycode_encode(std::u32string_view input) {
    std::string output;
    // Copy the basic code points, then the delimiter if there were any.
    PositionCounts handled(input.size());
    std::vector<std::pair<char32_t, std::uint32_t>> rest;  // (code point, position), by both
    for (std::size_t p = 0; p < input.size(); ++p) {
        if (input[p] < 0x80) {
            output.push_back(static_cast<char>(input[p]));
            handled.add(p, 1);
        } else {
            rest.emplace_back(input[p], static_cast<std::uint32_t>(p));
        }
    }
    std::sort(rest.begin(), rest.end());
    const auto b = static_cast<std::uint32_t>(output.size());
    std::uint32_t h = b;
    if (b > 0) {
        output.push_back('-');
    }
    std::uint32_t n = kInitialN;
    std::uint32_t delta = 0;
    std::uint32_t bias = kInitialBias;
    // Adds the handled code points in positions [from, to) to delta, failing where the RFC's
    // ++delta would wrap.
    const auto count = [&](std::size_t from, std::size_t to) {
        const std::uint32_t passed = to > from ? handled.before(to) - handled.before(from) : 0;
        if (passed > kMax - delta) {
            return false;
        }
        delta += passed;
        return true;
    };
    for (std::size_t round = 0; round < rest.size();) {
        // The smallest code point not yet handled, and where it stands.
        const std::uint32_t m = rest[round].first;
        std::size_t round_end = round;
        while (round_end < rest.size() && rest[round_end].first == m) {
            ++round_end;
        }
        if (m - n > (kMax - delta) / (h + 1)) {
            return std::nullopt;
        }
        delta += (m - n) * (h + 1);
        n = m;
        std::size_t from = 0;
        for (std::size_t j = round; j < round_end; ++j) {
            const std::size_t position = rest[j].second;
            if (!count(from, position)) {
                return std::nullopt;
            }
            append_integer(output, delta, bias);
            bias = adapt(delta, h + 1, h == b);
            delta = 0;
            ++h;
            from = position + 1;
        }
        if (!count(from, input.size())) {
            return std::nullopt;
        }
        for (std::size_t j = round; j < round_end; ++j) {
            handled.add(rest[j].second, 1);
        }
        round = round_end;
        ++delta;
        ++n;
    }
    return output;
}

std::optional<Insertions> punycode::read_insertions(std::string_view input) {
    Insertions result;
    // The basic code points are those before the last delimiter, and the delimiter is consumed
    // only after at least one of them: a text whose only delimiter comes first is read from
    // that delimiter, which is no digit, and fails.
    const std::size_t delimiter = input.rfind('-');
    std::size_t in = 0;
    if (delimiter != std::string_view::npos && delimiter > 0) {
        for (std::size_t j = 0; j < delimiter; ++j) {
            if (static_cast<unsigned char>(input[j]) >= 0x80) {
                return std::nullopt;
            }
        }
        result.basic = input.substr(0, delimiter);
        in = delimiter + 1;
    }
    std::uint32_t n = kInitialN;
    std::uint32_t i = 0;
    std::uint32_t bias = kInitialBias;
    while (in < input.size()) {
        const std::uint32_t old_i = i;
        if (!read_integer(input, in, i, bias)) {
            return std::nullopt;
        }
        const auto length = static_cast<std::uint32_t>(result.basic.size() + result.insertions.size() + 1);
        bias = adapt(i - old_i, length, old_i == 0);
        if (i / length > kMax - n) {
            return std::nullopt;
        }
        n += i / length;
        i %= length;
        // A decoded value that is basic, a surrogate or past Unicode is no valid Punycode.
        if (n < 0x80 || (n >= 0xD800 && n <= 0xDFFF) || n > 0x10FFFF) {
            return std::nullopt;
        }
        result.insertions.emplace_back(static_cast<char32_t>(n), i);
        ++i;
    }
    return result;
}

// 6.2 Decoding procedure. The RFC inserts each decoded code point at index i of the output
// so far. Read backwards, the last insertion keeps its index in the final text, and each
// earlier one takes the i-th place of those that later insertions leave free; the basic code
// points fill what remains, in order.
std::optional<std::u32string> punycode_decode(std::string_view input) {
    const auto read = punycode::read_insertions(input);
    if (!read) {
        return std::nullopt;
    }
    const auto& insertions = read->insertions;
    const std::size_t basic = read->basic.size();
    const std::size_t size = basic + insertions.size();
    std::u32string output(size, U'\0');
    std::vector<bool> taken(size, false);
    PositionCounts free_places = PositionCounts::all_set(size);
    for (auto insertion = insertions.rbegin(); insertion != insertions.rend(); ++insertion) {
        const std::size_t place = free_places.position_of(insertion->second);
        output[place] = insertion->first;
        taken[place] = true;
        free_places.add(place, -1);
    }
    std::size_t next_basic = 0;
    for (std::size_t place = 0; place < size; ++place) {
        if (!taken[place]) {
            output[place] = static_cast<unsigned char>(read->basic[next_basic++]);
        }
    }
    return output;
}

}  // namespace platform::url_detail
