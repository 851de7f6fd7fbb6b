#include "platform/url/url_parser.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/url/host.h"
#include "platform/url/percent_encoding.h"
#include "platform/url/url_text.h"

namespace platform::url_detail {

bool is_windows_drive_letter(std::string_view text, bool normalized) {
    return text.size() == 2 && is_ascii_alpha(text[0]) && (text[1] == ':' || (!normalized && text[1] == '|'));
}

bool starts_with_windows_drive_letter(std::string_view text) {
    if (text.size() < 2 || !is_windows_drive_letter(text.substr(0, 2))) {
        return false;
    }
    if (text.size() == 2) {
        return true;
    }
    const char third = text[2];
    return third == '/' || third == '\\' || third == '?' || third == '#';
}

namespace {

constexpr int kEof = -1;

// What the scheme state takes after the first letter.
bool is_scheme_code_point(char c) {
    return is_ascii_alphanumeric(c) || c == '+' || c == '-' || c == '.';
}

// Whether a segment could be one of the dot segments below: the quick test for every other.
bool may_be_dot_segment(std::string_view segment) {
    return !segment.empty() && segment.size() <= 6 && (segment[0] == '.' || segment[0] == '%');
}

bool is_single_dot_segment(std::string_view segment) {
    if (!may_be_dot_segment(segment)) {
        return false;
    }
    return segment == "." || equals_ascii_case_insensitive(segment, "%2e");
}

bool is_double_dot_segment(std::string_view segment) {
    if (!may_be_dot_segment(segment)) {
        return false;
    }
    return segment == ".." || equals_ascii_case_insensitive(segment, ".%2e") ||
           equals_ascii_case_insensitive(segment, "%2e.") || equals_ascii_case_insensitive(segment, "%2e%2e");
}

bool includes_credentials(const Url& url) {
    return !url.username.empty() || !url.password.empty();
}

// Shortening a path drops its last segment, but never the drive letter that is the only
// segment of a file URL's path.
void shorten_path(Url& url) {
    if (url.opaque_path) {
        return;  // parsed URLs never get here with an opaque path; a hand-built record might
    }
    if (url.scheme == "file" && url.path.size() == 1 && is_windows_drive_letter(url.path[0], true)) {
        return;
    }
    if (!url.path.empty()) {
        url.path.pop_back();
    }
}

// Whether every byte of `text` is in U+0020..U+007F, eight bytes at a time: the usual input,
// which holds neither a tab or newline to remove nor a byte to decode.
bool is_printable_ascii(std::string_view text) {
    constexpr std::uint64_t kHighBits = 0x8080808080808080u;
    constexpr std::uint64_t kSpaces = 0x2020202020202020u;
    std::size_t i = 0;
    std::uint64_t flagged = 0;
    for (; i + 8 <= text.size(); i += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, text.data() + i, 8);
        // A byte of 0x80 or more has its high bit; one below 0x20 borrows into it.
        flagged |= (word | (word - kSpaces)) & kHighBits;
    }
    for (; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        flagged |= static_cast<std::uint64_t>(byte >= 0x80 || byte < 0x20);
    }
    return flagged == 0;
}

// The input as the parser reads it: without leading and trailing C0 controls and spaces (when
// `strip`), without ASCII tabs and newlines, and valid UTF-8. A view of `input` itself when
// nothing had to change, which is the usual case.
std::string_view prepare_input(std::string_view input, bool strip, std::string& storage) {
    if (strip) {
        while (!input.empty() && is_c0_control_or_space(input.front())) {
            input.remove_prefix(1);
        }
        while (!input.empty() && is_c0_control_or_space(input.back())) {
            input.remove_suffix(1);
        }
    }
    if (is_printable_ascii(input) ||
        (std::none_of(input.begin(), input.end(), [](char byte) { return is_ascii_tab_or_newline(byte); }) &&
         is_valid_utf8(input))) {
        return input;
    }
    storage.clear();
    storage.reserve(input.size() + 8);
    append_utf8_with_replacement(input, storage);
    // A tab or newline is always decoded as itself, so removing them afterwards is the same as
    // removing them from the decoded code points.
    std::erase_if(storage, [](char byte) { return is_ascii_tab_or_newline(byte); });
    return storage;
}

// One run of the basic URL parser. The parser walks the UTF-8 bytes of the input rather than
// its code points: every test it makes is against ASCII, and every byte of a non-ASCII code
// point is percent-encoded the same way the whole code point would be.
// https://url.spec.whatwg.org/#concept-basic-url-parser
class BasicUrlParser {
public:
    BasicUrlParser(std::string_view input, const Url* base, Url& url,
                   std::optional<ParserState> state_override)
        : input_(input),
          base_(base),
          url_(url),
          state_override_(state_override),
          state_(state_override.value_or(ParserState::scheme_start)),
          special_(is_special_scheme(url.scheme)) {}

    Result<void> run() {
        // Run the state machine on each code point, and once on the end of the input.
        for (;; ++pointer_) {
            const Flow flow = step();
            if (flow == Flow::stop) {
                return success();
            }
            if (flow == Flow::failure) {
                return Error{std::move(error_)};
            }
            if (pointer_ >= size()) {
                return success();
            }
        }
    }

private:
    enum class Flow { next, stop, failure };

    std::ptrdiff_t size() const { return static_cast<std::ptrdiff_t>(input_.size()); }
    // The code point at the pointer (as a byte value), or the end of the input.
    int c() const {
        return pointer_ >= 0 && pointer_ < size() ? static_cast<unsigned char>(input_[pointer_]) : kEof;
    }
    // The input from the pointer on.
    std::string_view from_pointer() const {
        return pointer_ < size() ? input_.substr(static_cast<std::size_t>(pointer_)) : std::string_view{};
    }
    // Whether the input after the code point at the pointer starts with `c`.
    bool remaining_starts_with(char c) const { return pointer_ + 1 < size() && input_[pointer_ + 1] == c; }
    // c is "/" or, in a special URL, "\".
    bool is_slash() const { return c() == '/' || (special_ && c() == '\\'); }
    // c ends an authority or a host: the end, "/", "?", "#", or "\" in a special URL.
    bool ends_host() const { return c() == kEof || c() == '?' || c() == '#' || is_slash(); }
    bool ends_host(char byte) const {
        return byte == '/' || byte == '?' || byte == '#' || (special_ && byte == '\\');
    }

    // The run of the input from the pointer up to the first byte for which `stop` holds (or the
    // end): the bytes a state would take one at a time in the same way, taken in one step. The
    // pointer moves to the last byte of the run, so the next step sees the byte that stopped it.
    template <class Stop>
    std::string_view take_run(Stop stop) {
        const auto begin = static_cast<std::size_t>(pointer_);
        std::size_t end = begin;
        while (end < input_.size() && !stop(input_[end])) {
            ++end;
        }
        pointer_ = static_cast<std::ptrdiff_t>(end) - 1;
        return input_.substr(begin, end - begin);
    }

    // As take_run, percent-encoding the run under `set` onto `out` in the same pass. Only a byte
    // that `set` encodes or that is one of the bytes ending a run in some state ("/", "\\", "?",
    // "#", " ") needs a closer look; the rest are copied in blocks.
    template <class Stop>
    void take_encoded_run(PercentEncodeSet set, Stop stop, std::string& out) {
        auto i = static_cast<std::size_t>(pointer_);
        std::size_t start = i;
        for (; i < input_.size(); ++i) {
            i += count_plain_bytes(input_.data() + i, input_.size() - i);
            if (i == input_.size()) {
                break;
            }
            const char byte = input_[i];
            if (!needs_a_look(byte, set)) {
                continue;
            }
            if (stop(byte)) {
                break;
            }
            if (in_percent_encode_set(byte, set)) {
                out.append(input_.data() + start, i - start);
                append_percent_encoded(byte, set, out);
                start = i + 1;
            }
        }
        out.append(input_.data() + start, i - start);
        pointer_ = static_cast<std::ptrdiff_t>(i) - 1;
    }

    void set_scheme(std::string scheme) {
        url_.scheme = std::move(scheme);
        special_ = is_special_scheme(url_.scheme);
    }

    Flow fail(std::string why) {
        error_ = std::move(why);
        return Flow::failure;
    }

    Flow step() {
        switch (state_) {
            case ParserState::scheme_start:
                return scheme_start_state();
            case ParserState::scheme:
                return scheme_state();
            case ParserState::no_scheme:
                return no_scheme_state();
            case ParserState::special_relative_or_authority:
                return special_relative_or_authority_state();
            case ParserState::path_or_authority:
                return path_or_authority_state();
            case ParserState::relative:
                return relative_state();
            case ParserState::relative_slash:
                return relative_slash_state();
            case ParserState::special_authority_slashes:
                return special_authority_slashes_state();
            case ParserState::special_authority_ignore_slashes:
                return special_authority_ignore_slashes_state();
            case ParserState::authority:
                return authority_state();
            case ParserState::host:
            case ParserState::hostname:
                return host_state();
            case ParserState::port:
                return port_state();
            case ParserState::file:
                return file_state();
            case ParserState::file_slash:
                return file_slash_state();
            case ParserState::file_host:
                return file_host_state();
            case ParserState::path_start:
                return path_start_state();
            case ParserState::path:
                return path_state();
            case ParserState::opaque_path:
                return opaque_path_state();
            case ParserState::query:
                return query_state();
            case ParserState::fragment:
                return fragment_state();
        }
        return fail("the URL parser reached an unknown state");
    }

    // Scheme start state: a scheme begins with an ASCII letter.
    // https://url.spec.whatwg.org/#scheme-start-state
    Flow scheme_start_state() {
        // 1. An ASCII alpha starts the scheme.
        if (c() != kEof && is_ascii_alpha(static_cast<char>(c()))) {
            buffer_.push_back(to_ascii_lower(static_cast<char>(c())));
            state_ = ParserState::scheme;
            // The scheme state would take the letters, digits, "+", "-" and "." that follow one
            // at a time in the same way: take them here.
            for (; pointer_ + 1 < size() && is_scheme_code_point(input_[pointer_ + 1]); ++pointer_) {
                buffer_.push_back(to_ascii_lower(input_[pointer_ + 1]));
            }
        } else if (!state_override_) {
            // 2. Otherwise, without a state override, there is no scheme.
            state_ = ParserState::no_scheme;
            --pointer_;
        } else {
            // 3.
            return fail("a scheme must start with an ASCII letter");
        }
        return Flow::next;
    }

    // Scheme state: letters, digits, "+", "-" and "." up to ":".
    // https://url.spec.whatwg.org/#scheme-state
    Flow scheme_state() {
        const int cp = c();
        // 1.
        if (cp != kEof && is_scheme_code_point(static_cast<char>(cp))) {
            buffer_.push_back(to_ascii_lower(static_cast<char>(cp)));
            return Flow::next;
        }
        // 2.
        if (cp == ':') {
            if (state_override_) {
                // 2.1. A setter may not turn a special URL into a non-special one or back, give a
                // file URL credentials or a port, or take the host of a file URL away.
                const bool buffer_special = is_special_scheme(buffer_);
                if (special_ && !buffer_special) {
                    return Flow::stop;
                }
                if (!special_ && buffer_special) {
                    return Flow::stop;
                }
                if ((includes_credentials(url_) || url_.port) && buffer_ == "file") {
                    return Flow::stop;
                }
                if (url_.scheme == "file" && url_.host && url_.host->empty()) {
                    return Flow::stop;
                }
            }
            // 2.2.
            set_scheme(std::move(buffer_));
            // 2.3.
            if (state_override_) {
                if (url_.port && url_.port == default_port_for_scheme(url_.scheme)) {
                    url_.port.reset();
                }
                return Flow::stop;
            }
            // 2.4.
            buffer_.clear();
            if (url_.scheme == "file") {
                // 2.5.
                state_ = ParserState::file;
            } else if (special_ && base_ != nullptr && base_->scheme == url_.scheme) {
                // 2.6.
                state_ = ParserState::special_relative_or_authority;
            } else if (special_) {
                // 2.7.
                state_ = ParserState::special_authority_slashes;
            } else if (remaining_starts_with('/')) {
                // 2.8.
                state_ = ParserState::path_or_authority;
                ++pointer_;
            } else {
                // 2.9.
                url_.opaque_path = true;
                url_.path.assign(1, std::string{});
                state_ = ParserState::opaque_path;
            }
            return Flow::next;
        }
        if (!state_override_) {
            // 3. Not a scheme after all: start over, reading the input as a relative URL.
            buffer_.clear();
            state_ = ParserState::no_scheme;
            pointer_ = -1;
            return Flow::next;
        }
        // 4.
        return fail("a scheme holds a code point other than a letter, digit, \"+\", \"-\" or \".\"");
    }

    // No scheme state: the input is relative to the base.
    // https://url.spec.whatwg.org/#no-scheme-state
    Flow no_scheme_state() {
        // 1.
        if (base_ == nullptr || (base_->opaque_path && c() != '#')) {
            return fail("a relative URL without a base URL it can be resolved against");
        }
        if (base_->opaque_path && c() == '#') {
            // 2.
            set_scheme(base_->scheme);
            url_.opaque_path = true;
            url_.path = base_->path;
            url_.query = base_->query;
            url_.fragment.emplace();
            state_ = ParserState::fragment;
        } else if (base_->scheme != "file") {
            // 3.
            state_ = ParserState::relative;
            --pointer_;
        } else {
            // 4.
            state_ = ParserState::file;
            --pointer_;
        }
        return Flow::next;
    }

    // Special relative or authority state: "//" starts an authority, anything else is relative.
    // https://url.spec.whatwg.org/#special-relative-or-authority-state
    Flow special_relative_or_authority_state() {
        if (c() == '/' && remaining_starts_with('/')) {
            // 1.
            state_ = ParserState::special_authority_ignore_slashes;
            ++pointer_;
        } else {
            // 2.
            state_ = ParserState::relative;
            --pointer_;
        }
        return Flow::next;
    }

    // Path or authority state: after "scheme:/", a second "/" starts an authority.
    // https://url.spec.whatwg.org/#path-or-authority-state
    Flow path_or_authority_state() {
        if (c() == '/') {
            // 1.
            state_ = ParserState::authority;
        } else {
            // 2.
            state_ = ParserState::path;
            --pointer_;
        }
        return Flow::next;
    }

    // Relative state: take what the input leaves out from the base.
    // https://url.spec.whatwg.org/#relative-state
    Flow relative_state() {
        // 1-2.
        set_scheme(base_->scheme);
        // 3-4.
        if (is_slash()) {
            state_ = ParserState::relative_slash;
            return Flow::next;
        }
        // 5.1.
        url_.username = base_->username;
        url_.password = base_->password;
        url_.host = base_->host;
        url_.port = base_->port;
        url_.path = base_->path;
        url_.query = base_->query;
        if (c() == '?') {
            // 5.2.
            url_.query.emplace();
            state_ = ParserState::query;
        } else if (c() == '#') {
            // 5.3.
            url_.fragment.emplace();
            state_ = ParserState::fragment;
        } else if (c() != kEof) {
            // 5.4.
            url_.query.reset();
            shorten_path(url_);
            state_ = ParserState::path;
            --pointer_;
        }
        return Flow::next;
    }

    // Relative slash state: after one slash, a second starts an authority; otherwise the
    // authority is the base's.
    // https://url.spec.whatwg.org/#relative-slash-state
    Flow relative_slash_state() {
        if (special_ && (c() == '/' || c() == '\\')) {
            // 1.
            state_ = ParserState::special_authority_ignore_slashes;
        } else if (c() == '/') {
            // 2.
            state_ = ParserState::authority;
        } else {
            // 3.
            url_.username = base_->username;
            url_.password = base_->password;
            url_.host = base_->host;
            url_.port = base_->port;
            state_ = ParserState::path;
            --pointer_;
        }
        return Flow::next;
    }

    // Special authority slashes state: expect "//".
    // https://url.spec.whatwg.org/#special-authority-slashes-state
    Flow special_authority_slashes_state() {
        if (c() == '/' && remaining_starts_with('/')) {
            // 1.
            ++pointer_;
        } else {
            // 2.
            --pointer_;
        }
        state_ = ParserState::special_authority_ignore_slashes;
        return Flow::next;
    }

    // Special authority ignore slashes state: any number of "/" and "\" before the authority.
    // https://url.spec.whatwg.org/#special-authority-ignore-slashes-state
    Flow special_authority_ignore_slashes_state() {
        // 1. (2. is a validation error only.)
        if (c() != '/' && c() != '\\') {
            state_ = ParserState::authority;
            --pointer_;
        }
        return Flow::next;
    }

    // Authority state: collect up to the last "@" as credentials, then hand the rest to the host
    // state.
    // https://url.spec.whatwg.org/#authority-state
    Flow authority_state() {
        if (buffer_.empty() && !at_sign_seen_ && c() != '@' && !ends_host()) {
            // Without an "@" before the authority's end there are no credentials: what the state
            // would gather is all host, which the host state reads from here.
            const std::string_view rest = from_pointer();
            std::size_t end = 0;
            while (end < rest.size() && rest[end] != '@' && !ends_host(rest[end])) {
                ++end;
            }
            if (end == rest.size() || rest[end] != '@') {
                state_ = ParserState::host;
                --pointer_;
                return Flow::next;
            }
        }
        if (c() == '@') {
            // 1.2.
            if (at_sign_seen_) {
                buffer_.insert(0, "%40");
            }
            // 1.3.
            at_sign_seen_ = true;
            // 1.4.
            for (char code_point : buffer_) {
                if (code_point == ':' && !password_token_seen_) {
                    password_token_seen_ = true;
                    continue;
                }
                append_percent_encoded(code_point, PercentEncodeSet::userinfo,
                                       password_token_seen_ ? url_.password : url_.username);
            }
            // 1.5.
            buffer_.clear();
        } else if (ends_host()) {
            // 2.1.
            if (at_sign_seen_ && buffer_.empty()) {
                return fail("credentials without a host after them");
            }
            // 2.2.
            pointer_ -= static_cast<std::ptrdiff_t>(buffer_.size()) + 1;
            buffer_.clear();
            state_ = ParserState::host;
        } else {
            // 3. Append c, and the run of code points this step would take one at a time.
            buffer_ += take_run([this](char byte) { return byte == '@' || ends_host(byte); });
        }
        return Flow::next;
    }

    // Host state and hostname state: the host, up to a ":" outside brackets or the end of the
    // authority.
    // https://url.spec.whatwg.org/#host-state
    Flow host_state() {
        // 1.
        if (state_override_ && url_.scheme == "file") {
            --pointer_;
            state_ = ParserState::file_host;
            return Flow::next;
        }
        // 2.
        if (c() == ':' && !inside_brackets_) {
            // 2.1.
            if (buffer_.empty()) {
                return fail("a port without a host before it");
            }
            // 2.2.
            if (state_override_ == ParserState::hostname) {
                return fail("a host name may not carry a port");
            }
            // 2.3-2.5.
            auto host = parse_host_utf8(buffer_, !special_);
            if (!host) {
                return fail(host.error().text);
            }
            url_.host = std::move(*host);
            buffer_.clear();
            state_ = ParserState::port;
            return Flow::next;
        }
        // 3.
        if (ends_host()) {
            --pointer_;
            // 3.1.
            if (special_ && buffer_.empty()) {
                return fail("a special URL without a host");
            }
            // 3.2.
            if (state_override_ && buffer_.empty() && (includes_credentials(url_) || url_.port)) {
                return Flow::stop;
            }
            // 3.3-3.5.
            auto host = parse_host_utf8(buffer_, !special_);
            if (!host) {
                return fail(host.error().text);
            }
            url_.host = std::move(*host);
            buffer_.clear();
            state_ = ParserState::path_start;
            // 3.6.
            if (state_override_) {
                return Flow::stop;
            }
            return Flow::next;
        }
        // 4.1-4.2.
        if (c() == '[') {
            inside_brackets_ = true;
        } else if (c() == ']') {
            inside_brackets_ = false;
        }
        // 4.3. Append c, and the run of code points up to the next "[", "]", ":" or the end of the
        // host, which this step would take one at a time.
        buffer_.push_back(static_cast<char>(c()));
        ++pointer_;
        buffer_ += take_run(
            [this](char byte) { return byte == ':' || byte == '[' || byte == ']' || ends_host(byte); });
        return Flow::next;
    }

    // Port state: decimal digits up to the end of the authority.
    // https://url.spec.whatwg.org/#port-state
    Flow port_state() {
        // 1.
        if (c() != kEof && is_ascii_digit(static_cast<char>(c()))) {
            buffer_.push_back(static_cast<char>(c()));
            return Flow::next;
        }
        // 2.
        if (ends_host() || state_override_) {
            if (!buffer_.empty()) {
                // 2.1.1-2.1.2.
                std::uint32_t port = 0;
                for (char digit : buffer_) {
                    port = port * 10 + static_cast<std::uint32_t>(digit - '0');
                    if (port > 65535) {
                        return fail("a port above 65535");
                    }
                }
                // 2.1.3.
                const auto value = static_cast<std::uint16_t>(port);
                if (default_port_for_scheme(url_.scheme) == value) {
                    url_.port.reset();
                } else {
                    url_.port = value;
                }
                // 2.1.4-2.1.5.
                buffer_.clear();
                if (state_override_) {
                    return Flow::stop;
                }
            }
            // 2.2.
            if (state_override_) {
                return fail("a port must start with a digit");
            }
            // 2.3.
            state_ = ParserState::path_start;
            --pointer_;
            return Flow::next;
        }
        // 3.
        return fail("a port holds a code point that is not a digit");
    }

    // File state: after "file:", or a relative URL against a file base.
    // https://url.spec.whatwg.org/#file-state
    Flow file_state() {
        // 1-2.
        set_scheme("file");
        url_.host.emplace();
        // 3.
        if (c() == '/' || c() == '\\') {
            state_ = ParserState::file_slash;
            return Flow::next;
        }
        // 4.
        if (base_ != nullptr && base_->scheme == "file") {
            // 4.1.
            url_.host = base_->host;
            url_.path = base_->path;
            url_.query = base_->query;
            if (c() == '?') {
                // 4.2.
                url_.query.emplace();
                state_ = ParserState::query;
            } else if (c() == '#') {
                // 4.3.
                url_.fragment.emplace();
                state_ = ParserState::fragment;
            } else if (c() != kEof) {
                // 4.4.1.
                url_.query.reset();
                // 4.4.2-4.4.3.
                if (!starts_with_windows_drive_letter(from_pointer())) {
                    shorten_path(url_);
                } else {
                    // A drive letter starts a new path rather than one relative to the base.
                    url_.path.clear();
                }
                // 4.4.4.
                state_ = ParserState::path;
                --pointer_;
            }
            return Flow::next;
        }
        // 5.
        state_ = ParserState::path;
        --pointer_;
        return Flow::next;
    }

    // File slash state: after "file:/"; a second slash starts a host.
    // https://url.spec.whatwg.org/#file-slash-state
    Flow file_slash_state() {
        // 1.
        if (c() == '/' || c() == '\\') {
            state_ = ParserState::file_host;
            return Flow::next;
        }
        // 2.1.
        if (base_ != nullptr && base_->scheme == "file") {
            // 2.1.1.
            url_.host = base_->host;
            // A path from the root of the base keeps the base's drive letter.
            if (!starts_with_windows_drive_letter(from_pointer()) && !base_->path.empty() &&
                is_windows_drive_letter(base_->path[0], true)) {
                url_.path.push_back(base_->path[0]);
            }
        }
        // 2.2.
        state_ = ParserState::path;
        --pointer_;
        return Flow::next;
    }

    // File host state: the host of a file URL, where "localhost" means no host and a drive
    // letter means there was none at all.
    // https://url.spec.whatwg.org/#file-host-state
    Flow file_host_state() {
        // 1.
        if (c() == kEof || c() == '/' || c() == '\\' || c() == '?' || c() == '#') {
            --pointer_;
            // 1.1.
            if (!state_override_ && is_windows_drive_letter(buffer_)) {
                // The "host" is a drive letter: the buffer is kept and becomes the first path
                // segment in the path state.
                state_ = ParserState::path;
            } else if (buffer_.empty()) {
                // 1.2.
                url_.host.emplace();
                if (state_override_) {
                    return Flow::stop;
                }
                state_ = ParserState::path_start;
            } else {
                // 1.3.1-1.3.2.
                auto host = parse_host_utf8(buffer_, false);
                if (!host) {
                    return fail(host.error().text);
                }
                // 1.3.3.
                if (*host == "localhost") {
                    host->clear();
                }
                // 1.3.4-1.3.5.
                url_.host = std::move(*host);
                if (state_override_) {
                    return Flow::stop;
                }
                // 1.3.6.
                buffer_.clear();
                state_ = ParserState::path_start;
            }
            return Flow::next;
        }
        // 2.
        buffer_.push_back(static_cast<char>(c()));
        return Flow::next;
    }

    // Path start state: where the path begins, after the authority (or for a setter).
    // https://url.spec.whatwg.org/#path-start-state
    Flow path_start_state() {
        // 1.
        if (special_) {
            reserve_path();
            state_ = ParserState::path;
            if (c() != '/' && c() != '\\') {
                --pointer_;
            }
        } else if (!state_override_ && c() == '?') {
            // 2.
            url_.query.emplace();
            state_ = ParserState::query;
        } else if (!state_override_ && c() == '#') {
            // 3.
            url_.fragment.emplace();
            state_ = ParserState::fragment;
        } else if (c() != kEof) {
            // 4.
            state_ = ParserState::path;
            if (c() != '/') {
                --pointer_;
            }
        } else if (state_override_ && !url_.host) {
            // 5.
            url_.path.emplace_back();
        }
        return Flow::next;
    }

    // Path state: one segment at a time, resolving "." and ".." segments as they end.
    // Room for about as many segments as a path of the rest's length holds (one for every
    // sixteen bytes, up to 32), so the path seldom moves its segments as it grows.
    void reserve_path() {
        if (url_.path.empty() && pointer_ < size()) {
            url_.path.reserve(
                std::min<std::size_t>(1 + (input_.size() - static_cast<std::size_t>(pointer_)) / 16, 32));
        }
    }

    // Whether `byte` ends a path segment.
    bool ends_segment(char byte) const {
        return byte == '/' || (special_ && byte == '\\') ||
               (!state_override_ && (byte == '?' || byte == '#'));
    }

    // https://url.spec.whatwg.org/#path-state
    Flow path_state() {
        const bool at_end_of_segment = c() == kEof || ends_segment(static_cast<char>(c()));
        if (!at_end_of_segment) {
            // 2.2. Percent-encode c, and the run of code points up to the segment's end, which
            // this step would take one at a time, in one pass.
            take_encoded_run(
                PercentEncodeSet::path, [this](char byte) { return ends_segment(byte); }, buffer_);
            return Flow::next;
        }
        // 1.
        if (is_double_dot_segment(buffer_)) {
            // 1.2.
            shorten_path(url_);
            if (!is_slash()) {
                url_.path.emplace_back();
            }
        } else if (is_single_dot_segment(buffer_) && !is_slash()) {
            // 1.3.
            url_.path.emplace_back();
        } else if (!is_single_dot_segment(buffer_)) {
            // 1.4.
            if (url_.scheme == "file" && url_.path.empty() && is_windows_drive_letter(buffer_)) {
                buffer_[1] = ':';
            }
            url_.path.push_back(std::move(buffer_));
        }
        // 1.5.
        buffer_.clear();
        if (c() == '?') {
            // 1.6.
            url_.query.emplace();
            state_ = ParserState::query;
        } else if (c() == '#') {
            // 1.7.
            url_.fragment.emplace();
            state_ = ParserState::fragment;
        } else if (is_slash() && pointer_ + 1 < size() && !ends_segment(input_[pointer_ + 1])) {
            // The next segment starts after the slash: take its run in this step too.
            ++pointer_;
            take_encoded_run(
                PercentEncodeSet::path, [this](char byte) { return ends_segment(byte); }, buffer_);
        }
        return Flow::next;
    }

    // Opaque path state: everything up to "?" or "#" is the path, C0 controls and non-ASCII
    // percent-encoded. A space just before "?" or "#" is written as "%20", so that removing the
    // query or fragment later cannot leave a trailing space that a reparse would strip.
    // https://url.spec.whatwg.org/#cannot-be-a-base-url-path-state
    Flow opaque_path_state() {
        if (url_.path.empty()) {
            url_.path.emplace_back();
        }
        std::string& path = url_.path.back();
        if (c() == '?') {
            // 1.
            url_.query.emplace();
            state_ = ParserState::query;
        } else if (c() == '#') {
            // 2.
            url_.fragment.emplace();
            state_ = ParserState::fragment;
        } else if (c() == ' ') {
            // 3.
            if (remaining_starts_with('?') || remaining_starts_with('#')) {
                path += "%20";
            } else {
                path.push_back(' ');
            }
        } else if (c() != kEof) {
            // 4.2. Percent-encode c and the run up to the next "?", "#" or space in one pass.
            take_encoded_run(
                PercentEncodeSet::c0_control,
                [](char byte) { return byte == '?' || byte == '#' || byte == ' '; }, path);
        }
        return Flow::next;
    }

    // Query state: up to "#" (except for the search setter). The standard collects the query in
    // the buffer and percent-encodes it at the end; with UTF-8 output, encoding each code point
    // as it comes gives the same text without the copy.
    // https://url.spec.whatwg.org/#query-state
    Flow query_state() {
        // 1. The output encoding is always UTF-8.
        // 2.
        if ((!state_override_ && c() == '#') || c() == kEof) {
            // 2.4.
            if (c() == '#') {
                url_.fragment.emplace();
                state_ = ParserState::fragment;
            }
            return Flow::next;
        }
        // 3.2. Append c and the run up to "#" (percent-encoded here rather than in 2.2).
        if (!url_.query) {
            url_.query.emplace();
        }
        // At least the rest of the query, so that it grows once at most.
        const std::string_view rest = from_pointer();
        url_.query->reserve(url_.query->size() + std::min(rest.size(), rest.find('#')));
        take_encoded_run(
            special_ ? PercentEncodeSet::special_query : PercentEncodeSet::query,
            [this](char byte) { return !state_override_ && byte == '#'; }, *url_.query);
        return Flow::next;
    }

    // Fragment state: the rest of the input.
    // https://url.spec.whatwg.org/#fragment-state
    Flow fragment_state() {
        // 1. Percent-encode c and the rest of the input in one pass.
        if (c() != kEof) {
            if (!url_.fragment) {
                url_.fragment.emplace();
            }
            url_.fragment->reserve(url_.fragment->size() + from_pointer().size());
            take_encoded_run(
                PercentEncodeSet::fragment, [](char) { return false; }, *url_.fragment);
        }
        return Flow::next;
    }

    std::string_view input_;
    const Url* base_;
    Url& url_;
    std::optional<ParserState> state_override_;
    ParserState state_;
    // Whether url_'s scheme is special, kept in step with the scheme.
    bool special_;
    std::string buffer_;
    bool at_sign_seen_ = false;
    bool inside_brackets_ = false;
    bool password_token_seen_ = false;
    std::ptrdiff_t pointer_ = 0;
    std::string error_;
};

}  // namespace

Result<void> basic_url_parse(std::string_view input, const Url* base, Url& url,
                             std::optional<ParserState> state_override) {
    std::string storage;
    const std::string_view prepared = prepare_input(input, !state_override.has_value(), storage);
    return BasicUrlParser(prepared, base, url, state_override).run();
}

}  // namespace platform::url_detail
