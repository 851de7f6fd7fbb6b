/*
 * Builds the value of a Desktop Entry Exec key from an argument list. Each argument is scanned
 * once to decide whether it needs quotes, then copied with every percent sign doubled and, only
 * when quoted, the four characters special inside double quotes backslash-escaped. The line joins
 * the converted arguments with single blanks.
 */
#include "platform/gtk/desktop_entry.h"

namespace platform::gtk {

namespace {

// Characters that make an argument need quotes.
bool is_reserved(char c) {
    switch (c) {
        case ' ':
        case '\t':
        case '\n':
        case '"':
        case '\'':
        case '\\':
        case '>':
        case '<':
        case '~':
        case '|':
        case '&':
        case ';':
        case '$':
        case '*':
        case '?':
        case '#':
        case '(':
        case ')':
        case '`':
            return true;
        default:
            return false;
    }
}

// Characters escaped with a backslash inside double quotes.
bool is_escaped_in_quotes(char c) {
    return c == '"' || c == '`' || c == '$' || c == '\\';
}

}  // namespace

std::string desktop_exec_argument(std::string_view argument) {
    // An empty argument starts out quoted, so it stays a visible argument: {"app", "", "50%", "a
    // b"} gives app "" 50%% "a b".
    bool quote = argument.empty();
    for (char c : argument) {
        quote = quote || is_reserved(c);
    }
    std::string out;
    out.reserve(argument.size() + 2);
    if (quote) {
        out += '"';
    }
    for (char c : argument) {
        if (c == '%') {
            out += "%%";
        } else {
            // Outside quotes nothing needs escaping, because any character that would need it
            // already forces quotes.
            if (quote && is_escaped_in_quotes(c)) {
                out += '\\';
            }
            out += c;
        }
    }
    if (quote) {
        out += '"';
    }
    return out;
}

std::string desktop_exec_line(const std::vector<std::string>& arguments) {
    std::string line;
    for (const std::string& argument : arguments) {
        if (!line.empty()) {
            line += ' ';
        }
        line += desktop_exec_argument(argument);
    }
    return line;
}

}  // namespace platform::gtk
