/*
 * Converts between numbers and text, and cuts, searches and rebuilds strings by byte position. The
 * functions share no mutable state and can be called in any order. Results come back as new
 * values, apart from endOfLine(), which hands out a reference to one static string. Out-of-range
 * positions, empty search strings and text that is not a number get a defined result in place of
 * an exception.
 */
#include "platform/text.h"

#include <algorithm>
#include <charconv>
#include <cstddef>

namespace platform::text {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

// The cast picks the unsigned overload, which does the work; -1 becomes 0xFFFFFFFF and gives
// "FFFFFFFF".
std::string hex(int32_t value) { return hex(static_cast<uint32_t>(value)); }

std::string hex(uint32_t value) {
    static const char digits[] = "0123456789ABCDEF";
    char buffer[8];
    int n = 0;
    // Digits come out lowest first, so the buffer is read backwards afterwards: 419 stores 3, A, 1
    // and yields "1A3". Testing at the end of the loop gives 0 its single digit.
    do {
        buffer[n++] = digits[value & 0xF];
        value >>= 4;
    } while (value != 0);
    std::string out;
    out.reserve(static_cast<size_t>(n));
    while (n > 0) out.push_back(buffer[--n]);
    return out;
}

std::string str(int64_t value) { return std::to_string(value); }

double val(const std::string& text) {
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n && (text[i] == ' ' || text[i] == '\t')) ++i;
    if (i + 1 < n && text[i] == '&' && (text[i + 1] == 'h' || text[i + 1] == 'H')) {
        uint32_t pattern = 0;
        // Digits beyond eight push the oldest bits out, so the low 32 bits remain; "&h" with no
        // digits gives 0.
        for (i += 2; i < n && hexDigit(text[i]) >= 0; ++i)
            pattern = (pattern << 4) | static_cast<uint32_t>(hexDigit(text[i]));
        return static_cast<double>(static_cast<int32_t>(pattern));
    }
    // Take the longest prefix of the form [sign] digits [. digits] [e [sign] digits].
    bool negative = false;
    // The sign is kept out of the range given to from_chars, which rejects a leading plus.
    if (i < n && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    const std::size_t numberStart = i;
    std::size_t mantissaDigits = 0;
    while (i < n && isDigit(text[i])) ++i, ++mantissaDigits;
    if (i < n && text[i] == '.') {
        ++i;
        while (i < n && isDigit(text[i])) ++i, ++mantissaDigits;
    }
    if (mantissaDigits == 0) return 0.0;
    // An exponent counts when at least one digit follows it, so "2e" and "2e+" both parse as 2.
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < n && (text[j] == '+' || text[j] == '-')) ++j;
        if (j < n && isDigit(text[j])) {
            i = j;
            while (i < n && isDigit(text[i])) ++i;
        }
    }
    double value = 0.0;
    // from_chars ignores the locale (the decimal point is always '.').
    const auto result = std::from_chars(text.data() + numberStart, text.data() + i, value);
    if (result.ec != std::errc() && result.ec != std::errc::result_out_of_range) return 0.0;
    return negative ? -value : value;
}

std::vector<std::string> split(const std::string& text, const std::string& separator) {
    std::vector<std::string> fields;
    // find() would match an empty separator at the same place again and again, and the loop would
    // not end.
    if (separator.empty()) {
        fields.push_back(text);
        return fields;
    }
    std::size_t from = 0;
    for (;;) {
        const std::size_t at = text.find(separator, from);
        if (at == std::string::npos) {
            fields.push_back(text.substr(from));
            return fields;
        }
        fields.push_back(text.substr(from, at - from));
        // After a trailing separator, from equals the text size, which substr() accepts: "a,"
        // split on "," gives "a" and "".
        from = at + separator.size();
    }
}

std::string mid(const std::string& text, int64_t start, int64_t length) {
    const int64_t size = static_cast<int64_t>(text.size());
    if (start < 1) start = 1;
    if (start > size || length == 0) return {};
    const int64_t from = start - 1;
    // Comparing with size - from avoids the overflow that from + length could cause. With "hello",
    // start 2 and length 3, from is 1, four bytes remain and the result is "ell".
    const int64_t count = (length < 0 || length > size - from) ? size - from : length;
    return text.substr(static_cast<size_t>(from), static_cast<size_t>(count));
}

std::string right(const std::string& text, int64_t count) {
    if (count <= 0) return {};
    if (count >= static_cast<int64_t>(text.size())) return text;
    return text.substr(text.size() - static_cast<size_t>(count));
}

std::string left(const std::string& text, int64_t count) {
    if (count <= 0) return {};
    if (count >= static_cast<int64_t>(text.size())) return text;
    return text.substr(0, static_cast<size_t>(count));
}

std::string replaceAll(const std::string& text, const std::string& from, const std::string& to) {
    if (from.empty()) return text;
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    for (;;) {
        const std::size_t at = text.find(from, pos);
        if (at == std::string::npos) break;
        out.append(text, pos, at - pos);
        out.append(to);
        // The search resumes after the match in the source, so inserted text is not searched
        // again: replacing "a" by "aa" in "aba" gives "aabaa".
        pos = at + from.size();
    }
    out.append(text, pos, std::string::npos);
    return out;
}

std::string replace(const std::string& text, const std::string& from, const std::string& to) {
    if (from.empty()) return text;
    const std::size_t at = text.find(from);
    if (at == std::string::npos) return text;
    std::string out = text;
    out.replace(at, from.size(), to);
    return out;
}

std::string reverse(const std::string& text) { return std::string(text.rbegin(), text.rend()); }

std::string chr(uint32_t code) {
    if (code < 0x100) return std::string(1, static_cast<char>(code));
    std::string out;
    if (code < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (code >> 6)));
    } else if (code < 0x10000) {
        // Three-byte form: 0x20AC becomes E2 82 AC, the last byte being added after the branches.
        out.push_back(static_cast<char>(0xE0 | (code >> 12)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    } else {
        if (code > 0x10FFFF) code = 0xFFFD;
        // True here just for a code replaced on the line above; U+FFFD takes three bytes, so it
        // cannot go through the four-byte steps below.
        if (code == 0xFFFD) return "\xEF\xBF\xBD";
        out.push_back(static_cast<char>(0xF0 | (code >> 18)));
        out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    }
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    return out;
}

const std::string& endOfLine() {
#ifdef _WIN32
    static const std::string eol = "\r\n";
#else
    static const std::string eol = "\n";
#endif
    return eol;
}

}  // namespace platform::text
