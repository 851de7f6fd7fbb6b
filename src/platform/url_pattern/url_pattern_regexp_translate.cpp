// Rewrites an ECMAScript ("v" flag) regular expression into a std::regex ECMAScript
// expression over UTF-8 bytes. See url_pattern_regexp.h.
#include <unicode/uniset.h>
#include <unicode/uset.h>

#include <set>

#include "platform/url_pattern/url_pattern_regexp.h"
#include "platform/url_pattern/url_pattern_tokenizer.h"
#include "platform/url/url_text.h"

namespace platform::url_pattern {

namespace {

// Bounds the recursion of disjunction and character_class: each group, lookahead or class opening
// adds one level, so "((a))" reaches depth 2, and nesting deeper than 64 levels fails as
// unsupported instead of recursing further.
constexpr std::size_t max_nesting = 64;
// Largest count a {n}, {n,} or {n,m} quantifier may give; larger bounds are reported as
// unsupported, which keeps the expression handed to std::regex small.
constexpr unsigned long max_repeat = 1000;

// Writes a byte as a \x escape with two upper-case hex digits, e.g. 0xE2 gives "\xE2", which reads
// the same inside and outside brackets.
std::string hex_byte(unsigned value) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out = "\\x";
    out.push_back(digits[(value >> 4) & 0xF]);
    out.push_back(digits[value & 0xF]);
    return out;
}

// One byte, as it may stand in or out of a bracket expression.
std::string byte_text(unsigned value) {
    // Letters and digits stay literal; every other byte, including "-", "]", "^" and "\", is
    // escaped, so the text never changes meaning inside a bracket expression.
    if ((value >= '0' && value <= '9') || (value >= 'A' && value <= 'Z') || (value >= 'a' && value <= 'z')) {
        return std::string(1, static_cast<char>(value));
    }
    return hex_byte(value);
}

std::string byte_range_text(unsigned lo, unsigned hi) {
    if (lo == hi)
        return byte_text(lo);
    // Only reached when lo differs from hi; callers pass lo below hi, so the bracket range is
    // never out of order.
    return '[' + byte_text(lo) + '-' + byte_text(hi) + ']';
}

int utf8_length(UChar32 cp) {
    // Byte count of the UTF-8 form; 0x80, 0x800 and 0x10000 are where the encoding grows by one
    // byte.
    return cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
}

void utf8_bytes(UChar32 cp, unsigned (&out)[4]) {
    std::string s;
    url_detail::append_utf8(s, static_cast<char32_t>(cp));
    for (std::size_t i = 0; i < s.size(); ++i)
        out[i] = static_cast<unsigned char>(s[i]);
}

// Splits [lo, hi] into ranges whose UTF-8 forms are sequences of byte ranges, and emits
// each sequence as an alternative.
void utf8_sequences(UChar32 lo, UChar32 hi, std::vector<std::string>& out) {
    // First splits the range at encoding-length boundaries so both ends have the same byte count,
    // e.g. [0x41, 0x100] becomes [0x41, 0x7F] and [0x80, 0x100].
    static const UChar32 limits[] = {0x7F, 0x7FF, 0xFFFF};
    for (UChar32 limit : limits) {
        if (lo <= limit && hi > limit) {
            utf8_sequences(lo, limit, out);
            utf8_sequences(limit + 1, hi, out);
            return;
        }
    }
    const int length = utf8_length(lo);
    // For i trailing bytes, mask covers the low 6*i bits they carry; when the ends differ above
    // the mask, lo must sit on a mask boundary and hi must reach its mask ceiling, else a piece is
    // split off so each byte position varies on its own. Example: [0xE9, 0x101] splits into [0xE9,
    // 0xFF] and [0x100, 0x101].
    for (int i = 1; i < length; ++i) {
        const UChar32 mask = (1 << (6 * i)) - 1;
        if ((lo & ~mask) != (hi & ~mask)) {
            if ((lo & mask) != 0) {
                utf8_sequences(lo, lo | mask, out);
                utf8_sequences((lo | mask) + 1, hi, out);
                return;
            }
            if ((hi & mask) != mask) {
                utf8_sequences(lo, (hi & ~mask) - 1, out);
                utf8_sequences(hi & ~mask, hi, out);
                return;
            }
        }
    }
    // Once aligned, each byte position ranges from lo's byte to hi's independently: [0x80, 0x7FF]
    // becomes "[\xC2-\xDF][\x80-\xBF]" and [0xE9, 0xFF] becomes "\xC3[\xA9-\xBF]".
    unsigned a[4], b[4];
    utf8_bytes(lo, a);
    utf8_bytes(hi, b);
    std::string sequence;
    for (int i = 0; i < length; ++i)
        sequence += byte_range_text(a[i], b[i]);
    out.push_back(std::move(sequence));
}

const icu::UnicodeSet& universe() {
    // Every code point except the surrogates D800-DFFF, which have no well-formed UTF-8 form;
    // complements and "." are taken within this set, built once on first use.
    static const icu::UnicodeSet set = [] {
        icu::UnicodeSet s(0, 0x10FFFF);
        s.remove(0xD800, 0xDFFF);
        return s;
    }();
    return set;
}

// The UTF-8 sequences of a set of non-ASCII code points, as alternatives.
std::vector<std::string> sequences_of(const icu::UnicodeSet& set) {
    std::vector<std::string> out;
    // Ranges come in ascending order, each giving one or more alternatives.
    for (int32_t i = 0; i < set.getRangeCount(); ++i)
        utf8_sequences(set.getRangeStart(i), set.getRangeEnd(i), out);
    return out;
}

std::string joined(const std::vector<std::string>& alternatives) {
    std::string out;
    for (std::size_t i = 0; i < alternatives.size(); ++i) {
        if (i)
            out += "|";
        out += alternatives[i];
    }
    return out;
}

// A code point set as one atom of the byte-level expression. The input is well-formed
// UTF-8 (the matcher refuses anything else), so a lead byte and the continuation bytes
// after it are one code point: a set that holds most of the non-ASCII code points is
// written as "any of them" minus a negative lookahead for the few it lacks.
std::string emit_set(const icu::UnicodeSet& input) {
    icu::UnicodeSet set(input);
    set.removeAllStrings();
    set.retainAll(universe());
    std::string ascii;
    // Ranges are sorted, so the ASCII ones come first; a range crossing 0x7F is clipped here, and
    // its upper part is written with the non-ASCII code points.
    for (int32_t i = 0; i < set.getRangeCount(); ++i) {
        const UChar32 lo = set.getRangeStart(i);
        if (lo >= 0x80)
            break;
        const UChar32 hi = set.getRangeEnd(i) < 0x80 ? set.getRangeEnd(i) : 0x7F;
        ascii += byte_text(static_cast<unsigned>(lo));
        if (hi > lo)
            ascii += '-' + byte_text(static_cast<unsigned>(hi));
    }
    // non_ascii is what the set holds above 0x7F; missing is what it lacks there.
    icu::UnicodeSet non_ascii(set);
    non_ascii.remove(0, 0x7F);
    icu::UnicodeSet missing(universe());
    missing.remove(0, 0x7F);
    missing.removeAll(non_ascii);
    std::vector<std::string> alternatives;
    if (!non_ascii.isEmpty()) {
        // Picks the form with fewer ranges. For "." (all but 0x0A, 0x0D, 0x2028 and 0x2029),
        // non_ascii has three ranges and missing one, so the non-ASCII part becomes
        // "(?!\xE2\x80[\xA8-\xA9])[\xC2-\xF4][\x80-\xBF]+".
        if (missing.getRangeCount() < non_ascii.getRangeCount()) {
            std::string any = "[\\xC2-\\xF4][\\x80-\\xBF]+";
            if (!missing.isEmpty())
                any = "(?!" + joined(sequences_of(missing)) + ")" + any;
            alternatives.push_back(any);
        } else {
            alternatives = sequences_of(non_ascii);
        }
    }
    if (alternatives.empty()) {
        if (ascii.empty())
            return "[^\\x00-\\x7F\\x80-\\xFF]";  // matches nothing
        // Only ASCII is left here, so a single member is one byte and needs no brackets.
        if (set.size() == 1)
            return byte_text(static_cast<unsigned>(set.charAt(0)));
        return "[" + ascii + "]";
    }
    // Non-capturing group so that a quantifier after the atom applies to the whole alternation.
    std::string out = "(?:";
    if (!ascii.empty())
        out += "[" + ascii + "]|";
    return out + joined(alternatives) + ")";
}

icu::UnicodeSet digit_set() {
    return icu::UnicodeSet(0x30, 0x39);
}
icu::UnicodeSet word_set() {
    // The ASCII word characters; with ignore-case, closing over case may add code points outside
    // ASCII that fold onto these letters.
    icu::UnicodeSet s(0x30, 0x39);
    s.add(0x41, 0x5A).add(0x61, 0x7A).add(0x5F);
    return s;
}
icu::UnicodeSet space_set() {
    icu::UnicodeSet s;
    // Tab through carriage return and the space, plus the listed non-ASCII space separators, the
    // line and paragraph separators and 0xFEFF.
    s.add(0x09, 0x0D).add(0x20).add(0xA0).add(0x1680).add(0x2000, 0x200A).add(0x2028, 0x2029);
    s.add(0x202F).add(0x205F).add(0x3000).add(0xFEFF);
    return s;
}
icu::UnicodeSet complement_of(const icu::UnicodeSet& set) {
    // Complement within universe, so a negated set never holds surrogates.
    icu::UnicodeSet s(universe());
    s.removeAll(set);
    return s;
}

bool is_syntax_character(char32_t c) {
    // The characters an identity escape may name outside a class, besides "/".
    return c == U'^' || c == U'$' || c == U'\\' || c == U'.' || c == U'*' || c == U'+' || c == U'?' ||
           c == U'(' || c == U')' || c == U'[' || c == U']' || c == U'{' || c == U'}' || c == U'|';
}

bool is_hex(char32_t c) {
    return (c >= U'0' && c <= U'9') || (c >= U'a' && c <= U'f') || (c >= U'A' && c <= U'F');
}
unsigned hex_value(char32_t c) {
    // Only called after is_hex has accepted c, so the last branch covers "A" to "F".
    if (c >= U'0' && c <= U'9')
        return c - U'0';
    if (c >= U'a' && c <= U'f')
        return c - U'a' + 10;
    return c - U'A' + 10;
}

// A recursive-descent parser over code points that emits the byte-level source as it goes; one
// instance serves one run, since pos_ and the group bookkeeping are never reset.
class Translator {
public:
    // The source is decoded to code points once, so pos_ and the offsets in error messages count
    // code points, not bytes.
    Translator(std::string_view source, bool ignore_case)
        : src_(url_detail::decode_utf8(source)), icase_(ignore_case) {}

    Result<TranslatedRegexp> run() {
        // disjunction stops only at the end or before a ")" that no group consumed, so leftover
        // input means a stray ")", as in "a)b".
        auto body = disjunction(0);
        if (!body)
            return body.error();
        if (pos_ < src_.size())
            return invalid("unmatched \")\"");
        TranslatedRegexp out{std::move(*body), std::move(unnamed_), {}};
        // Flags follow the order of unnamed_groups, so index i of both vectors describes the same
        // group.
        for (std::size_t number : out.unnamed_groups)
            out.empty_means_unmatched.push_back(optional_groups_.count(number) > 0);
        return out;
    }

private:
    Error invalid(const std::string& why) const {
        return Error{"invalid regular expression: " + why + " (at offset " + std::to_string(pos_) + ")"};
    }
    Error unsupported(const std::string& what) const {
        return Error{"unsupported regular expression feature: " + what + " (at offset " +
                     std::to_string(pos_) + ")"};
    }

    bool at_end() const { return pos_ >= src_.size(); }
    // Past the end peek gives 0, so lookahead tests there simply fail; at_end is still needed
    // wherever a NUL code point in the source must be told apart from the end.
    char32_t peek(std::size_t ahead = 0) const { return pos_ + ahead < src_.size() ? src_[pos_ + ahead] : 0; }
    bool has(std::size_t ahead) const { return pos_ + ahead < src_.size(); }
    bool eat(char32_t c) {
        if (!at_end() && src_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }

    icu::UnicodeSet folded(icu::UnicodeSet set) const {
        if (icase_) {
            // With ignore-case the set is closed over case, e.g. {k} also gets K and the Kelvin
            // sign; multi-character folds come back as strings and are dropped, since each atom
            // matches one code point.
            set.closeOver(USET_CASE_INSENSITIVE);
            set.removeAllStrings();
        }
        return set;
    }

    Result<std::string> disjunction(std::size_t depth) {
        // Guards recursion through groups and lookaheads; classes check the same depth in
        // character_class.
        if (depth > max_nesting)
            return unsupported("groups nested too deeply");
        std::string out;
        for (;;) {
            auto alt = alternative(depth);
            if (!alt)
                return alt.error();
            out += *alt;
            if (!eat(U'|'))
                break;
            // Alternatives keep their order and "|" maps one to one; an empty alternative, as in
            // "a|", stays empty.
            out += "|";
        }
        return out;
    }

    Result<std::string> alternative(std::size_t depth) {
        std::string out;
        // Stops at "|" or ")" for the enclosing disjunction or group to handle.
        while (!at_end() && peek() != U'|' && peek() != U')') {
            auto t = term(depth);
            if (!t)
                return t.error();
            out += *t;
        }
        return out;
    }

    // Whether the text at the cursor begins a quantifier.
    bool at_quantifier() const {
        const char32_t c = peek();
        return !at_end() && (c == U'*' || c == U'+' || c == U'?' || c == U'{');
    }

    Result<std::string> term(std::size_t depth) {
        const char32_t c = peek();
        // Assertions: never followed by a quantifier with the "v" flag.
        if (c == U'^' || c == U'$') {
            ++pos_;
            return assertion(std::string(1, static_cast<char>(c)));
        }
        if (c == U'\\' && (peek(1) == U'b' || peek(1) == U'B')) {
            const bool boundary = peek(1) == U'b';
            pos_ += 2;
            return assertion(boundary ? "\\b" : "\\B");
        }
        // Lookaheads recurse into a full disjunction one level deeper and keep the (?= or (?!
        // syntax; groups inside them are numbered like any other.
        if (c == U'(' && peek(1) == U'?' && (peek(2) == U'=' || peek(2) == U'!')) {
            const bool negative = peek(2) == U'!';
            pos_ += 3;
            auto body = disjunction(depth + 1);
            if (!body)
                return body.error();
            if (!eat(U')'))
                return invalid("unterminated group");
            return assertion(std::string(negative ? "(?!" : "(?=") + *body + ")");
        }
        if (c == U'(' && peek(1) == U'?' && peek(2) == U'<' && (peek(3) == U'=' || peek(3) == U'!')) {
            return unsupported("lookbehind assertions");
        }
        // Reset so that only a group atom, which sets it in group(), marks the quantified atom as
        // a capture.
        last_atom_capture_ = 0;
        auto atom_text = atom(depth);
        if (!atom_text)
            return atom_text.error();
        const std::size_t capture = last_atom_capture_;
        if (!at_quantifier())
            return atom_text;
        // Quantifiers that allow zero iterations: "?", "*", and braces whose count begins with 0.
        const bool may_skip = peek() == U'?' || peek() == U'*' || (peek() == U'{' && peek(1) == U'0');
        auto q = quantifier();
        if (!q)
            return q.error();
        // An ECMAScript quantifier never accepts an iteration that matches the empty
        // string where it could stop instead; std::regex does. For a group quantified
        // straight away, an empty capture therefore means the group did not take part.
        if (capture && may_skip)
            optional_groups_.insert(capture);
        // Example: in "(a*)?" matched against "", group 1 captures "" under std::regex but is
        // flagged here, so its empty capture is read as the group taking no part.
        return *atom_text + *q;
    }

    Result<std::string> assertion(std::string text) {
        // A quantifier after an assertion, as in "^*" or "(?=a)+", is refused.
        if (at_quantifier())
            return invalid("nothing to repeat");
        return text;
    }

    Result<unsigned long> decimal() {
        if (at_end() || peek() < U'0' || peek() > U'9')
            return invalid("expected a number");
        unsigned long value = 0;
        while (!at_end() && peek() >= U'0' && peek() <= U'9') {
            value = value * 10 + (peek() - U'0');
            // Saturates at 0xFFFFFFFF so long digit runs cannot overflow; any value that large
            // then fails the max_repeat check.
            if (value > 0xFFFFFFFFul)
                value = 0xFFFFFFFFul;
            ++pos_;
        }
        return value;
    }

    Result<std::string> quantifier() {
        std::string out;
        // The caller checked at_quantifier, so pos_ is in range and c is one of "*", "+", "?" or
        // "{".
        const char32_t c = src_[pos_++];
        if (c == U'{') {
            auto lo = decimal();
            // decimal's own message is replaced, so every malformed brace form, such as "a{" or
            // "a{,2}", reports the same error.
            if (!lo)
                return invalid("incomplete quantifier");
            unsigned long hi = *lo;
            bool unbounded = false;
            if (eat(U',')) {
                // "{n,}" is unbounded; hi keeps lo's value and is not compared.
                if (peek() == U'}') {
                    unbounded = true;
                } else {
                    auto h = decimal();
                    if (!h)
                        return invalid("incomplete quantifier");
                    hi = *h;
                }
            }
            if (!eat(U'}'))
                return invalid("incomplete quantifier");
            if (!unbounded && hi < *lo)
                return invalid("numbers out of order in a quantifier");
            if (*lo > max_repeat || (!unbounded && hi > max_repeat)) {
                return unsupported("repetition counts above " + std::to_string(max_repeat));
            }
            // Counts are rewritten in plain decimal, so "{02,2}" becomes "{2}" while "{3,}" stays
            // "{3,}".
            out = "{" + std::to_string(*lo);
            if (unbounded) {
                out += ",";
            } else if (hi != *lo) {
                out += "," + std::to_string(hi);
            }
            out += "}";
        } else {
            out = std::string(1, static_cast<char>(c));
        }
        // A trailing "?" makes the quantifier lazy and is passed through.
        if (eat(U'?'))
            out += "?";
        if (at_quantifier())
            return invalid("nothing to repeat");
        return out;
    }

    Result<std::string> atom(std::size_t depth) {
        const char32_t c = peek();
        switch (c) {
            case U'.': {
                ++pos_;
                icu::UnicodeSet set(universe());
                // "." takes any code point but the line terminators 0x0A, 0x0D, 0x2028 and 0x2029,
                // whatever ignore_case says.
                set.remove(0x0A).remove(0x0D).remove(0x2028, 0x2029);
                return emit_set(set);
            }
            case U'(':
                return group(depth);
            case U'[': {
                ++pos_;
                // Classes count towards the same nesting depth as groups.
                auto set = character_class(depth + 1);
                if (!set)
                    return set.error();
                return emit_set(*set);
            }
            case U'\\':
                return atom_escape();
            case U'*':
            case U'+':
            case U'?':
            case U'{':
                return invalid("nothing to repeat");
            case U')':
            case U']':
            case U'}':
                // So "]" and "}" are never literal outside a class; they must be escaped.
                return invalid("lone \"" + url_detail::encode_utf8(std::u32string(1, c)) + "\"");
            default:
                ++pos_;
                // Any other code point, ASCII or not, is a literal matched as its UTF-8 bytes.
                return literal(c);
        }
    }

    std::string literal(char32_t c) const {
        icu::UnicodeSet set(static_cast<UChar32>(c), static_cast<UChar32>(c));
        // With ignore-case "a" becomes the set {A, a}, which emit_set writes as "[Aa]".
        return emit_set(folded(set));
    }

    Result<std::string> group(std::size_t depth) {
        ++pos_;  // "("
        bool capture = true;
        bool named = false;
        if (eat(U'?')) {
            if (eat(U':')) {
                capture = false;
            } else if (peek() == U'<') {
                ++pos_;
                std::u32string name;
                while (!at_end() && peek() != U'>') {
                    if (!is_valid_name_code_point(peek(), name.empty()))
                        return invalid("invalid group name");
                    name.push_back(src_[pos_++]);
                }
                if (name.empty() || !eat(U'>'))
                    return invalid("invalid group name");
                // Names only serve duplicate detection; the output drops them.
                if (!names_.insert(name).second) {
                    return unsupported("a group name used twice (\"" + url_detail::encode_utf8(name) + "\")");
                }
                named = true;
            } else if (peek() == U'i' || peek() == U'm' || peek() == U's' || peek() == U'-') {
                return unsupported("inline modifier groups");
            } else {
                return invalid("invalid group");
            }
        }
        // Named groups become plain capturing groups, so they still take a sub-match number;
        // numbers are taken before the body is parsed, following the order of opening parentheses
        // as std::regex counts them, and only unnamed ones are recorded.
        std::size_t number = 0;
        if (capture) {
            number = ++captures_;
            if (!named)
                unnamed_.push_back(number);
        }
        auto body = disjunction(depth + 1);
        if (!body)
            return body.error();
        if (!eat(U')'))
            return invalid("unterminated group");
        // Set after the body, whose own terms reset it, so term sees this group's number; a
        // non-capturing group leaves 0.
        last_atom_capture_ = number;
        return std::string(capture ? "(" : "(?:") + *body + ")";
    }

    Result<std::string> atom_escape() {
        ++pos_;  // "\"
        if (at_end())
            return invalid("\\ at the end of the pattern");
        const char32_t c = peek();
        // \1 to \9 begin a backreference; \0 goes on to character_escape as NUL.
        if (c >= U'1' && c <= U'9')
            return unsupported("backreferences");
        if (c == U'k')
            return unsupported("named backreferences");
        if (c == U'p' || c == U'P')
            return unsupported("Unicode property escapes (\\p{...})");
        // \d, \s, \w and their negations become whole sets; otherwise exactly one code point
        // follows.
        if (auto set = class_escape(); set) {
            return emit_set(*set);
        }
        auto cp = character_escape(false);
        if (!cp)
            return cp.error();
        return literal(*cp);
    }

    // \d \D \s \S \w \W, already consumed when present.
    std::optional<icu::UnicodeSet> class_escape() {
        const char32_t c = peek();
        icu::UnicodeSet set;
        switch (c) {
            case U'd':
            case U'D':
                set = digit_set();
                break;
            case U's':
            case U'S':
                set = space_set();
                break;
            case U'w':
            case U'W':
                set = word_set();
                break;
            default:
                return std::nullopt;
        }
        ++pos_;
        // Folded before complementing, so with ignore-case \W excludes every code point that folds
        // onto a word character, not just the ASCII ones.
        set = folded(set);
        if (c == U'D' || c == U'S' || c == U'W')
            set = complement_of(set);
        return set;
    }

    // The escape after "\", giving one code point. Inside a class, the reserved
    // punctuators and \b (backspace) are escapable too.
    Result<char32_t> character_escape(bool in_class) {
        // The character after "\" is consumed first, so error offsets point past it.
        const char32_t c = src_[pos_++];
        switch (c) {
            case U't':
                return char32_t{0x09};
            case U'n':
                return char32_t{0x0A};
            case U'v':
                return char32_t{0x0B};
            case U'f':
                return char32_t{0x0C};
            case U'r':
                return char32_t{0x0D};
            case U'c': {
                const char32_t letter = peek();
                if ((letter >= U'a' && letter <= U'z') || (letter >= U'A' && letter <= U'Z')) {
                    ++pos_;
                    // The letter's value modulo 32: "\cJ" gives 74 % 32 = 10, the line feed, and
                    // "\cj" gives 106 % 32 = 10 as well.
                    return static_cast<char32_t>(letter % 32);
                }
                return invalid("invalid \\c escape");
            }
            case U'0':
                // "\0" followed by a digit, as in "\01", is refused.
                if (peek() >= U'0' && peek() <= U'9')
                    return invalid("invalid decimal escape");
                return char32_t{0};
            case U'x': {
                if (!is_hex(peek()) || !is_hex(peek(1)))
                    return invalid("invalid \\x escape");
                // Exactly two hex digits, e.g. "\x41" gives 0x41.
                const char32_t value = hex_value(peek()) * 16 + hex_value(peek(1));
                pos_ += 2;
                return value;
            }
            case U'u':
                return unicode_escape();
            default:
                break;
        }
        // Identity escapes: a syntax character or "/" stands for itself, e.g. "\." for a dot.
        if (is_syntax_character(c) || c == U'/')
            return c;
        if (in_class) {
            if (c == U'b')
                return char32_t{0x08};
            // Punctuators that are identity escapes only inside a class.
            static const std::u32string punctuators = U"&-!#%,:;<=>@`~";
            if (punctuators.find(c) != std::u32string::npos)
                return c;
        }
        return invalid("invalid escape \\" + url_detail::encode_utf8(std::u32string(1, c)));
    }

    Result<char32_t> unicode_escape() {
        if (eat(U'{')) {
            char32_t value = 0;
            std::size_t digits = 0;
            while (is_hex(peek())) {
                value = value * 16 + hex_value(peek());
                if (value > 0x10FFFF)
                    return invalid("code point out of range");
                ++pos_;
                ++digits;
            }
            if (digits == 0 || !eat(U'}'))
                return invalid("invalid \\u{...} escape");
            return value;
        }
        auto four = [this]() -> std::optional<char32_t> {
            for (int i = 0; i < 4; ++i) {
                if (!is_hex(peek(i)))
                    return std::nullopt;
            }
            char32_t value = 0;
            for (int i = 0; i < 4; ++i)
                value = value * 16 + hex_value(src_[pos_ + i]);
            pos_ += 4;
            return value;
        };
        auto lead = four();
        if (!lead)
            return invalid("invalid \\u escape");
        if (*lead >= 0xD800 && *lead <= 0xDBFF && peek() == U'\\' && peek(1) == U'u') {
            const std::size_t save = pos_;
            pos_ += 2;
            auto trail = four();
            if (trail && *trail >= 0xDC00 && *trail <= 0xDFFF) {
                return static_cast<char32_t>(0x10000 + ((*lead - 0xD800) << 10) + (*trail - 0xDC00));
            }
            // Not a valid pair: the cursor rewinds so the second escape is read on its own, and
            // the lone surrogate yields a set that emit_set clips to empty.
            pos_ = save;
        }
        return *lead;
    }

    // A class, after its "[": "v" flag syntax with nested classes, "--" and "&&".
    Result<icu::UnicodeSet> character_class(std::size_t depth) {
        if (depth > max_nesting)
            return unsupported("classes nested too deeply");
        // Negation applies to the already folded contents, so with ignore-case "[^a]" excludes
        // both "a" and "A".
        const bool negated = eat(U'^');
        auto contents = class_contents(depth);
        if (!contents)
            return contents;
        if (!eat(U']'))
            return invalid("unterminated character class");
        // Complement within universe, so "[^]" takes any code point, line terminators included.
        if (negated)
            return complement_of(*contents);
        return contents;
    }

    bool at_double(char32_t c) const { return peek() == c && peek(1) == c; }

    Result<icu::UnicodeSet> class_contents(std::size_t depth) {
        icu::UnicodeSet result;
        // "[]" is the empty set, which emit_set turns into an atom that never matches.
        if (peek() == U']')
            return result;
        auto first = class_operand(depth, true);
        if (!first)
            return first;
        result = *first;
        // An operator after the first operand switches to a chain of "&&" or "--", as in
        // "[\w--\d]"; a range such as "a-z" must be wrapped in a nested class to take part.
        if (at_double(U'&') || at_double(U'-')) {
            if (last_was_range_)
                return invalid("a range cannot be an operand of \"&&\" or \"--\"");
            const char32_t op = peek();
            // Operands are applied left to right with ranges disallowed, so "[\w--\d--_]" removes
            // the digits, then "_".
            while (at_double(op)) {
                pos_ += 2;
                if (op == U'&' && peek() == U'&')
                    return invalid("\"&&&\" in a character class");
                auto operand = class_operand(depth, false);
                if (!operand)
                    return operand;
                if (op == U'&') {
                    result.retainAll(*operand);
                } else {
                    result.removeAll(*operand);
                }
            }
            // The chain must run to "]": "[a--b&&c]" mixes kinds and fails here.
            if (peek() != U']')
                return invalid("operators of different kinds in one character class");
            return result;
        }
        // Union: operands are added one after another until "]"; an operator showing up later, as
        // in "[ab--c]", is refused.
        while (!at_end() && peek() != U']') {
            if (at_double(U'&') || at_double(U'-'))
                return invalid("operators mixed with a union in a character class");
            auto next = class_operand(depth, true);
            if (!next)
                return next;
            result.addAll(*next);
        }
        return result;
    }

    // One operand: a nested class, a class escape, a character, or (when allowed) a
    // range, which sets last_was_range_.
    Result<icu::UnicodeSet> class_operand(std::size_t depth, bool allow_range) {
        // Cleared first so that only a range parsed by this call leaves it set.
        last_was_range_ = false;
        if (at_end())
            return invalid("unterminated character class");
        if (peek() == U'[') {
            ++pos_;
            auto nested = character_class(depth + 1);
            // Reset again, since ranges inside the nested class set it while parsing.
            last_was_range_ = false;
            return nested;
        }
        if (peek() == U'\\') {
            ++pos_;
            if (at_end())
                return invalid("\\ at the end of the pattern");
            if (peek() == U'p' || peek() == U'P')
                return unsupported("Unicode property escapes (\\p{...})");
            if (peek() == U'q')
                return unsupported("string alternatives in classes (\\q{...})");
            // A matched class escape has already consumed its letter; otherwise the cursor steps
            // back to "\" so class_character reads the escape.
            if (auto set = class_escape(); set)
                return *set;
            --pos_;
        }
        auto lo = class_character();
        if (!lo)
            return lo.error();
        // "-" starts a range unless it is the first half of "--", which is a subtraction.
        if (allow_range && peek() == U'-' && peek(1) != U'-') {
            ++pos_;
            // "[a-]" is refused; a literal "-" must be escaped.
            if (at_end() || peek() == U']')
                return invalid("incomplete range in a character class");
            if (peek() == U'\\' &&
                (peek(1) == U'd' || peek(1) == U'D' || peek(1) == U's' || peek(1) == U'S' ||
                 peek(1) == U'w' || peek(1) == U'W' || peek(1) == U'p' || peek(1) == U'P')) {
                return invalid("a class escape cannot end a range");
            }
            if (peek() == U'[')
                return invalid("a class cannot end a range");
            auto hi = class_character();
            if (!hi)
                return hi.error();
            if (*hi < *lo)
                return invalid("range out of order in a character class");
            last_was_range_ = true;
            // The range is folded as a whole, so with ignore-case "[a-c]" also takes "A" to "C".
            return folded(icu::UnicodeSet(static_cast<UChar32>(*lo), static_cast<UChar32>(*hi)));
        }
        return folded(icu::UnicodeSet(static_cast<UChar32>(*lo), static_cast<UChar32>(*lo)));
    }

    Result<char32_t> class_character() {
        const char32_t c = peek();
        if (c == U'\\') {
            ++pos_;
            if (at_end())
                return invalid("\\ at the end of the pattern");
            // Backreference-like escapes are refused inside classes; "\0" still passes to
            // character_escape.
            if (peek() >= U'1' && peek() <= U'9')
                return invalid("invalid escape in a character class");
            return character_escape(true);
        }
        static const std::u32string syntax = U"()[]{}/-|";
        // These must be escaped inside a class, so "[-a]" and "[a(]" fail.
        if (syntax.find(c) != std::u32string::npos) {
            return invalid('"' + url_detail::encode_utf8(std::u32string(1, c)) +
                           "\" must be escaped in a character class");
        }
        static const std::u32string doubles = U"&!#$%*+,.:;<=>?@^`~";
        // A doubled punctuator, as in "[a!!]", is reserved and refused; a single one is literal.
        if (doubles.find(c) != std::u32string::npos && peek(1) == c) {
            return invalid("reserved double punctuator in a character class");
        }
        ++pos_;
        return c;
    }

    // The source as code points; pos_ indexes it.
    std::u32string src_;
    bool icase_;
    std::size_t pos_ = 0;
    // Count of capturing groups so far, named or not, which is also the last number handed out.
    std::size_t captures_ = 0;
    // Sub-match numbers of the unnamed groups, ascending.
    std::vector<std::size_t> unnamed_;
    // Group names seen so far, for duplicate detection.
    std::set<std::u32string> names_;
    // Sub-match numbers of groups quantified directly by "?", "*" or a count starting with 0.
    std::set<std::size_t> optional_groups_;
    // Number of the group parsed as the latest atom, or 0; read by term right after atom returns.
    std::size_t last_atom_capture_ = 0;
    // Set by class_operand when its operand was a range; read by class_contents before an
    // operator.
    bool last_was_range_ = false;
};

}  // namespace

Result<TranslatedRegexp> translate_ecma_regexp(std::string_view source, bool ignore_case) {
    // A fresh Translator per call, since its cursor and group state serve one run only.
    return Translator(source, ignore_case).run();
}

}  // namespace platform::url_pattern
