// Reading a constructor string ("https://*.example.com:8080/path?query#hash") into
// the members of an init dictionary. The string is tokenized leniently and walked as a
// state machine; each member keeps its pattern text, to be parsed again on its own.
#include "platform/url/url_pattern_canonicalize.h"
#include "platform/url/url_pattern_component.h"
#include "platform/url/url_pattern_init.h"
#include "platform/url/url_pattern_tokenizer.h"
#include "platform/url/url_text.h"

namespace platform::url_pattern {

namespace {

// The parse moves forward through these states roughly in the order declared. init and authority
// only look ahead and then rewind. Only protocol through hash own a member of the result (see
// member()), and done marks that the end token was reached.
enum class State {
    init,
    protocol,
    authority,
    username,
    password,
    hostname,
    port,
    pathname,
    search,
    hash,
    done
};

// Walks the token list once, with rewinds. run() drives the loop and the group counter, step()
// picks transitions for the current state, and change_state() stores the text of the member being
// left. component_start_ and index_ are token indices, and the text is cut from input_ through
// each token's code point offset.
class ConstructorStringParser {
public:
    // The input is decoded to code points so that token offsets index input_ directly; decode_utf8
    // turns ill-formed bytes into U+FFFD.
    explicit ConstructorStringParser(std::string_view input) : input_(url_detail::decode_utf8(input)) {}

    Result<UrlPatternInit> run() {
        // In lenient mode the shown tokenizer reports malformed pieces as invalid_char tokens
        // instead of failing, and is_special_char() still accepts those tokens as delimiters.
        auto tokens = tokenize(input_, TokenizePolicy::lenient);
        if (!tokens)
            return tokens.error();
        tokens_ = std::move(*tokens);
        while (index_ < tokens_.size()) {
            // Reset on each pass. change_state() and rewind() set it to 0, so the token at the new
            // index_ is examined next under the new state instead of being stepped over.
            increment_ = 1;
            if (tokens_[index_].type == TokenType::end) {
                // Reaching the end still in init means no ":" ever ended a protocol, as in "/a/b"
                // or "#top".
                if (state_ == State::init) {
                    // No scheme: the string is a path, a query or a fragment.
                    rewind();
                    // After rewinding to token 0, a leading "#" or "?" is skipped with skip 1 so
                    // it stays out of the member text; "?q=1" gives search "q=1". Any other first
                    // token starts the pathname and is kept in it.
                    if (is_hash_prefix()) {
                        change_state(State::hash, 1);
                    } else if (is_search_prefix()) {
                        change_state(State::search, 1);
                    } else {
                        change_state(State::pathname, 0);
                    }
                    index_ += increment_;
                    continue;
                }
                if (state_ == State::authority) {
                    rewind_and_set(State::hostname);
                    index_ += increment_;
                    continue;
                }
                // Stores the member of the state being left, from component_start_ up to the end
                // token.
                change_state(State::done, 0);
                break;
            }
            // Inside a {...} group no token changes state, so a ":" or "/" there belongs to the
            // group. The closing token falls through to step(), where no delimiter check matches
            // its type.
            if (is_group_open()) {
                ++group_depth_;
                index_ += increment_;
                continue;
            }
            if (group_depth_ > 0) {
                if (is_group_close()) {
                    --group_depth_;
                } else {
                    index_ += increment_;
                    continue;
                }
            }
            if (auto r = step(); !r)
                return r.error();
            index_ += increment_;
        }
        // A pattern that names a host but no port gets an empty port. One with no host at all
        // leaves both unset.
        if (result_.hostname && !result_.port)
            result_.port = "";
        return std::move(result_);
    }

private:
    // Called for each token outside groups. A transition either moves forward with change_state(),
    // which saves the member just finished, or rewinds to component_start_ and rescans under a new
    // state.
    Result<void> step() {
        switch (state_) {
            case State::init:
                if (is_protocol_suffix())
                    rewind_and_set(State::protocol);
                break;
            case State::protocol:
                if (is_protocol_suffix()) {
                    if (auto r = compute_protocol_matches_special_scheme(); !r)
                        return r;
                    State next = State::pathname;
                    std::size_t skip = 1;
                    // A "//" after the protocol's ":" leads to authority with skip 3. A protocol
                    // that matched a special scheme without slashes, as in "https:example.com",
                    // also reads an authority, with skip 1. Anything else, as in "data:x", goes on
                    // to the pathname.
                    if (next_is_authority_slashes()) {
                        next = State::authority;
                        skip = 3;
                    } else if (protocol_matches_special_scheme_) {
                        next = State::authority;
                    }
                    change_state(next, skip);
                }
                break;
            case State::authority:
                // An "@" anywhere before the first "/", "?" or "#" means credentials are present,
                // so the authority is rescanned from its start as the username. Otherwise the
                // first such delimiter shows it was all host and port.
                if (is_identity_terminator()) {
                    rewind_and_set(State::username);
                } else if (is_pathname_start() || is_search_prefix() || is_hash_prefix()) {
                    rewind_and_set(State::hostname);
                }
                break;
            case State::username:
                // The first ":" ends the username. An "@" ends it when there is no password. skip
                // 1 keeps the delimiter out of both members.
                if (is_password_prefix()) {
                    change_state(State::password, 1);
                } else if (is_identity_terminator()) {
                    change_state(State::hostname, 1);
                }
                break;
            case State::password:
                if (is_identity_terminator())
                    change_state(State::hostname, 1);
                break;
            case State::hostname:
                // Brackets are counted so that the colons in "[::1]:8080" do not start the port;
                // only the ":" after "]", at depth 0, does. A "]" with no open bracket leaves the
                // depth at zero.
                if (is_special_char(index_, "[")) {
                    ++ipv6_bracket_depth_;
                } else if (is_special_char(index_, "]")) {
                    if (ipv6_bracket_depth_ > 0)
                        --ipv6_bracket_depth_;
                } else if (is_special_char(index_, ":") && ipv6_bracket_depth_ == 0) {
                    change_state(State::port, 1);
                } else if (is_pathname_start()) {
                    // With skip 0 the "/" is kept as the first character of the pathname, unlike
                    // the "?" and "#" prefixes, which skip 1 drops.
                    change_state(State::pathname, 0);
                } else if (is_search_prefix()) {
                    change_state(State::search, 1);
                } else if (is_hash_prefix()) {
                    change_state(State::hash, 1);
                }
                break;
            case State::port:
                if (is_pathname_start()) {
                    change_state(State::pathname, 0);
                } else if (is_search_prefix()) {
                    change_state(State::search, 1);
                } else if (is_hash_prefix()) {
                    change_state(State::hash, 1);
                }
                break;
            case State::pathname:
                if (is_search_prefix()) {
                    change_state(State::search, 1);
                } else if (is_hash_prefix()) {
                    change_state(State::hash, 1);
                }
                break;
            case State::search:
                if (is_hash_prefix())
                    change_state(State::hash, 1);
                break;
            case State::hash:
            case State::done:
                break;
        }
        return success();
    }

    // init, authority and done return nullptr, so change_state() stores nothing when leaving them.
    std::optional<std::string>* member(State state) {
        switch (state) {
            case State::protocol:
                return &result_.protocol;
            case State::username:
                return &result_.username;
            case State::password:
                return &result_.password;
            case State::hostname:
                return &result_.hostname;
            case State::port:
                return &result_.port;
            case State::pathname:
                return &result_.pathname;
            case State::search:
                return &result_.search;
            case State::hash:
                return &result_.hash;
            default:
                return nullptr;
        }
    }

    static bool in(State s, std::initializer_list<State> set) {
        for (State x : set) {
            if (x == s)
                return true;
        }
        return false;
    }

    // Order matters here: the member text must be cut before state_, index_ and component_start_
    // move.
    void change_state(State next, std::size_t skip) {
        if (auto* m = member(state_))
            *m = component_string();
        if (state_ != State::init && next != State::done) {
            // Members skipped over between two that are present get their empty forms.
            const auto s = state_;
            // For "data:x", moving from protocol to pathname with no host sets hostname to "", and
            // run() then also sets the port to "".
            if (in(s, {State::protocol, State::authority, State::username, State::password}) &&
                in(next, {State::port, State::pathname, State::search, State::hash}) && !result_.hostname) {
                result_.hostname = "";
            }
            if (in(s, {State::protocol, State::authority, State::username, State::password, State::hostname,
                       State::port}) &&
                in(next, {State::search, State::hash}) && !result_.pathname) {
                result_.pathname = protocol_matches_special_scheme_ ? "/" : "";
            }
            if (in(s, {State::protocol, State::authority, State::username, State::password, State::hostname,
                       State::port, State::pathname}) &&
                next == State::hash && !result_.search) {
                result_.search = "";
            }
        }
        state_ = next;
        // After the skip, component_start_ marks the first token of the new member. increment_ = 0
        // keeps run() from stepping past that token.
        index_ += skip;
        component_start_ = index_;
        increment_ = 0;
    }

    // Returns to the current member's first token so that the next pass reads it again under
    // whatever state the caller sets.
    void rewind() {
        index_ = component_start_;
        increment_ = 0;
    }
    void rewind_and_set(State state) {
        rewind();
        state_ = state;
    }

    // A look past the end, such as index_ + 1, index_ + 2 or a component_start_ beyond the list,
    // yields the last token, which the tokenizer always makes the end token.
    const Token& safe_token(std::size_t index) const {
        if (index < tokens_.size())
            return tokens_[index];
        return tokens_.back();
    }

    // A delimiter counts only when it is a character, escaped or invalid token with a matching
    // value. An escaped "\:" has value ":", so it matches too, while the same text inside a name,
    // regexp or modifier token does not.
    bool is_special_char(std::size_t index, std::string_view value) const {
        const Token& token = safe_token(index);
        if (token.value != value)
            return false;
        return token.type == TokenType::character || token.type == TokenType::escaped_char ||
               token.type == TokenType::invalid_char;
    }
    bool is_protocol_suffix() const { return is_special_char(index_, ":"); }
    bool next_is_authority_slashes() const {
        return is_special_char(index_ + 1, "/") && is_special_char(index_ + 2, "/");
    }
    bool is_identity_terminator() const { return is_special_char(index_, "@"); }
    bool is_password_prefix() const { return is_special_char(index_, ":"); }
    bool is_pathname_start() const { return is_special_char(index_, "/"); }
    bool is_hash_prefix() const { return is_special_char(index_, "#"); }
    bool is_group_open() const { return tokens_[index_].type == TokenType::open; }
    bool is_group_close() const { return tokens_[index_].type == TokenType::close; }
    // The tokenizer makes every bare "?" an other_modifier token, so the second check is what
    // finds most query starts. In "/a?b" the previous token is the character "a", so "?" begins
    // the search. In "/:id?" the "?" stays the modifier of the name "id".
    bool is_search_prefix() const {
        if (is_special_char(index_, "?"))
            return true;
        if (tokens_[index_].value != "?")
            return false;
        // A "?" modifier right after a group belongs to that group.
        if (index_ == 0)
            return true;
        const TokenType previous = safe_token(index_ - 1).type;
        return !(previous == TokenType::name || previous == TokenType::regexp ||
                 previous == TokenType::close || previous == TokenType::asterisk);
    }

    std::string component_string() const {
        // Token index fields are code point offsets, and the end token's offset is the input
        // length, so the last member runs to the end of the input. An empty range gives "".
        const std::size_t start = safe_token(component_start_).index;
        const std::size_t end = tokens_[index_].index;
        if (end <= start)
            return std::string();
        return url_detail::encode_utf8(std::u32string_view(input_).substr(start, end - start));
    }

    Result<void> compute_protocol_matches_special_scheme() {
        // The protocol text is compiled as a component of its own. A compile error aborts the
        // whole parse through step() and run().
        auto component = Component::compile(component_string(), canonicalize_protocol, default_options());
        if (!component)
            return component.error();
        protocol_matches_special_scheme_ = component->matches_special_scheme();
        return success();
    }

    std::u32string input_;
    std::vector<Token> tokens_;
    UrlPatternInit result_;
    // Token index of the first token of the member being read.
    std::size_t component_start_ = 0;
    std::size_t index_ = 0;
    // Either 1 or 0; run() adds it to index_ after each pass.
    std::size_t increment_ = 1;
    // Number of {...} groups open at index_.
    std::size_t group_depth_ = 0;
    // Number of "[" still open while in hostname state.
    std::size_t ipv6_bracket_depth_ = 0;
    // Set in protocol state and read when an absent pathname is filled in.
    bool protocol_matches_special_scheme_ = false;
    State state_ = State::init;
};

}  // namespace

// Each call builds a fresh parser, so no state carries over between inputs.
Result<UrlPatternInit> parse_constructor_string(std::string_view input) {
    return ConstructorStringParser(input).run();
}

}  // namespace platform::url_pattern
