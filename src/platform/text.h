#pragma once
// Text helpers where the framework's semantics differ from the standard library.
// Strings are raw bytes and compare byte for byte.
#include <cstdint>
#include <string>
#include <vector>

namespace platform::text {

// The 32-bit two's-complement pattern in uppercase hexadecimal, no leading zeros ("0" for 0).
std::string hex(int32_t value);
std::string hex(uint32_t value);
// Decimal form of an integer.
std::string str(int64_t value);
// Parses a leading number: decimal (with sign, fraction, exponent) or "&h" hexadecimal
// (taken as a 32-bit pattern, so "&hFFFFFFFF" is -1). Garbage gives 0.
double val(const std::string& text);
// Splits on a separator, keeping empty fields; "" gives one empty field, and an
// empty separator gives the whole text as one field.
std::vector<std::string> split(const std::string& text, const std::string& separator);
// 1-based substring of at most `length` bytes (length < 0: to the end; start < 1 counts as 1).
std::string mid(const std::string& text, int64_t start, int64_t length = -1);
std::string right(const std::string& text, int64_t count);
std::string left(const std::string& text, int64_t count);
std::string replaceAll(const std::string& text, const std::string& from, const std::string& to);
// Replaces only the first occurrence.
std::string replace(const std::string& text, const std::string& from, const std::string& to);
std::string reverse(const std::string& text);
// Codes below 256 give that one raw byte; larger codes their UTF-8 form.
std::string chr(uint32_t code);
// The platform's line ending.
const std::string& endOfLine();

}  // namespace platform::text
