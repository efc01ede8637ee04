// Subject files written elsewhere pass through the demographics page of the real main window unchanged:
// loaded, carried across the pages (each hide stores), saved, and compared byte for byte.
#include "core/scoring.h"
#include "files/subject_file.h"
#include "pages/page1.h"
#include "shell/window_test_support.h"
#include "support/scripted_prompts.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <cstring>
#include <functional>
#include <memory>
#include <string>

namespace {

// Puts exactly these bytes into a field, with no NUL when they fill it.
template <std::size_t N>
void Fill(char (&field)[N], std::string_view bytes) {
    ASSERT_LE(bytes.size(), N);
    std::memcpy(field, bytes.data(), bytes.size());
    if (bytes.size() < N) field[bytes.size()] = '\0';
}

struct CraftedFile {
    const char* Name;
    std::function<void(SubjectRecord&)> Craft;
};

// Fields as other programs may write them: at their full widths, with lone LF or CR breaks, near and
// at the comments' limit, with every kind of byte, and with stale bytes after a NUL.
const CraftedFile CraftedFiles[] = {
    {"full-width fields",
     [](SubjectRecord& r) {
         Fill(r.LastName, "Abercrombie-Smythe");   // 18
         Fill(r.FirstName, "Maximilianus Johan");  // 18
         Fill(r.MiddleInitial, "AB");
         Fill(r.BirthDate, "Jan 31 1950");
         Fill(r.SubjectId, "ID-00012345");
         Fill(r.Clinician, "Dr. Henrietta Vanderbilt!");  // 25
         Fill(r.TestDate, "May 9, 2024");
     }},
    {"lone LF breaks", [](SubjectRecord& r) { Fill(r.Comments, "first line\nsecond line\nthird"); }},
    {"lone CR breaks", [](SubjectRecord& r) { Fill(r.Comments, "first line\rsecond line\r"); }},
    {"mixed breaks", [](SubjectRecord& r) { Fill(r.Comments, "a\r\nb\nc\rd\n\r\ne\r\r"); }},
    {"254 bytes with CR LF", [](SubjectRecord& r) { Fill(r.Comments, std::string(250, 'w') + "\r\nxy"); }},
    {"254 bytes with lone LFs",
     [](SubjectRecord& r) {
         std::string text;
         for (int i = 0; i < 25; ++i) text += "123456789\n";
         text += "abcd";
         Fill(r.Comments, text);
     }},
    {"256 bytes, no NUL",
     [](SubjectRecord& r) { Fill(r.Comments, std::string(128, 'y') + std::string(128, 'z')); }},
    {"every kind of byte",
     [](SubjectRecord& r) {
         Fill(r.LastName, "M\xFCller\x80\x81\x8D\x8F\x90\x9D");
         Fill(r.FirstName, "tab\there\xA0nbsp");
         Fill(r.Comments, "\x01\x7F control\t\xA0\xAD soft \x85 ellipsis \x9D\x81 and & then \xFF");
     }},
    {"stale bytes after the NULs",
     [](SubjectRecord& r) {
         Fill(r.LastName, "Longername-Before");
         Fill(r.LastName, "Short");
         Fill(r.TestDate, "12/31/1999x");
         Fill(r.TestDate, "1/1/00");
         std::memcpy(r.Comments + 100, "left over\xE9", 10);
         Fill(r.MiddleInitial, "Q");
     }},
};

class DemographicsFilesTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(folder_.isValid()); }
    std::string InFolder(const std::string& name) const { return folder_.path().toStdString() + "/" + name; }

    // A subject with answers and correct scores, so that carrying it across the entry pages (which
    // store and score) changes nothing of its own accord.
    std::string Write(const CraftedFile& crafted) {
        ResetSubjectRecord(Today);
        SubjectRecord r = CurrentSubjectRecord;
        std::memcpy(r.Responses[0], "ABCDEFGABCDEFGNNABCDEFGA", 24);
        std::memcpy(r.Responses[1], "GFEDCBAGFEDCBANNGFEDCBAG", 24);
        r.Experience = 2;
        r.DailyUse = 1;
        r.Difficulty = 3;
        crafted.Craft(r);
        r.Scores = ComputeScores(r);
        std::string path = InFolder("in.KSQ");
        WriteSubjectFile(path, r);
        return path;
    }

    TfmWinMain& Open() {
        window_ = std::make_unique<TfmWinMain>(prompts_, folder_.path().toStdString() + "/", "",
                                               [] { return Today; });
        window_->show();
        QCoreApplication::processEvents();
        return *window_;
    }

    QTemporaryDir folder_;
    ScriptedPrompts prompts_;
    std::unique_ptr<TfmWinMain> window_;
};

TEST_F(DemographicsFilesTest, CraftedFilesPassThroughThePagesAndSaveByteForByte) {
    TfmWinMain& w = Open();
    for (const CraftedFile& crafted : CraftedFiles) {
        SCOPED_TRACE(crafted.Name);
        const std::string in = Write(crafted);
        const std::string original = ReadAll(in);
        ASSERT_EQ(original.size(), 592u);

        prompts_.OpenAnswers.push_back(in);
        Control<QAction>(w, "Load1")->trigger();
        ASSERT_TRUE(prompts_.Errors.empty()) << prompts_.Errors.back();
        // Away and back: hiding the demographics page stores it, showing it loads it again.
        QTest::mouseClick(Control<QToolButton>(w, "DataEntryButton"), Qt::LeftButton);
        QTest::mouseClick(Control<QToolButton>(w, "ClientInfoButton"), Qt::LeftButton);
        ASSERT_EQ(w.VisiblePage(), Page::Demographics);
        QTest::mouseClick(Control<QToolButton>(w, "GraphDataButton"), Qt::LeftButton);
        QTest::mouseClick(Control<QToolButton>(w, "ClientInfoButton"), Qt::LeftButton);

        const std::string out = InFolder("out.KSQ");
        prompts_.SaveFileAnswers.push_back(out);
        Control<QAction>(w, "SaveAs1")->trigger();
        ASSERT_TRUE(prompts_.Errors.empty()) << prompts_.Errors.back();
        EXPECT_EQ(ReadAll(out), original);
        // Save over the file itself, from the page as it stands.
        Control<QAction>(w, "Save1")->trigger();
        EXPECT_EQ(ReadAll(out), original);
        EXPECT_FALSE(w.DemographicsPage()->RefusalNotice->isVisible());
    }
}

}  // namespace
