// The Reports menu of the real main window: print dialog, record refresh, one job per copy, PDF export,
// print preview.
#include "shell/winmain.h"

#include "core/questionnaire.h"
#include "files/subject_file.h"
#include "pages/page1.h"
#include "pages/qentry1.h"
#include "printing/qprint.h"
#include "printing/scrrept.h"
#include "shell/window_test_support.h"
#include "support/scripted_prompts.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

// One command of the Reports menu (or the toolbar's print button) and what it produces.
struct Command {
    // Goes into the trace of a failing check, so that a failure inside a loop over commands names
    // the command it came from.
    const char* Name;
    const char* Action;        // nullptr: the toolbar's print button
    // Null also decides how Confirm and ExpectedQuestion treat the command: a null title means the
    // printer dialog is asked, any other title means a save dialog.
    const char* ExportTitle;   // the export dialog's title; nullptr for the print commands
    const char* ExportSuffix;  // the suggested PDF name ends in " <suffix>.pdf"
    // The tests expect this title in three places: as the job's own title, as the text of its
    // BeginDocument operation, and as the title stored in an exported PDF.
    std::string_view JobTitle;
    // BeginDocument already opens the first page, so a recorded job holds one NewPage fewer than
    // this: 3 for a questionnaire of 4 pages, 0 for a score report of 1.
    int Pages;
};

const Command BlankA{"blank Form A", "PrintBlankQuestionnaireFormA1", nullptr,
                     nullptr,        QuestionnaireJobTitle,           4};
const Command BlankB{"blank Form B", "PrintBlankQuestionnaireFormB1", nullptr,
                     nullptr,        QuestionnaireJobTitle,           4};
const Command CurrentQuestionnaire{
    "current questionnaire", "PrintCurrentSubjectQuestionnaire1", nullptr, nullptr, QuestionnaireJobTitle, 4};
const Command CurrentScores{"current scores", "PrintCurrentSubjectScores1", nullptr,
                            nullptr,          ScoreReportJobTitle,          1};
// Expected to produce the same document as CurrentScores, reached by a mouse click instead of a
// menu action. It is not in AllCommands, so only the copies test runs it, by listing it itself.
const Command ToolbarPrint{"toolbar print button", nullptr, nullptr, nullptr, ScoreReportJobTitle, 1};
const Command ExportScores{"export scores", "ExportScoresPdf1",  "Export Current Subject Scores as PDF",
                           "scores",        ScoreReportJobTitle, 1};
const Command ExportQuestionnaire{
    "export questionnaire", "ExportQuestionnairePdf1", "Export Current Subject Questionnaire as PDF",
    "questionnaire",        QuestionnaireJobTitle,     4};

// Four commands that print, then two that export.
// PrintingNeverTouchesTheModifiedMarkOrTheSubjectFile relies on that split for its totals of 20
// jobs and 10 files, so a command added here changes both numbers.
const Command* const AllCommands[] = {&BlankA,        &BlankB,       &CurrentQuestionnaire,
                                      &CurrentScores, &ExportScores, &ExportQuestionnaire};

// Answers for the dialog must be queued before this call, because the command asks for them while
// it runs. With nothing queued the command sees a cancelled dialog.
void Trigger(TfmWinMain& w, const Command& c) {
    if (c.Action)
        Control<QAction>(w, c.Action)->trigger();
    else
        QTest::mouseClick(Control<QToolButton>(w, "PrintReportButton"), Qt::LeftButton);
    QCoreApplication::processEvents();  // let any modified notice arrive
}

// Folders are listed as well as files, and the names are sorted, so two listings of an unchanged
// folder compare equal and a newly made subfolder shows up too.
QStringList Entries(const std::string& folder) {
    return QDir(QString::fromStdString(folder))
        .entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
}

// Keeps the order of drawing but drops everything else about an operation. Two jobs with equal
// lists therefore print the same words in the same order; positions are not compared.
std::vector<std::string> TextsOf(const RecordedJob& job) {
    std::vector<std::string> texts;
    for (const RecordedOp& op : job.Ops)
        if (op.Op == CanvasOp::TextOut || op.Op == CanvasOp::TextRect) texts.push_back(op.Text);
    return texts;
}

// The part must lie within a single drawn text, since pieces drawn by separate calls are not
// joined. A search for "Lind" also succeeds on "Lindgren".
bool AnyTextContains(const RecordedJob& job, const std::string& part) {
    for (const std::string& text : TextsOf(job))
        if (text.find(part) != std::string::npos) return true;
    return false;
}

int CountOps(const RecordedJob& job, CanvasOp kind) {
    int n = 0;
    // The comparison adds 1 for a match and 0 otherwise.
    for (const RecordedOp& op : job.Ops) n += op.Op == kind;
    return n;
}

// A preview command, the print command whose jobs its Print button runs, and the export that writes
// the same document as a PDF.
struct Preview {
    const char* Name;
    const char* Action;
    // Supplies the expected job title and page count, and is run by itself to get the job that the
    // preview's Print button must reproduce.
    const Command* Prints;
    // Run after the preview has closed, to count the pages of the PDF. Its suffix also names that
    // file.
    const Command* Exports;
};

const Preview PreviewScores{"preview scores", "PrintPreviewCurrentSubjectScores1", &CurrentScores,
                            &ExportScores};
const Preview PreviewQuestionnaire{"preview questionnaire", "PrintPreviewCurrentSubjectQuestionnaire1",
                                   &CurrentQuestionnaire, &ExportQuestionnaire};
const Preview* const AllPreviews[] = {&PreviewScores, &PreviewQuestionnaire};

// What a test saw of the print preview while it was open.
struct PreviewSeen {
    // Stays false when no preview appeared while the action ran. The tests assert it first,
    // because the other fields then hold nothing but their defaults.
    bool Opened = false;
    // Remains -1 when the dialog has no preview widget, which matches no expected page count.
    int Pages = -1;
    QString Title;
    int Resolution = 0;
    bool FullPage = false;
    QStringList VisibleActions;
    // Taken before `act` runs, so it shows the preview as it opened.
    QImage Shot;
    bool ClosedByItself = false;  // closed while `act` ran, not by the test afterwards
};

// Null when the dialog has no tool bar; both callers check for that.
QToolBar* PreviewToolBar(QPrintPreviewDialog& dialog) {
    return dialog.findChild<QToolBar*>();
}

// Triggers `action` and, from inside the preview's own event loop, looks at the preview once it is
// open, runs `act` on it, and closes it when `act` left it open.
PreviewSeen RunPreview(QAction* action, const std::function<void(QPrintPreviewDialog&)>& act) {
    // The timer's lambda fills this through a reference. That works because the timer is a local
    // declared later, so it is destroyed first and cannot fire once this object is gone.
    PreviewSeen seen;
    QTimer poll;
    // The preview is modal and trigger() does not return until it closes, so the dialog can only
    // be inspected from a callback that its own event loop runs. The timer provides that callback.
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QPrintPreviewDialog*>(QApplication::activeModalWidget());
        // Ticks before the preview is on screen do nothing, and the next tick tries again 10 ms
        // later.
        if (!dialog || !dialog->isVisible()) return;
        // Stopped before anything else, because `act` may process events, and another tick would
        // then run this body a second time inside the first.
        poll.stop();
        seen.Opened = true;
        if (const auto* pages = dialog->findChild<QPrintPreviewWidget*>()) seen.Pages = pages->pageCount();
        seen.Title = dialog->windowTitle();
        seen.Resolution = dialog->printer()->resolution();
        seen.FullPage = dialog->printer()->fullPage();
        // Hidden actions are left out, and so are those without text, such as separators. A label
        // in the list is therefore one the user can see.
        if (QToolBar* bar = PreviewToolBar(*dialog))
            for (const QAction* a : bar->actions())
                if (a->isVisible() && !a->text().isEmpty()) seen.VisibleActions << a->text();
        seen.Shot = dialog->grab().toImage();
        act(*dialog);
        // Must be read before the reject() below, which hides the dialog too and would make every
        // preview look as if it had closed by itself.
        seen.ClosedByItself = !dialog->isVisible();
        // Ends the loop that trigger() is waiting in; without it a preview that `act` left open
        // would block the test.
        if (dialog->isVisible()) dialog->reject();
    });
    // Has to come before trigger(), since the line after trigger() is reached only when the
    // preview is closed again.
    poll.start();
    action->trigger();
    QCoreApplication::processEvents();
    return seen;
}

// Near-black pixels (the printed text and lines) and white ones (the paper).
std::pair<int, int> InkAndPaper(const QImage& image) {
    // Only every second pixel in both directions is looked at, so the counts cover about a quarter
    // of the image. A 400 by 300 picture gives 200 * 150 = 30000 samples. Limits set by callers
    // are in samples, not pixels.
    int ink = 0, paper = 0;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2) {
            const QColor c = image.pixelColor(x, y);
            // Greys and colours between the two tests count as neither, so smoothed letter edges
            // and the dialog's grey parts do not add to either number.
            if (c.red() < 60 && c.green() < 60 && c.blue() < 60) ++ink;
            if (c.red() == 255 && c.green() == 255 && c.blue() == 255) ++paper;
        }
    return {ink, paper};
}

// What poppler reads from a written file.
struct PdfFacts {
    // Still -1 when pdfinfo failed or reported no page count, so a missing or unreadable file
    // fails the comparison with a command's Pages.
    int Pages = -1;
    std::string Title;
    std::string Text;
};

// Gives an empty string when the tool does not start, takes longer than 30 seconds, crashes or
// exits with an error. The failure then surfaces in the caller's checks as missing facts.
std::string RunTool(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return {};
    return process.readAllStandardOutput().toStdString();
}

PdfFacts ReadPdf(const std::string& path) {
    const QString file = QString::fromStdString(path);
    PdfFacts facts;
    for (const QString& line : QString::fromStdString(RunTool("pdfinfo", {file})).split('\n')) {
        // "Pages:" and "Title:" are both six characters long, hence mid(6) in both lines. From
        // "Pages:           4" that leaves the padding and "4", and trimming gives 4.
        if (line.startsWith("Pages:")) facts.Pages = line.mid(6).trimmed().toInt();
        if (line.startsWith("Title:")) facts.Title = line.mid(6).trimmed().toStdString();
    }
    // The "-" makes pdftotext write to standard output, where RunTool picks the text up, instead
    // of to a file beside the PDF.
    facts.Text = RunTool("pdftotext", {file, "-"});
    return facts;
}

// Each test gets its own temporary folder and scripted prompts, while the subject record, its path
// and the Modified flag are globals that outlive a window. Tests therefore call Open to start from
// a known state, queue answers, trigger a command and then read what the prompts recorded.
class PrintCommandsTest : public ::testing::Test {
  protected:
    // A fatal failure here keeps the test body from running without a folder to write in.
    void SetUp() override { ASSERT_TRUE(folder_.isValid()); }

    // Ends in a slash so that a file name can be appended directly, as InFolder does and as the
    // expected suggestion "KESTO" needs.
    std::string Start() const { return folder_.path().toStdString() + "/"; }
    std::string InFolder(const std::string& name) const { return Start() + name; }
    // Missing parent folders are made too, and a folder that already exists is no failure.
    void MakeFolder(const std::string& name) const {
        ASSERT_TRUE(QDir(folder_.path()).mkpath(QString::fromStdString(name)));
    }

    // A fresh window with fresh prompts, as start-up makes it.
    TfmWinMain& Open(const std::string& argument = "") {
        // Destroys the old window before its prompts are cleared. Assigning the new window alone
        // would build it while the old one still existed.
        window_.reset();
        // Drops queued answers along with the recorded questions, jobs and errors, so a test must
        // queue its answers after Open, not before.
        prompts_ = ScriptedPrompts{};
        // The last argument stands in for the clock, so dates do not depend on the day the test
        // runs.
        window_ = std::make_unique<TfmWinMain>(prompts_, Start(), argument, [] { return Today; });
        window_->installEventFilter(&counter_);
        window_->show();
        QCoreApplication::processEvents();
        // Showing the window and handling its events may already have been counted. Zeroing
        // afterwards leaves only what the test itself causes. The returned reference is good until
        // the next Open.
        counter_.Count = 0;
        return *window_;
    }

    // The name goes into a copy, so the global record is reset but does not hold it; a test sees
    // the subject only after opening the file. The folder part of `name` must exist already, which
    // is why tests call MakeFolder first.
    std::string SaveSubjectNamed(const std::string& name, const std::string& lastName) {
        ResetSubjectRecord(Today);
        SubjectRecord record = CurrentSubjectRecord;
        WriteTextField(record.LastName, lastName);
        WriteSubjectFile(InFolder(name), record);
        return InFolder(name);
    }

    // Answers the dialog the command opens: the copy count, or a PDF path for an export.
    void Confirm(const Command& c, int copies, const std::string& pdfPath) {
        // Only one of the two values is used: an export ignores `copies` and a print command
        // ignores `pdfPath`.
        if (c.ExportTitle)
            prompts_.SaveFileAnswers.push_back(pdfPath);
        else
            prompts_.PrinterCopies.push_back(copies);
    }

    // For ExportScores and a suggestion ending in "/KESTO" this is "AskSaveFile Export Current
    // Subject Scores as PDF|" followed by that path and " scores.pdf". A print command has no
    // suggestion to check.
    std::vector<std::string> ExpectedQuestion(const Command& c, const std::string& suggested) const {
        if (!c.ExportTitle) return {"AskPrinter"};
        return {"AskSaveFile " + std::string(c.ExportTitle) + "|" + suggested + " " + c.ExportSuffix +
                ".pdf"};
    }

    QTemporaryDir folder_;
    ScriptedPrompts prompts_;
    ModifiedCounter counter_;
    // Declared last and so destroyed first, while the prompts and the event filter it was given
    // still exist.
    std::unique_ptr<TfmWinMain> window_;
};

// Six commands on two pages make twelve rounds, each with a fresh window and one unstored edit.
// Storing the page before the dialog is answered would change the record, and the byte comparison
// would catch it.
TEST_F(PrintCommandsTest, ACancelledDialogRunsNothingAndStoresNoPageIntoTheRecord) {
    for (const Command* c : AllCommands) {
        for (const Page page : {Page::Demographics, Page::ClinicianEntry}) {
            SCOPED_TRACE(std::string(c->Name) +
                         (page == Page::Demographics ? ", demographics" : ", clinician entry"));
            TfmWinMain& w = Open();
            // An edit the page has not stored yet.
            if (page == Page::Demographics) {
                QTest::keyClicks(w.DemographicsPage()->EditLastName, "Holm");
            } else {
                QTest::mouseClick(Control<QToolButton>(w, "DataEntryButton"), Qt::LeftButton);
                QTest::mouseClick(w.ClinicianPage()->LetterButton(0, 0, 2), Qt::LeftButton);
            }
            QCoreApplication::processEvents();
            // Makes sure the edit reached the window; otherwise an unchanged record afterwards
            // would prove nothing.
            ASSERT_TRUE(Modified);
            const SubjectRecord before = CurrentSubjectRecord;
            const QStringList files = Entries(Start());

            Trigger(w, *c);  // nothing queued: the dialog is cancelled

            // No file is open, so the suggested name is built on "KESTO" in the start folder.
            EXPECT_EQ(prompts_.Asked, ExpectedQuestion(*c, Start() + "KESTO"));
            EXPECT_TRUE(prompts_.Jobs.empty());
            EXPECT_TRUE(prompts_.Errors.empty());
            EXPECT_EQ(std::memcmp(&before, &CurrentSubjectRecord, sizeof before),
                      0);  // not stored, not rescored
            EXPECT_EQ(Entries(Start()), files);
            EXPECT_EQ(w.VisiblePage(), page);
            EXPECT_TRUE(Modified);
            EXPECT_EQ(Control<QLabel>(w, "StatusPanel1")->text(), " Modified");
            EXPECT_EQ(w.windowTitle(), "KESTO v2.1");
            if (page == Page::Demographics) {
                EXPECT_EQ(w.DemographicsPage()->EditLastName->text(), "Holm");
            } else {
                EXPECT_TRUE(w.ClinicianPage()->LetterButton(0, 0, 2)->isChecked());
            }
        }
    }

    // A zero copy count is a cancel as well.
    TfmWinMain& w = Open();
    prompts_.PrinterCopies.push_back(0);
    Trigger(w, CurrentScores);
    EXPECT_TRUE(prompts_.Jobs.empty());
}

TEST_F(PrintCommandsTest, EachCopyIsOneCompleteJobOfTheStoredPage) {
    // A saved Form A subject whose page holds an unsaved longer last name and an unticked Form A:
    // the blank forms show neither the subject nor the page, the current subject's printouts the page.
    MakeFolder("files");
    const std::string subject = SaveSubjectNamed("files/lind.ksq", "Lind");
    struct Case {
        const Command* C;
        std::string_view FormText;       // must be printed
        std::string_view OtherFormText;  // must not be
        bool ShowsSubject;
    } cases[] = {
        {&BlankA, FormTitleA, FormTitleB, false},
        {&BlankB, FormTitleB, FormTitleA, false},
        {&CurrentQuestionnaire, FormTitleB, FormTitleA, true},
        {&CurrentScores, "FORM: B", "FORM: A", true},
        {&ToolbarPrint, "FORM: B", "FORM: A", true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.C->Name);
        TfmWinMain& w = Open(subject);
        // The typed letters follow the loaded "Lind", giving "Lindgren" on the page while the
        // record and the file still say "Lind".
        QTest::keyClicks(w.DemographicsPage()->EditLastName, "gren");
        w.DemographicsPage()->CheckFormA->click();
        // The click toggles the box, so this also shows that the saved subject was a Form A one.
        // From here on "FORM: B" can come only from the page.
        ASSERT_FALSE(w.DemographicsPage()->CheckFormA->isChecked());
        prompts_.PrinterCopies.push_back(2);

        Trigger(w, *k.C);

        EXPECT_EQ(prompts_.Asked, std::vector<std::string>{"AskPrinter"});
        EXPECT_TRUE(prompts_.Errors.empty());
        ASSERT_EQ(prompts_.Jobs.size(), 2u);
        for (const RecordedJob& job : prompts_.Jobs) {
            EXPECT_EQ(job.Title, k.C->JobTitle);
            ASSERT_FALSE(job.Ops.empty());
            EXPECT_EQ(job.Ops.front().Op, CanvasOp::BeginDocument);
            EXPECT_EQ(job.Ops.front().Text, k.C->JobTitle);
            EXPECT_EQ(job.Ops.back().Op, CanvasOp::EndDocument);
            EXPECT_EQ(CountOps(job, CanvasOp::BeginDocument), 1);
            EXPECT_EQ(CountOps(job, CanvasOp::EndDocument), 1);
            EXPECT_EQ(CountOps(job, CanvasOp::NewPage), k.C->Pages - 1);
            EXPECT_TRUE(AnyTextContains(job, std::string(k.FormText)));
            EXPECT_FALSE(AnyTextContains(job, std::string(k.OtherFormText)));
            // "Lind" would be found whether the job used the file or the page. The longer name in
            // the next check tells them apart, since only the page holds it.
            EXPECT_EQ(AnyTextContains(job, "Lind"), k.ShowsSubject);
            EXPECT_EQ(AnyTextContains(job, "Lindgren"), k.ShowsSubject);
        }
        EXPECT_EQ(TextsOf(prompts_.Jobs[0]), TextsOf(prompts_.Jobs[1]));
        // The current subject's commands stored the page first; the blank forms left it unstored.
        EXPECT_EQ(std::string(CurrentSubjectRecord.LastName), k.ShowsSubject ? "Lindgren" : "Lind");
    }
}

TEST_F(PrintCommandsTest, AnswersOnTheClinicianPageAreStoredAndRescoredBeforeTheReport) {
    TfmWinMain& w = Open();
    QTest::mouseClick(Control<QToolButton>(w, "DataEntryButton"), Qt::LeftButton);
    ASSERT_EQ(w.VisiblePage(), Page::ClinicianEntry);
    // Picks letters 0, 3 and 6 in rows 0, 1 and 2 of the first column.
    for (const int row : {0, 1, 2})
        QTest::mouseClick(w.ClinicianPage()->LetterButton(row, 0, row * 3), Qt::LeftButton);
    // The arguments are row, column and letter, whereas Responses is indexed by column and then
    // row. This click is therefore read back as Responses[1][5], and letter 1 is 'B'.
    QTest::mouseClick(w.ClinicianPage()->LetterButton(5, 1, 1), Qt::LeftButton);
    prompts_.PrinterCopies.push_back(1);

    Trigger(w, CurrentScores);

    ASSERT_EQ(prompts_.Jobs.size(), 1u);
    EXPECT_EQ(CurrentSubjectRecord.Responses[0][0], 'A');
    EXPECT_EQ(CurrentSubjectRecord.Responses[1][5], 'B');
    // The score table's counts, drawn subscale by subscale, column by column (first, second, change).
    const QRegularExpression countText("^\\((\\d+)\\)$");
    std::vector<int> counts;
    for (const std::string& text : TextsOf(prompts_.Jobs[0])) {
        const QRegularExpressionMatch m = countText.match(QString::fromStdString(text));
        if (m.hasMatch()) counts.push_back(m.captured(1).toInt());
    }
    // Four subscales with three columns each. The indexing below would be wrong for any other
    // number, so the test stops here if it differs.
    ASSERT_EQ(counts.size(), 12u);
    int first = 0, second = 0;
    for (int s = 0; s < 4; ++s) {
        // For subscale 2 this is 6, so its first, second and change counts are at 6, 7 and 8.
        const std::size_t at = std::size_t{3} * s;  // where the subscale's three columns start
        first += counts[at];
        second += counts[at + 1];
        EXPECT_EQ(counts[at], CurrentSubjectRecord.Scores(ScoreFirst, s).Count);
    }
    // The three answers in the first column and the single one in the second, whichever subscales
    // they belong to.
    EXPECT_EQ(first, 3);
    EXPECT_EQ(second, 1);
}

TEST_F(PrintCommandsTest, ExportWritesTheStoredSubjectAsACompletePdf) {
    MakeFolder("files");
    MakeFolder("out");
    const std::string subject = SaveSubjectNamed("files/lind.ksq", "Lind");
    const std::string onDisk = ReadAll(subject);
    for (const Command* c : {&ExportScores, &ExportQuestionnaire}) {
        SCOPED_TRACE(c->Name);
        TfmWinMain& w = Open(subject);
        ASSERT_EQ(w.DemographicsPage()->EditLastName->text(), "Lind");
        QTest::keyClicks(w.DemographicsPage()->EditLastName, "gren");  // unsaved: "Lindgren"
        const std::string pdf = InFolder("out/" + std::string(c->ExportSuffix) + ".pdf");
        Confirm(*c, 1, pdf);

        Trigger(w, *c);

        // The suggestion follows the open file without its extension: "files/lind.ksq" leads to
        // "files/lind scores.pdf".
        EXPECT_EQ(prompts_.Asked, ExpectedQuestion(*c, InFolder("files/lind")));
        EXPECT_TRUE(prompts_.Errors.empty());
        EXPECT_TRUE(prompts_.Jobs.empty());  // no printer involved
        const PdfFacts facts = ReadPdf(pdf);
        EXPECT_EQ(facts.Pages, c->Pages);
        EXPECT_EQ(facts.Title, c->JobTitle);
        EXPECT_NE(facts.Text.find("Lindgren"), std::string::npos) << facts.Text;
        // The folder is kept between the rounds, so it holds one PDF after the first export and
        // two after the second.
        EXPECT_EQ(Entries(InFolder("out")).size(), c == &ExportScores ? 1 : 2);  // no temporary left
        EXPECT_EQ(ReadAll(subject), onDisk);
        EXPECT_TRUE(Modified);
        EXPECT_EQ(w.windowTitle(), "KESTO v2.1 - LIND.KSQ");
    }
}

TEST_F(PrintCommandsTest, ExportIntoAMissingFolderNamesTheFileAndWritesNothing) {
    for (const Command* c : {&ExportScores, &ExportQuestionnaire}) {
        SCOPED_TRACE(c->Name);
        TfmWinMain& w = Open();
        QTest::keyClicks(w.DemographicsPage()->EditLastName, "Holm");
        QCoreApplication::processEvents();
        const QStringList files = Entries(Start());
        // The "missing" folder is deliberately not made, so the file cannot be created there; the
        // checks below also make sure the export does not create the folder itself.
        const std::string pdf = InFolder("missing/holm.pdf");
        Confirm(*c, 1, pdf);

        Trigger(w, *c);

        ASSERT_EQ(prompts_.Errors.size(), 1u);
        EXPECT_NE(prompts_.Errors[0].find(pdf), std::string::npos) << prompts_.Errors[0];
        EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(InFolder("missing"))));
        EXPECT_EQ(Entries(Start()), files);
        EXPECT_TRUE(Modified);
        EXPECT_EQ(Control<QLabel>(w, "StatusPanel1")->text(), " Modified");
        EXPECT_EQ(w.windowTitle(), "KESTO v2.1");
        EXPECT_TRUE(CurrentFilePath.empty());
        EXPECT_EQ(w.VisiblePage(), Page::Demographics);
        EXPECT_EQ(w.DemographicsPage()->EditLastName->text(), "Holm");
        EXPECT_EQ(std::string(CurrentSubjectRecord.TestDate), "05/09/2024");
    }
}

TEST_F(PrintCommandsTest, PrintingNeverTouchesTheModifiedMarkOrTheSubjectFile) {
    MakeFolder("files");
    MakeFolder("pdf");
    const std::string subject = SaveSubjectNamed("files/lind.ksq", "Lind");
    const std::string onDisk = ReadAll(subject);
    TfmWinMain& w = Open(subject);
    ASSERT_FALSE(Modified);

    int n = 0;
    const auto runAll = [&] {
        for (const Command* c : AllCommands) {
            SCOPED_TRACE(c->Name);
            // The number keeps rising across rounds, so no PDF overwrites an earlier one. Print
            // commands use up a number without writing a file: the first round leaves 5.pdf and
            // 6.pdf, the fifth 29.pdf and 30.pdf.
            Confirm(*c, 1, InFolder("pdf/" + std::to_string(++n) + ".pdf"));
            Trigger(w, *c);
            EXPECT_TRUE(prompts_.Errors.empty());
            EXPECT_EQ(ReadAll(subject), onDisk);
            EXPECT_EQ(Entries(InFolder("files")), QStringList{"lind.ksq"});
            EXPECT_EQ(w.windowTitle(), "KESTO v2.1 - LIND.KSQ");
        }
    };

    // A clean subject stays clean whichever page the record is refreshed from.
    for (const Page page : {Page::Demographics, Page::ClinicianEntry, Page::PatientEntry, Page::Graph}) {
        SCOPED_TRACE(static_cast<int>(page));
        w.ShowPage(page);
        runAll();
        EXPECT_FALSE(Modified);
        EXPECT_EQ(Control<QLabel>(w, "StatusPanel1")->text(), "");
        // Stricter than looking at the flag, which could have been set and cleared again; the
        // count has run since Open, through all rounds so far.
        EXPECT_EQ(counter_.Count, 0);
    }

    // Unsaved changes stay unsaved and marked.
    w.ShowPage(Page::Demographics);
    QTest::keyClicks(w.DemographicsPage()->EditLastName, "gren");
    QCoreApplication::processEvents();
    runAll();
    EXPECT_TRUE(Modified);
    EXPECT_EQ(Control<QLabel>(w, "StatusPanel1")->text(), " Modified");
    EXPECT_EQ(std::string(LoadSubjectFile(subject).LastName), "Lind");
    // Five rounds, each with four printed jobs and two written files.
    EXPECT_EQ(prompts_.Jobs.size(), 20u);
    // One file for each export in five rounds, 5 * 2.
    EXPECT_EQ(Entries(InFolder("pdf")).size(), 10);
}

TEST_F(PrintCommandsTest, PreviewShowsTheStoredPageOnAsManyPagesAsThePdfAndClosingItPrintsNothing) {
    MakeFolder("files");
    MakeFolder("out");
    const std::string subject = SaveSubjectNamed("files/lind.ksq", "Lind");
    for (const Preview* p : AllPreviews) {
        SCOPED_TRACE(p->Name);
        TfmWinMain& w = Open(subject);
        QTest::keyClicks(w.DemographicsPage()->EditLastName, "gren");  // on the page, not yet in the record
        ASSERT_EQ(std::string(CurrentSubjectRecord.LastName), "Lind");

        const PreviewSeen seen = RunPreview(Control<QAction>(w, p->Action), [](QPrintPreviewDialog&) {});

        ASSERT_TRUE(seen.Opened);
        EXPECT_FALSE(seen.ClosedByItself);
        // The streamed part is evaluated only when the check fails, and then the list is not
        // empty, so front() has an element to show.
        EXPECT_TRUE(prompts_.Asked.empty()) << prompts_.Asked.front();  // no print dialog
        EXPECT_TRUE(prompts_.Jobs.empty());
        EXPECT_TRUE(prompts_.Errors.empty());
        // The page was stored first, as printing stores it.
        EXPECT_EQ(std::string(CurrentSubjectRecord.LastName), "Lindgren");
        // The printer is set up as the print jobs set theirs.
        EXPECT_EQ(seen.Title, "Print Preview: " + QString::fromUtf8(p->Prints->JobTitle.data(),
                                                                    qsizetype(p->Prints->JobTitle.size())));
        // Compared with a new high-resolution printer rather than a fixed number, because the
        // value depends on the platform and its printers.
        EXPECT_EQ(seen.Resolution, QPrinter(QPrinter::HighResolution).resolution());
        EXPECT_TRUE(seen.FullPage);
        for (const char* hidden : {"Portrait", "Landscape", "Page setup"})
            EXPECT_FALSE(seen.VisibleActions.contains(hidden)) << hidden;
        EXPECT_TRUE(seen.VisibleActions.contains("Print"));
        // As many pages as the PDF of the same document.
        const std::string pdf = InFolder("out/" + std::string(p->Exports->ExportSuffix) + ".pdf");
        // The export comes after the checks that nothing was asked, since it adds a question of
        // its own to the prompts.
        Confirm(*p->Exports, 1, pdf);
        Trigger(w, *p->Exports);
        EXPECT_EQ(ReadPdf(pdf).Pages, p->Prints->Pages);
        EXPECT_EQ(seen.Pages, p->Prints->Pages);
        // The page on screen has paper and print on it.
        const auto [ink, paper] = InkAndPaper(seen.Shot);
        EXPECT_GT(ink, 200);
        EXPECT_GT(paper, 10000);
        // The page count is the only part of the name that differs, giving one picture ending in 1
        // and one ending in 4. Two previews with equal page counts would overwrite each other's
        // picture.
        seen.Shot.save(QString(KESTO_BINARY_DIR "/tests/shell/print_preview_%1.png").arg(p->Prints->Pages));
    }
}

TEST_F(PrintCommandsTest, PreviewRescoresAnswersOnTheClinicianPageFirst) {
    TfmWinMain& w = Open();
    QTest::mouseClick(Control<QToolButton>(w, "DataEntryButton"), Qt::LeftButton);
    for (const int row : {0, 1, 2})
        QTest::mouseClick(w.ClinicianPage()->LetterButton(row, 0, row * 3), Qt::LeftButton);

    const PreviewSeen seen =
        RunPreview(Control<QAction>(w, "PrintPreviewCurrentSubjectScores1"), [](QPrintPreviewDialog&) {});

    ASSERT_TRUE(seen.Opened);
    int counted = 0;
    // Summed over the subscales, so the test does not depend on which subscale each of the three
    // answers belongs to.
    for (int s = 0; s < 4; ++s) counted += CurrentSubjectRecord.Scores(ScoreFirst, s).Count;
    EXPECT_EQ(counted, 3);
    EXPECT_EQ(w.VisiblePage(), Page::ClinicianEntry);
}

TEST_F(PrintCommandsTest, PreviewPrintButtonRunsThePrintCommandsJobsOnePerCopy) {
    MakeFolder("files");
    const std::string subject = SaveSubjectNamed("files/lind.ksq", "Lind");
    // Runs inside the preview's event loop. A failed assertion leaves only this lambda, and
    // RunPreview then still closes the dialog.
    const auto pressPrint = [](QPrintPreviewDialog& dialog) {
        QToolBar* bar = PreviewToolBar(dialog);
        ASSERT_NE(bar, nullptr);
        QAction* print = bar->actions().back();
        // The button is found by being last on the tool bar; checking its label keeps a changed
        // order from triggering some other action.
        ASSERT_EQ(print->text(), "Print");
        print->trigger();
    };
    for (const Preview* p : AllPreviews) {
        SCOPED_TRACE(p->Name);
        // What the Print command itself prints, for comparison.
        TfmWinMain& w = Open(subject);
        prompts_.PrinterCopies.push_back(1);
        Trigger(w, *p->Prints);
        ASSERT_EQ(prompts_.Jobs.size(), 1u);
        // A copy, because the list it comes from is cleared on the next line.
        const RecordedJob printed = prompts_.Jobs.front();
        prompts_.Jobs.clear();
        prompts_.Asked.clear();

        // A cancelled print dialog prints nothing and leaves the preview open.
        PreviewSeen seen = RunPreview(Control<QAction>(w, p->Action), pressPrint);
        ASSERT_TRUE(seen.Opened);
        EXPECT_FALSE(seen.ClosedByItself);
        EXPECT_EQ(prompts_.Asked, std::vector<std::string>{"AskPrinter"});
        EXPECT_TRUE(prompts_.Jobs.empty());

        // Two copies are two whole jobs, drawn as the Print command draws its job; the preview closes.
        prompts_.Asked.clear();
        prompts_.PrinterCopies.push_back(2);
        seen = RunPreview(Control<QAction>(w, p->Action), pressPrint);
        ASSERT_TRUE(seen.Opened);
        // Read before RunPreview would close the dialog itself, so true means that the finished
        // print run closed it.
        EXPECT_TRUE(seen.ClosedByItself);
        EXPECT_EQ(prompts_.Asked, std::vector<std::string>{"AskPrinter"});
        EXPECT_TRUE(prompts_.Errors.empty());
        ASSERT_EQ(prompts_.Jobs.size(), 2u);
        for (const RecordedJob& job : prompts_.Jobs) {
            EXPECT_EQ(job.Title, p->Prints->JobTitle);
            EXPECT_EQ(CountOps(job, CanvasOp::BeginDocument), 1);
            EXPECT_EQ(CountOps(job, CanvasOp::NewPage), p->Prints->Pages - 1);
            // Both copies must match the job the menu command printed earlier, text for text and
            // in the same order.
            EXPECT_EQ(TextsOf(job), TextsOf(printed));
        }
    }
}

}  // namespace
