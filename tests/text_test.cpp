/*
 * Pins down the string helpers of platform::text, from number formatting and parsing to splitting,
 * substrings, replacing and character codes, by comparing literal inputs with literal results.
 */
#include "platform/text.h"

#include <gtest/gtest.h>

namespace {

namespace text = platform::text;

TEST(Text, HexIsTheUppercaseThirtyTwoBitPatternWithoutLeadingZeros) {
    EXPECT_EQ(text::hex(int32_t{0}), "0");
    EXPECT_EQ(text::hex(int32_t{255}), "FF");
    EXPECT_EQ(text::hex(int32_t{0x40440000}), "40440000");
    EXPECT_EQ(text::hex(int32_t{-1}), "FFFFFFFF");
    EXPECT_EQ(text::hex(INT32_MIN), "80000000");
    EXPECT_EQ(text::hex(uint32_t{0xABCDEF}), "ABCDEF");
    EXPECT_EQ(text::str(-42), "-42");
}

TEST(Text, ValParsesDecimalAndHexPrefixes) {
    struct Case {
        const char* input;
        double expected;
    };
    // Parsing stops at the first character that does not fit: "2e" gives 2 because its exponent
    // has no digits, and "1,5" gives 1. Hex is read as a signed 32-bit pattern, so &hFFFFFFFF is
    // -1, and the nine-digit &h1FFFFFFFF must give -1 too.
    const Case cases[] = {
        {"42", 42},       {"  -7abc", -7},      {"+3.5", 3.5},         {"1e3", 1000},   {"2e", 2},
        {".25", 0.25},    {"1,5", 1},           {"abc", 0},            {"", 0},         {"-", 0},
        {"&hFF", 255},    {"&h7fffffff", 2147483647.0}, {"&hFFFFFFFF", -1}, {"&H80000000", -2147483648.0},
        {"&h", 0},        {"&hzz", 0},          {"&h1FFFFFFFF", -1},
    };
    for (const Case& c : cases) EXPECT_EQ(text::val(c.input), c.expected) << c.input;
}

TEST(Text, SplitKeepsEmptyFields) {
    using Fields = std::vector<std::string>;
    // Empty text still yields one empty field, never an empty list.
    EXPECT_EQ(text::split("", ":"), Fields{""});
    EXPECT_EQ(text::split("a", ":"), Fields{"a"});
    EXPECT_EQ(text::split("mod2:geometry:0:part:3:ind", ":"),
              (Fields{"mod2", "geometry", "0", "part", "3", "ind"}));
    EXPECT_EQ(text::split("\\a\\\\b\\", "\\"), (Fields{"", "a", "", "b", ""}));
    EXPECT_EQ(text::split("a--b", "--"), (Fields{"a", "b"}));
    EXPECT_EQ(text::split("ab", ""), Fields{"ab"});
}

TEST(Text, SubstringsAreOneBasedAndClipped) {
    struct Case {
        int64_t start, length;
        const char* expected;
    };
    // A length of -1 means up to the end. Start 0 acts as start 1 with the length kept whole,
    // hence "ab" and not "a".
    const Case cases[] = {{1, 2, "ab"}, {2, -1, "bcde"}, {4, 10, "de"}, {6, 1, ""}, {0, 2, "ab"}, {3, 0, ""}};
    for (const Case& c : cases) EXPECT_EQ(text::mid("abcde", c.start, c.length), c.expected) << c.start;
    EXPECT_EQ(text::left("abcde", 2), "ab");
    EXPECT_EQ(text::left("abcde", 9), "abcde");
    EXPECT_EQ(text::left("abcde", -1), "");
    EXPECT_EQ(text::right("abcde", 2), "de");
    EXPECT_EQ(text::right("abcde", 9), "abcde");
    EXPECT_EQ(text::right("abcde", 0), "");
}

TEST(Text, ReplaceReverseAndChr) {
    EXPECT_EQ(text::replaceAll("a><b><c", "><", ">\n<"), "a>\n<b>\n<c");
    // Replaced text is not searched again: the first two letters become "a", the third stays,
    // giving "aa".
    EXPECT_EQ(text::replaceAll("aaa", "aa", "a"), "aa");
    EXPECT_EQ(text::replaceAll("abc", "", "x"), "abc");
    EXPECT_EQ(text::replace("a.b.c", ".", "-"), "a-b.c");
    EXPECT_EQ(text::replace("abc", "z", "-"), "abc");
    EXPECT_EQ(text::reverse("mtib"), "bitm");
    EXPECT_EQ(text::reverse(""), "");
    // The explicit length 3 keeps the bytes from the embedded NUL on, where a plain C string would
    // end.
    EXPECT_EQ(text::reverse(std::string("a\0\xFF", 3)), std::string("\xFF\0a", 3));
    EXPECT_EQ(text::chr(65), "A");
    EXPECT_EQ(text::chr(0), std::string(1, '\0'));
    EXPECT_EQ(text::chr(0xFF), "\xFF");  // one raw byte, as a class-code character
    // A code too big for one byte comes out as UTF-8, here three bytes, while 0xFF above stays a
    // single byte.
    EXPECT_EQ(text::chr(0x20AC), "\xE2\x82\xAC");
    EXPECT_EQ(text::endOfLine(), "\n");
}

}  // namespace
