// Reading the web-platform-tests JSON data files the way a browser reads their strings.
#pragma once

#include <string>

namespace wpt {

// The JSON text of a web-platform-tests data file with each escaped lone UTF-16 surrogate
// written as U+FFFD: the data holds some, which the APIs under test receive as U+FFFD (their
// arguments are scalar-value strings), and JSON parsers reject them.
inline std::string replace_lone_surrogates(const std::string& text) {
    auto hex4 = [&](std::size_t at, unsigned& value) {
        if (at + 4 > text.size())
            return false;
        value = 0;
        for (std::size_t i = at; i < at + 4; ++i) {
            const char c = text[i];
            value <<= 4;
            if (c >= '0' && c <= '9') {
                value |= static_cast<unsigned>(c - '0');
            } else if (c >= 'a' && c <= 'f') {
                value |= static_cast<unsigned>(c - 'a' + 10);
            } else if (c >= 'A' && c <= 'F') {
                value |= static_cast<unsigned>(c - 'A' + 10);
            } else {
                return false;
            }
        }
        return true;
    };
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 >= text.size()) {
            out.push_back(text[i]);
            continue;
        }
        unsigned unit = 0;
        if (text[i + 1] == 'u' && hex4(i + 2, unit) && unit >= 0xD800 && unit <= 0xDFFF) {
            unsigned trail = 0;
            const bool paired = unit <= 0xDBFF && i + 7 < text.size() && text[i + 6] == '\\' &&
                                text[i + 7] == 'u' && hex4(i + 8, trail) && trail >= 0xDC00 &&
                                trail <= 0xDFFF;
            if (paired) {
                out.append(text, i, 12);
                i += 11;
            } else {
                out += "\\uFFFD";
                i += 5;
            }
            continue;
        }
        out.push_back(text[i]);
        out.push_back(text[i + 1]);
        ++i;
    }
    return out;
}

}  // namespace wpt
