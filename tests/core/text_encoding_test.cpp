// The one check for well-formed UTF-8 that the CLI's JSON and messages, the exports and the encoder share.
#include "core/text_encoding.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(WellFormedUtf8, SequenceLengthsAtTheEdgesOfEachForm) {
    struct Case {
        std::string Bytes;
        std::size_t Length;  // of the sequence at byte 0
    };
    const std::vector<Case> cases = {
        {"A", 1},
        {std::string(1, '\0'), 1},
        {"\x7F", 1},
        {"\xC2\x80", 2},          // U+0080, the smallest two-byte value
        {"\xDF\xBF", 2},          // U+07FF
        {"\xE0\xA0\x80", 3},      // U+0800
        {"\xED\x9F\xBF", 3},      // U+D7FF, just below the surrogates
        {"\xEE\x80\x80", 3},      // U+E000, just above them
        {"\xEF\xBF\xBD", 3},      // U+FFFD
        {"\xF0\x90\x80\x80", 4},  // U+10000
        {"\xF4\x8F\xBF\xBF", 4},  // U+10FFFF, the last
        {"\x80", 0},              // a continuation byte alone
        {"\xBF", 0},
        {"\xC0\x80", 0},  // overlong forms
        {"\xC1\xBF", 0},
        {"\xE0\x9F\xBF", 0},
        {"\xF0\x8F\xBF\xBF", 0},
        {"\xED\xA0\x80", 0},  // surrogates
        {"\xED\xBF\xBF", 0},
        {"\xF4\x90\x80\x80", 0},  // above U+10FFFF
        {"\xF5\x80\x80\x80", 0},
        {"\xFF", 0},
        {"\xC3", 0},  // cut short
        {"\xE2\x82", 0},
        {"\xF0\x9F\x98", 0},
        {"\xC3(", 0},  // a continuation byte missing
        {"\xE2\x28\xAC", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(Utf8SequenceLength(c.Bytes, 0), c.Length) << c.Bytes;
    // Looked at from the byte given, within the text given.
    EXPECT_EQ(Utf8SequenceLength("ab\xE2\x82\xAC", 2), 3u);
    EXPECT_EQ(Utf8SequenceLength(std::string_view("\xE2\x82\xAC", 2), 0), 0u);
}

TEST(WellFormedUtf8, EachStrayByteBecomesOneReplacementCharacter) {
    const std::string r = "\xEF\xBF\xBD";
    EXPECT_EQ(ValidUtf8(""), "");
    EXPECT_EQ(ValidUtf8("caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"),
              "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80");
    EXPECT_EQ(ValidUtf8("out\xff.png"), "out" + r + ".png");
    EXPECT_EQ(ValidUtf8("\xE2\x82"), r + r);               // a cut-off sequence: each of its bytes
    EXPECT_EQ(ValidUtf8("\xC3\xC3\xA9"), r + "\xC3\xA9");  // the next lead byte starts afresh
    EXPECT_EQ(ValidUtf8("\xED\xA0\x80"), r + r + r);
    EXPECT_EQ(ValidUtf8(std::string("a\0b", 3)), std::string("a\0b", 3));
}

// Labels drawn on a canvas: every character the code page holds, "?" for the rest and for each stray byte.
TEST(PrintableText, KeepsWhatTheCodePageHoldsAndMarksTheRest) {
    struct Case {
        const char* Utf8;
        const char* Bytes;
    };
    const Case cases[] = {
        {"", ""},
        {"M\xC3\xBCller \xE2\x82\xAC"
         "5",
         "M\xFCller \x80"
         "5"},
        {"\xC3\xAF\xC2\xBB\xC2\xBF"
         "1",
         "\xEF\xBB\xBF"
         "1"},  // the mark's bytes as characters
        {"\xE6\x97\xA5 1", "? 1"},
        {"\xEF\xBB\xBF"
         "12/03/2024",
         "12/03/2024"},  // a byte order mark in front is dropped
        {"a\xEF\xBB\xBF\xE6\x97\xA5", "a??"},
        {"x\xFF\xE2\x82y", "x???y"},
        {"\xED\xA0\x80", "???"},
    };
    for (const Case& c : cases) EXPECT_EQ(PrintableText(c.Utf8), c.Bytes) << c.Utf8;
}

}  // namespace
