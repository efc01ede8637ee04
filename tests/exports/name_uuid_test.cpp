// SHA-1 and name-based uuids against values computed independently (FIPS 180 vectors, Python's uuid5).
#include "exports/name_uuid.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// Checks the digest and uuid functions against fixed text. Hex writes a digest as lower-case hex
// so it compares directly with the published strings, while the uuid functions already return text
// and are compared as they are.
std::string Hex(const Sha1Digest& digest) {
    std::string text;
    for (const std::uint8_t b : digest) {
        // Two hex digits and the terminating null. The 02 keeps a leading zero: byte 0x0a gives
        // "0a", not "a".
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02x", b);
        text += hex;
    }
    return text;
}

TEST(NameUuidTest, Sha1MatchesKnownDigestsAcrossBlockBoundaries) {
    // SHA-1 pads with one marker byte and an eight-byte length, so 55 + 1 + 8 = 64 fills one block
    // exactly, and 64 bytes of input push the padding into a second.
    const struct {
        std::string Input;
        const char* Digest;
    } cases[] = {
        {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {std::string(55, 'a'), "c1c8bbdc22796e28c0e15163d20899b65621d65a"},  // padding fits the block
        {std::string(64, 'a'), "0098ba824b5c16427bd7a1122a5a442a25ec644d"},  // padding needs a new block
        {std::string(1000, 'a'), "291e9a6c66994949b57ba5e650361e98fc36b1ba"},
    };
    // A failure prints the length, which tells the cases apart better than a thousand letters
    // would.
    for (const auto& c : cases) EXPECT_EQ(Hex(Sha1(c.Input)), c.Digest) << c.Input.size() << " bytes";
}

TEST(NameUuidTest, Version5UuidsMatchPython) {
    // uuid.NAMESPACE_DNS and the exports' own namespace.
    const Uuid dns = {0x6b, 0xa7, 0xb8, 0x10, 0x9d, 0xad, 0x11, 0xd1,
                      0x80, 0xb4, 0x00, 0xc0, 0x4f, 0xd4, 0x30, 0xc8};
    const Uuid ours = {0x77, 0xd9, 0x82, 0x78, 0xd5, 0xa5, 0x47, 0x48,
                       0xb5, 0x23, 0x93, 0x67, 0xee, 0x56, 0xb0, 0x7d};
    // The third group's leading 5 is the uuid's version.
    EXPECT_EQ(NameBasedUuid(dns, "python.org"), "886313e1-3b8a-5372-9b90-0c9aee199e5d");
    EXPECT_EQ(NameBasedUuid(ours, "Questionnaire x"), "70dcc6f5-6cd0-5324-8dc6-42ab96d45881");
    EXPECT_NE(NameBasedUuid(ours, "Questionnaire y"), NameBasedUuid(ours, "Questionnaire x"));
    EXPECT_EQ(UuidUrn("886313e1-3b8a-5372-9b90-0c9aee199e5d"),
              "urn:uuid:886313e1-3b8a-5372-9b90-0c9aee199e5d");
}

}  // namespace
