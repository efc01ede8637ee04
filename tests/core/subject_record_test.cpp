// The subject record's layout, reset, text fields, modified mark and Windows-1252 texts.
#include "core/subject_record.h"
#include "core/text_encoding.h"
#include "support/process_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>

namespace {

const unsigned char* Bytes(const SubjectRecord& r) {
    return reinterpret_cast<const unsigned char*>(&r);
}

class SubjectRecordTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetProcessState({2024, 1, 1});
        std::memset(&CurrentSubjectRecord, 0xAB, sizeof CurrentSubjectRecord);  // not what a reset writes
    }
    void TearDown() override { SetModifiedNotifier(nullptr); }
};

TEST_F(SubjectRecordTest, ResetWritesANewSubject) {
    ResetSubjectRecord({2024, 3, 7});
    const SubjectRecord& r = CurrentSubjectRecord;
    const unsigned char* b = Bytes(r);
    EXPECT_EQ(std::memcmp(b, "KESTO2\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 20), 0);
    EXPECT_EQ(std::memcmp(b + 105, "03/07/2024\0", 11), 0);
    EXPECT_EQ(ReadTextField(r.TestDate), "03/07/2024");
    EXPECT_EQ(r.FirstEnabled, 1);
    EXPECT_EQ(r.SecondEnabled, 1);
    EXPECT_EQ(r.FormA, 1);
    for (int i = 400; i < 448; ++i) EXPECT_EQ(b[i], 'N') << i;
    // Everything else is zero: every other text, the classes, TestType and Scores.
    for (int i = 20; i < 105; ++i) EXPECT_EQ(b[i], 0) << i;
    for (int i = 116; i < 388; ++i) EXPECT_EQ(b[i], 0) << i;
    for (int i = 448; i < 592; ++i) EXPECT_EQ(b[i], 0) << i;
    // The integers land at their file offsets, little-endian.
    EXPECT_EQ(b[388], 1);
    EXPECT_EQ(b[392], 1);
    EXPECT_EQ(b[396], 1);
    EXPECT_EQ(b[397] | b[398] | b[399], 0);
}

TEST_F(SubjectRecordTest, ResetDateUsesTwoDigitMonthAndDayAndTheSeparator) {
    ResetSubjectRecord({2025, 12, 31}, '.');
    EXPECT_EQ(ReadTextField(CurrentSubjectRecord.TestDate), "12.31.2025");
    ResetSubjectRecord({999, 1, 2});
    EXPECT_EQ(ReadTextField(CurrentSubjectRecord.TestDate), "01/02/0999");
}

TEST_F(SubjectRecordTest, FullWidthTextHasNoNulAndReadsBackWhole) {
    ResetSubjectRecord({2024, 1, 1});
    const std::string name = "Abcdefghijklmnopqr";  // 18 characters: the whole field
    WriteTextField(CurrentSubjectRecord.LastName, name);
    EXPECT_EQ(std::memcmp(CurrentSubjectRecord.LastName, name.data(), 18), 0);
    EXPECT_EQ(Bytes(CurrentSubjectRecord)[38], 0) << "the first name after it is untouched";
    EXPECT_EQ(ReadTextField(CurrentSubjectRecord.LastName), name);
    // A longer text is cut at the width and never runs into the next field.
    WriteTextField(CurrentSubjectRecord.LastName, name + "XYZ");
    EXPECT_EQ(ReadTextField(CurrentSubjectRecord.LastName), name);
    EXPECT_EQ(ReadTextField(CurrentSubjectRecord.FirstName), "");
}

TEST_F(SubjectRecordTest, ShorterTextKeepsTheStaleBytesAfterItsNul) {
    char field[11];
    std::copy_n("0123456789X", 11, field);  // fills the field: no NUL
    WriteTextField(field, "abc");
    EXPECT_EQ(std::memcmp(field,
                          "abc\0"
                          "456789X",
                          11),
              0);
    EXPECT_EQ(ReadTextField(field), "abc");
    WriteTextField(field, "");
    EXPECT_EQ(field[0], '\0');
    EXPECT_EQ(field[1], 'b');
    EXPECT_EQ(ReadTextField(field), "");
    // Reading stops at the first NUL even with text after it.
    const char stale[5] = {'h', 'i', '\0', 'z', 'z'};
    EXPECT_EQ(ReadTextField(stale), "hi");
}

TEST_F(SubjectRecordTest, MarkModifiedNotifiesOnceUntilCleared) {
    int calls = 0;
    SetModifiedNotifier([&] { ++calls; });
    MarkModified();
    MarkModified();
    MarkModified();
    EXPECT_TRUE(Modified);
    EXPECT_EQ(calls, 1);
    Modified = false;  // as a save or load clears it
    MarkModified();
    EXPECT_EQ(calls, 2);
    SetModifiedNotifier(nullptr);
    Modified = false;
    MarkModified();  // no notifier: only the flag
    EXPECT_TRUE(Modified);
}

TEST_F(SubjectRecordTest, DisplayName) {
    ResetSubjectRecord({2024, 1, 1});
    WriteTextField(CurrentSubjectRecord.LastName, "Example");
    WriteTextField(CurrentSubjectRecord.FirstName, "Ada");
    WriteTextField(CurrentSubjectRecord.MiddleInitial, "Q");
    EXPECT_EQ(SubjectDisplayName(CurrentSubjectRecord), "Example, Ada Q");
    WriteTextField(CurrentSubjectRecord.LastName, "");
    EXPECT_EQ(SubjectDisplayName(CurrentSubjectRecord), "Ada Q");
}

TEST(TextEncoding, EveryByteValueSurvivesUtf8AndBack) {
    for (int v = 0; v < 256; ++v) {
        const std::string byte(1, static_cast<char>(v));
        const std::string utf8 = Utf8FromWindows1252(byte);
        const EncodeResult back = Windows1252FromUtf8(utf8);
        ASSERT_TRUE(back.Ok) << v;
        EXPECT_EQ(back.Bytes, byte) << v;
    }
    std::string all;
    for (int v = 0; v < 256; ++v) all += static_cast<char>(v);
    EXPECT_EQ(Windows1252FromUtf8(Utf8FromWindows1252(all)).Bytes, all);
}

TEST(TextEncoding, KnownCharacters) {
    EXPECT_EQ(Utf8FromWindows1252("\x80"), "\u20AC");
    EXPECT_EQ(Utf8FromWindows1252("\x9F"), "\u0178");
    EXPECT_EQ(Utf8FromWindows1252("Caf\xE9"), "Caf\u00E9");
    EXPECT_EQ(Utf8FromWindows1252("\x93quoted\x94"), "\u201Cquoted\u201D");
    // The five unassigned bytes stand for the C1 characters of the same number.
    for (unsigned char b : std::initializer_list<unsigned char>{0x81, 0x8D, 0x8F, 0x90, 0x9D})
        EXPECT_EQ(CharacterOfWindows1252(b), char32_t(b));
    EXPECT_EQ(Windows1252FromUtf8("\u2122 \u0160").Bytes, "\x99 \x8A");
}

TEST(TextEncoding, ReportsTheFirstCharacterItCannotHold) {
    struct Case {
        const char* Utf8;
        char32_t Unencodable;
    };
    const Case cases[] = {
        {"ok \u0141\u00F3d\u017A", 0x0141},  // Polish L with stroke: not in Windows-1252
        {"\u20AC \u4E2D", 0x4E2D},
        {"\U0001F600", 0x1F600},
        {"\u0080", 0x0080},  // a C1 character that does have a byte (0x80 is the euro sign)
        {"\u0100", 0x0100},
        {"bad \xC3", 0xFFFD},      // cut-off sequence
        {"\xC0\xAF", 0xFFFD},      // overlong
        {"\xED\xA0\x80", 0xFFFD},  // surrogate
    };
    for (const Case& c : cases) {
        const EncodeResult r = Windows1252FromUtf8(c.Utf8);
        EXPECT_FALSE(r.Ok) << c.Utf8;
        EXPECT_EQ(r.Unencodable, c.Unencodable) << c.Utf8;
    }
    EXPECT_FALSE(Windows1252Byte(0x20AD).has_value());
    EXPECT_EQ(Windows1252Byte(0x20AC), 0x80);
    EXPECT_EQ(Windows1252Byte(0xFF), 0xFF);
}

}  // namespace
