// File paths in the index: escaping of bytes that are not UTF-8 and of "%", decoding, old rows, display.
#include "index/index_file_path.h"

#include "files/file_system.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

struct EscapeCase {
    std::string Path;  // bytes as the file system names the file
    std::string Text;  // what "FilePath" holds
};

const std::vector<EscapeCase> EscapeCases = {
    {"/data/a.KSQ", "/data/a.KSQ"},
    {"/data/\xC3\x84ij\xC3\xA4l\xC3\xA4.KSQ", "/data/\xC3\x84ij\xC3\xA4l\xC3\xA4.KSQ"},      // UTF-8 stays
    {"/data/\xF0\x9F\x98\x80 \xE2\x82\xAC.KSQ", "/data/\xF0\x9F\x98\x80 \xE2\x82\xAC.KSQ"},  // 4 and 3 bytes
    {"/data/100%.KSQ", "/data/100%25.KSQ"},
    {"/data/%25.KSQ", "/data/%2525.KSQ"},
    {"/data/caf\xE9.KSQ", "/data/caf%E9.KSQ"},  // Windows-1252 "é"
    {"/data/\xFF\xFE.KSQ", "/data/%FF%FE.KSQ"},
    {"/data/\xC3.KSQ", "/data/%C3.KSQ"},                       // a sequence cut short
    {"/data/x\xC3", "/data/x%C3"},                             // cut short by the end
    {"/data/\xC0\xAF.KSQ", "/data/%C0%AF.KSQ"},                // overlong "/"
    {"/data/\xE0\x80\xAF.KSQ", "/data/%E0%80%AF.KSQ"},         // overlong, 3 bytes
    {"/data/\xED\xA0\x80.KSQ", "/data/%ED%A0%80.KSQ"},         // a surrogate
    {"/data/\xF4\x90\x80\x80.KSQ", "/data/%F4%90%80%80.KSQ"},  // above U+10FFFF
    {"/data/\x80\xBF.KSQ", "/data/%80%BF.KSQ"},                // continuation bytes alone
    {std::string("/data/a\0b", 9), "/data/a%00b"},             // PostgreSQL's text refuses NUL
};

TEST(IndexFilePathTest, EscapesExactlyTheBytesThatAreNotUtf8AndThePercentSign) {
    for (const EscapeCase& c : EscapeCases) {
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(IndexTextOfPath(c.Path), c.Text);
        EXPECT_EQ(PathOfIndexText(c.Text), c.Path);
    }
}

TEST(IndexFilePathTest, EveryByteStringComesBackAsItWas) {
    std::vector<std::string> paths;
    paths.reserve(256);
    for (int byte = 0; byte < 256; ++byte) paths.push_back("/d/" + std::string(1, char(byte)) + ".KSQ");
    std::mt19937 random(20240501);
    for (int n = 0; n < 5000; ++n) {
        std::string path = "/";
        const int length = int(random() % 12);
        for (int i = 0; i < length; ++i) {
            // Mostly the bytes that matter: "%", hex digits, UTF-8 leads and continuations.
            static const std::string interesting = "%25AFaf\xC3\xA4\xE2\x82\xAC\xF0\x9F\x80\xED\xA0\xFF/.";
            path += random() % 3 ? interesting[random() % interesting.size()] : char(random() % 256);
        }
        paths.push_back(path);
    }
    for (const std::string& path : paths) {
        const std::string text = IndexTextOfPath(path);
        ASSERT_EQ(PathOfIndexText(text), path) << text;
        ASSERT_EQ(PathForDisplay(text), text) << "the stored text is valid UTF-8";
        ASSERT_EQ(text.find('\0'), std::string::npos);
    }
}

TEST(IndexFilePathTest, RowsWrittenBeforeEscapingAreReadAsTheyStand) {
    // Texts the escaping cannot produce: "%" without two hex digits, lower-case hex, the hex of a byte
    // that needs no escaping, or of bytes that together are valid UTF-8.
    for (const std::string text : {"/data/100%.KSQ", "/data/50% off/x.KSQ", "/data/a%41.KSQ", "/data/%e9.KSQ",
                                   "/data/%C3%A4.KSQ", "/data/end%", "/data/end%4"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(PathOfIndexText(text), text);
    }
    // The one case read differently from before: an old row whose name literally held "%25" or the
    // escape of a lone byte, which the escaping would have produced for another name.
    EXPECT_EQ(PathOfIndexText("/data/%25.KSQ"), "/data/%.KSQ");
}

TEST(IndexFilePathTest, DisplayShowsAReplacementCharacterForEachByteThatIsNotUtf8) {
    EXPECT_EQ(PathForDisplay("/data/caf\xE9 \xC3\xA4.KSQ"), "/data/caf\xEF\xBF\xBD \xC3\xA4.KSQ");
    EXPECT_EQ(PathForDisplay("\xFF\xFE"), "\xEF\xBF\xBD\xEF\xBF\xBD");
    EXPECT_EQ(PathForDisplay("/data/100%.KSQ"), "/data/100%.KSQ");
    EXPECT_EQ(PathForDisplay("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(IndexFilePathTest, AbsoluteCleanPathKeepsTheBytes) {
    const std::string cwd = Utf8FromPath(std::filesystem::current_path());
    EXPECT_EQ(AbsoluteCleanPath("/data/./old/../caf\xE9.KSQ"), "/data/caf\xE9.KSQ");
    EXPECT_EQ(AbsoluteCleanPath("/data//x.KSQ"), "/data/x.KSQ");
    EXPECT_EQ(AbsoluteCleanPath("sub/\xFF.KSQ"), cwd + "/sub/\xFF.KSQ");
    EXPECT_EQ(AbsoluteCleanPath("/data/sub/.."), "/data");
    EXPECT_EQ(Utf8FromPath(PathFromUtf8("/x/\xFF\x80")), "/x/\xFF\x80");
}

// Paths that are clean already come back as they are; the ones next to clean are still cleaned.
TEST(IndexFilePathTest, AbsoluteCleanPathCleansWhatIsAlmostClean) {
    const std::pair<const char*, const char*> cases[] = {
        {"/data/S000001.KSQ", "/data/S000001.KSQ"},
        {"/data/.hidden/..x/x..", "/data/.hidden/..x/x.."},
        {"/data/sub/", "/data/sub"},
        {"/data/sub/.", "/data/sub"},
        {"/data/./x", "/data/x"},
        {"/data/../x", "/x"},
        {"/data/a/..", "/data"},
        {"/data///x", "/data/x"},
        {"/.", "/"},
        {"/..", "/"},
        {"/", "/"},
    };
    for (const auto& [given, cleaned] : cases) EXPECT_EQ(AbsoluteCleanPath(given), cleaned) << given;
}

}  // namespace
