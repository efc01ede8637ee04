// The patient history window driven through its real widgets over visits handed in by the test: the
// table, the warning, the chart's views, opening a visit, printing and a real PDF export.
#include "pages/history.h"

#include "canvas/recording_canvas.h"
#include "core/subject_record.h"
#include "support/process_run.h"
#include "support/scripted_prompts.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using ::testing::HasSubstr;
namespace fs = std::filesystem;

// Builds a visit whose scores can be worked out from base: row r gets means base + 10 * r + s,
// with the global at +1. With base 60, the first row is 60 to 63 with global 61, the second 70 to
// 73 with global 71. Row 2 holds fixed values from 20.25 up, not the difference of the other two
// (10), so a test can tell stored change scores from ones worked out by subtraction. TestDateIso
// is the same for each visit, so it does not tell them apart.
PatientVisit MakeVisit(const std::string& file, const std::string& date, double base) {
    PatientVisit v;
    v.FilePath = file;
    v.PatientId = "1001";
    v.LastName = "Salo";
    v.FirstName = "Eva";
    v.TestDate = date;
    v.Recorded = true;
    v.BirthDate = "02/03/1950";
    v.Clinician = "Dr. Berg";
    v.TestDateIso = "2023-01-01";
    for (int r = 0; r < 3; ++r) {
        for (int s = 0; s < 4; ++s) {
            v.Scores.Count[r][s] = 6;
            v.Scores.Mean[r][s] = r == 2 ? 20.25 + s : base + 10 * r + s;
        }
        v.Scores.Global[r] = r == 2 ? 21.25 : base + 10 * r + 1;
    }
    return v;
}

// Gives each test four visits: a complete one, one with only the first condition, one with a mean
// that lies on a rounding tie, and one that is unrecorded with its file gone. Tests alter visits
// or failure first, then call Open; the window's two callbacks read and write the fixture, and
// asked and opened record what the window passed to them.
class HistoryWindowTest : public CliTest {
  protected:
    void SetUp() override {
        // The base class goes first, since Dir is used to build the paths below.
        CliTest::SetUp();
        savedDataPath = DataPath;
        // The trailing slash matters: the export test expects the suggested file name to follow
        // DataPath directly.
        DataPath = (Dir / "data").string() + "/";
        fs::create_directories(Dir / "data");
        // The files must exist on disk, because opening a visit is refused when its file is not
        // there. Their content is never parsed here, as opening ends in a callback that only notes
        // the path.
        for (const char* name : {"first.KSQ", "second.KSQ", "third.KSQ"}) {
            const fs::path p = Dir / "data" / name;
            std::ofstream(p) << "a subject";
            files.push_back(p.string());
        }
        visits = {MakeVisit(files[0], "03/02/2023", 60), MakeVisit(files[1], "04/11/2023", 50),
                  MakeVisit(files[2], "01/09/2024", 40.25)};
        // The scores for the second condition stay filled in, so blank cells in this row can only
        // come from the flag.
        visits[1].SecondEnabled = 0;  // only the first condition tested
        // This path is never created on disk. The visit keeps names and scores from MakeVisit,
        // which shows that the table leaves them out because Recorded is false, not because they
        // are empty.
        PatientVisit gone = MakeVisit((Dir / "data" / "gone.KSQ").string(), "no date", 0);
        gone.Recorded = false;
        gone.FileMissing = true;
        gone.BirthDate.clear();
        gone.Clinician.clear();
        gone.TestDateIso.reset();
        visits.push_back(gone);
    }
    void TearDown() override {
        // Restored before the base teardown, so a later test does not inherit a path inside this
        // test's folder.
        DataPath = savedDataPath;
        CliTest::TearDown();
    }

    // Creates the window and loads patient 1001 at once, so changes to visits or failure made
    // afterwards do not reach this load. The window comes back even when loading failed. Its
    // callbacks capture the fixture, so it must not outlive the test; holding it in a local of the
    // test body ensures that.
    std::unique_ptr<TfmPatientHistory> Open() {
        auto window = std::make_unique<TfmPatientHistory>(
            prompts,
            [this](const std::string& id) {
                asked.push_back(id);
                // The exception stands for an unreadable index; its text is expected to reach the
                // user through the prompts.
                if (failure) throw std::runtime_error(failure);
                return visits;
            },
            [this](const std::string& path) { opened.push_back(path); });
        window->ShowPatient("1001");
        return window;
    }
    static std::string CellText(const QTableWidget* table, int row, int column) {
        const QTableWidgetItem* item = table->item(row, column);
        return item ? item->text().toStdString() : "<none>";
    }
    static std::vector<std::string> RowTexts(const QTableWidget* table, int row) {
        std::vector<std::string> texts;
        texts.reserve(static_cast<std::size_t>(table->columnCount()));
        for (int c = 0; c < table->columnCount(); ++c) texts.push_back(CellText(table, row, c));
        return texts;
    }
    // The rectangle is in viewport coordinates, so mouse events at this point go to
    // table->viewport(), not to the table.
    static QPoint CellCentre(QTableWidget* table, int row, int column) {
        return table->visualRect(table->model()->index(row, column)).center();
    }

    std::string savedDataPath;
    std::vector<std::string> files;
    std::vector<PatientVisit> visits;
    std::vector<std::string> asked, opened;
    // Null means that loading succeeds.
    const char* failure = nullptr;
    ScriptedPrompts prompts;
};

using Texts = std::vector<std::string>;

TEST_F(HistoryWindowTest, TheTableListsEveryVisitWithItsScoresAndMarksWhatIsMissing) {
    const auto w = Open();
    EXPECT_EQ(asked, Texts{"1001"});
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->windowTitle(), "Patient History - 1001");
    QTableWidget* table = w->VisitsTable;
    ASSERT_EQ(table->columnCount(), 20);
    EXPECT_EQ(table->horizontalHeaderItem(0)->text(), "Test date");
    EXPECT_EQ(table->horizontalHeaderItem(4)->text(), "First\nGBL");
    EXPECT_EQ(table->horizontalHeaderItem(10)->text(), "Second\nEC");
    EXPECT_EQ(table->horizontalHeaderItem(18)->text(), "Change\nAV");
    EXPECT_EQ(table->horizontalHeaderItem(19)->text(), "File");
    ASSERT_EQ(table->rowCount(), 4);

    // Columns 4 to 18 are three groups of five, the global first and then the four means. The
    // change group shows 21.25 as 21.3 and 20.25 as 20.3, since ties round away from zero;
    // rounding ties to even would give 21.2 and 20.2.
    EXPECT_EQ(RowTexts(table, 0), (Texts{"03/02/2023", "A",    "U/A",  "Dr. Berg", "61.0", "60.0",     "61.0",
                                         "62.0",       "63.0", "71.0", "70.0",     "71.0", "72.0",     "73.0",
                                         "21.3",       "20.3", "21.3", "22.3",     "23.3", "first.KSQ"}));
    // The second condition was not tested: its values and the change are left empty.
    EXPECT_EQ(RowTexts(table, 1), (Texts{"04/11/2023", "A",    "U/A", "Dr. Berg", "51.0", "50.0",      "51.0",
                                         "52.0",       "53.0", "",    "",         "",     "",          "",
                                         "",           "",     "",    "",         "",     "second.KSQ"}));
    EXPECT_EQ(CellText(table, 2, 5), "40.3");  // 40.25 rounds half away from zero
    // A visit the index never recorded, whose file is gone.
    Texts gone(20, "");
    // Three cells carry text and the other seventeen are blank, though the visit has names and
    // scores. The full path is left to the tooltip checked below.
    gone[0] = "no date";
    gone[3] = "not recorded";
    gone[19] = "file missing";
    EXPECT_EQ(RowTexts(table, 3), gone);
    for (int c = 0; c < 20; ++c) {
        EXPECT_EQ(table->item(3, c)->foreground().color(), QColor(0x80, 0x80, 0x80)) << c;
        // The first row is the control: grey must mark the unrecorded visit, not be the table's
        // usual colour.
        EXPECT_NE(table->item(0, c)->foreground().color(), QColor(0x80, 0x80, 0x80)) << c;
    }
    EXPECT_THAT(table->item(3, 19)->toolTip().toStdString(), HasSubstr("gone.KSQ"));
    EXPECT_EQ(table->item(0, 5)->textAlignment(), int(Qt::AlignRight | Qt::AlignVCenter));
    EXPECT_EQ(table->currentRow(), 3);  // the latest visit

    // The count includes the visit that was never recorded, while the name and birth date come
    // from one that was.
    EXPECT_EQ(w->PatientLabel->text().toStdString(),
              "ID: 1001    NAME: Salo, Eva    BIRTH DATE: 02/03/1950    4 visits");
    EXPECT_FALSE(w->WarningLabel->isVisible());
}

// A visit without a date comes last, unplaced in time: it neither names the patient nor shows an empty date.
TEST_F(HistoryWindowTest, AVisitWithoutADateSaysSoAndTheLatestDatedVisitNamesThePatient) {
    // SetUp stores the literal text "no date" here; clearing it makes the window supply those
    // words itself. The different last name then shows which visit the patient line is taken from.
    visits[3].TestDate.clear();
    visits[3].LastName = "Lindqvist";
    const auto w = Open();
    EXPECT_EQ(CellText(w->VisitsTable, 3, 0), "no date");
    EXPECT_THAT(w->PatientLabel->text().toStdString(), HasSubstr("NAME: Salo, Eva "));
    // The printed table must use the same words as the one on screen.
    EXPECT_EQ(w->PrintInputs().Rows[3].Cells[0], "no date");
}

// Tab leaves the table for the chosen view's button and the buttons below; the arrows move from visit
// to visit, and from view to view as in any group of choices.
TEST_F(HistoryWindowTest, TheKeyboardReachesEveryControl) {
    const auto w = Open();
    // Without an active window there may be no focus widget, and the key clicks below need one to
    // go to.
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    w->VisitsTable->setFocus();
    std::vector<QWidget*> walked;
    // Focus is noted before each Tab, so six rounds cover the five stops and the return to the
    // table.
    for (int i = 0; i < 6; ++i) {
        walked.push_back(QApplication::focusWidget());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    EXPECT_EQ(walked, (std::vector<QWidget*>{w->VisitsTable, w->FirstButton, w->PrintButton,
                                             w->ExportPdfButton, w->CloseButton, w->VisitsTable}));

    w->FirstButton->setFocus();
    // Down moves the focus within the view buttons; the view itself is checked only after Space.
    QTest::keyClick(w->FirstButton, Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), w->SecondButton);
    QTest::keyClick(w->SecondButton, Qt::Key_Space);
    EXPECT_EQ(w->View(), HistoryChartView::Second);

    w->VisitsTable->setFocus();
    w->VisitsTable->setCurrentCell(1, 0);
    QTest::keyClick(w->VisitsTable, Qt::Key_Up);
    EXPECT_EQ(w->VisitsTable->currentRow(), 0);
}

// Within the screen's free area, the task bar's room left, whatever the screen.
TEST_F(HistoryWindowTest, TheWindowFitsTheScreen) {
    const auto w = Open();
    const QRect area = w->screen()->availableGeometry();
    // The frame geometry includes the title bar and borders, which the plain geometry leaves out.
    EXPECT_TRUE(area.contains(w->frameGeometry()))
        << area.width() << "x" << area.height() << " holds " << w->frameGeometry().width() << "x"
        << w->frameGeometry().height();
}

TEST_F(HistoryWindowTest, AWarningLineNamesTheValuesTheVisitsDisagreeOn) {
    visits[1].LastName = "Sallo";
    // Dates are read month first, so this is March 2 while the others have February 3: a real
    // disagreement, not another spelling. The visit without a birth date takes no part.
    visits[2].BirthDate = "3/2/1950";
    visits[2].FirstName = " EVA ";  // the same name typed differently
    const auto w = Open();
    EXPECT_TRUE(w->WarningLabel->isVisible());
    EXPECT_EQ(
        w->WarningLabel->text().toStdString(),
        "These visits disagree on the last name (Salo, Sallo) and the birth date (02/03/1950, 3/2/1950): "
        "check that this ID was not given to two people.");
}

// Each case lists one value per visit, and the three lists must be equally long because
// Last.size() sets the number of visits. Empty values are ignored, and differing ones are named
// once in order of first appearance: A, B, A, C gives "A, B, C". Text that is no real day, such as
// 02/30/1950, is compared as trimmed text.
TEST(VisitsDisagreement, ComparesNamesWithoutCaseAndDatesAsDays) {
    struct Case {
        Texts Last, First, Birth;
        const char* Expected;
    } cases[] = {
        {{"Salo", "SALO ", ""}, {"Eva", "eva", "Eva"}, {"02/03/1950", "2/3/1950", "1950-02-03"}, ""},
        {{"Salo"}, {"Eva"}, {"02/30/1950"}, ""},  // one visit agrees with itself
        {{"Salo", "Salo"}, {"Eva", "Ewa"}, {"", ""}, "the first name (Eva, Ewa)"},
        {{"Salo", "Salo"}, {"Eva", "Eva"}, {"02/30/1950", "02/30/1950 "}, ""},  // the same text, not a day
        {{"A", "B", "A", "C"}, {"", "", "", ""}, {"", "", "", ""}, "the last name (A, B, C)"},
        {{"A", "B"},
         {"X", "Y"},
         {"01/01/1960", "01/02/1960"},
         "the last name (A, B), the first name (X, Y) and the birth date (01/01/1960, 01/02/1960)"},
    };
    for (const Case& k : cases) {
        std::vector<PatientVisit> visits(k.Last.size());
        for (std::size_t i = 0; i < visits.size(); ++i) {
            visits[i].LastName = k.Last[i];
            visits[i].FirstName = k.First[i];
            visits[i].BirthDate = k.Birth[i];
        }
        const std::string text = VisitsDisagreement(visits);
        // Agreement yields an entirely empty text, without the introduction or the closing advice.
        if (std::string(k.Expected).empty()) {
            EXPECT_EQ(text, "") << k.Last[0];
        } else {
            EXPECT_EQ(text, std::string("These visits disagree on ") + k.Expected +
                                ": check that this ID was not given to two people.");
        }
    }
}

TEST_F(HistoryWindowTest, TheViewButtonsChooseTheChart) {
    const auto w = Open();
    // Tells which chart is drawn by painting it on a recording canvas and looking for each known
    // title, so the test checks the painted result and not just the button state.
    const auto titleOf = [&] {
        RecordingCanvas canvas(676, 300, 13, 7);
        w->PaintChart(canvas);
        for (const char* title :
             {"Scores over visits (UNAIDED)", "Scores over visits (AIDED)", "Benefit over visits"})
            if (!canvas.TextsEqual(title).empty()) return std::string(title);
        return std::string("none");
    };
    EXPECT_TRUE(w->FirstButton->isChecked());
    EXPECT_EQ(titleOf(), "Scores over visits (UNAIDED)");
    QTest::mouseClick(w->ChangeButton, Qt::LeftButton);
    EXPECT_EQ(w->View(), HistoryChartView::Change);
    EXPECT_TRUE(w->ChangeButton->isChecked());
    EXPECT_FALSE(w->FirstButton->isChecked());
    EXPECT_EQ(titleOf(), "Benefit over visits");
    QTest::mouseClick(w->SecondButton, Qt::LeftButton);
    EXPECT_EQ(titleOf(), "Scores over visits (AIDED)");

    // The chart's points are the visits': in the Second view the visit without it and the one never
    // recorded have none.
    RecordingCanvas canvas(676, 300, 13, 7);
    w->PaintChart(canvas);
    // Of the four visits only the first and third have second-condition scores, hence two points.
    EXPECT_EQ(canvas.TextsEqual("G").size(), 2u);
    // Visits without a point still keep their date label, so gaps in the series stay visible.
    EXPECT_EQ(canvas.TextsEqual("04/11/2023").size(), 1u);
    EXPECT_EQ(canvas.TextsEqual("no date").size(), 1u);
}

TEST_F(HistoryWindowTest, DoubleClickOrEnterOpensTheVisitsFileAndAMissingOneIsReported) {
    const auto w = Open();
    QTableWidget* table = w->VisitsTable;
    // A single click comes first, as with a real mouse; one entry in opened shows that it does not
    // open the file by itself.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, CellCentre(table, 1, 0));
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, CellCentre(table, 1, 0));
    EXPECT_EQ(opened, Texts{files[1]});

    // The cell is in the clinician column: the row decides which file opens, not the column.
    table->setCurrentCell(0, 3);
    QTest::keyClick(table, Qt::Key_Return);
    EXPECT_EQ(opened, (Texts{files[1], files[0]}));
    EXPECT_TRUE(w->isVisible());  // the window stays open beside the main window

    table->setCurrentCell(3, 0);
    // Key_Enter is the keypad key and Key_Return the main one; both must open a visit.
    QTest::keyClick(table, Qt::Key_Enter);
    ASSERT_EQ(prompts.Errors.size(), 1u);
    EXPECT_THAT(prompts.Errors[0], HasSubstr("gone.KSQ"));
    EXPECT_THAT(prompts.Errors[0], HasSubstr("no longer there"));
    // A file deleted since the window was filled is caught as well.
    fs::remove(files[2]);
    // This visit's FileMissing is still false, so the refusal has to come from looking at the disk
    // when it is opened.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, CellCentre(table, 2, 0));
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, CellCentre(table, 2, 0));
    EXPECT_EQ(prompts.Errors.size(), 2u);
    EXPECT_EQ(opened.size(), 2u);
}

TEST_F(HistoryWindowTest, PrintRunsOneJobPerCopyOfTheChartAndTheTable) {
    const auto w = Open();
    // Changing the view first shows that the printout follows the chosen chart, as "Benefit over
    // visits" is expected in each job.
    QTest::mouseClick(w->ChangeButton, Qt::LeftButton);
    prompts.PrinterCopies = {2};
    QTest::mouseClick(w->PrintButton, Qt::LeftButton);
    ASSERT_EQ(prompts.Jobs.size(), 2u);
    for (const RecordedJob& job : prompts.Jobs) {
        EXPECT_EQ(job.Title, HistoryReportJobTitle);
        std::vector<std::string> texts;
        for (const RecordedOp& op : job.Ops)
            if (op.Op == CanvasOp::TextOut) texts.push_back(op.Text);
        // (The recorded page measures every character 60 wide, so the table's texts are cut; the PDF test
        // reads them whole.)
        for (const char* text :
             {"Voranel (KESTO) Patient History", "ID: 1001    NAME: Salo, Eva    BIRTH DATE: 02/03/1950",
              "Benefit over visits", "Page 1 of 1"})
            EXPECT_NE(std::find(texts.begin(), texts.end(), text), texts.end()) << text;
    }
    prompts.PrinterCopies = {0};  // cancelled
    QTest::mouseClick(w->PrintButton, Qt::LeftButton);
    EXPECT_EQ(prompts.Jobs.size(), 2u);
    // The cancelled attempt did ask for a printer, but added no job.
    EXPECT_EQ(prompts.Asked, (Texts{"AskPrinter", "AskPrinter"}));
}

TEST_F(HistoryWindowTest, ExportWritesARealPdfWhereTheUserChose) {
    const auto w = Open();
    const std::string pdf = Out("Salo history.pdf");
    prompts.SaveFileAnswers = {pdf};
    QTest::mouseClick(w->ExportPdfButton, Qt::LeftButton);
    ASSERT_EQ(prompts.Asked.size(), 1u);
    // The recorded entry joins the dialog title and the suggested path with a bar; the suggestion
    // contains the patient's ID.
    EXPECT_EQ(prompts.Asked[0], "AskSaveFile Export History as PDF|" + DataPath + "KESTO history 1001.pdf");
    // Errors[0] is evaluated only when the check fails, that is, when there is an entry to read.
    EXPECT_TRUE(prompts.Errors.empty()) << prompts.Errors[0];
    // Reading the file back with an outside program proves that it is a valid PDF with extractable
    // text. The final "-" sends that text to standard output.
    const ProcessRun text = Exec("pdftotext", {"-layout", pdf, "-"});
    ASSERT_EQ(text.Exit, 0) << text.Err;
    for (const char* t :
         {"Patient History", "Salo, Eva", "Scores over visits (UNAIDED)", "04/11/2023", "file missing"})
        EXPECT_THAT(text.Out, HasSubstr(t));

    // A folder that is not there: the error names the file, and nothing is written.
    prompts.SaveFileAnswers = {Out("no such folder/history.pdf")};
    QTest::mouseClick(w->ExportPdfButton, Qt::LeftButton);
    ASSERT_EQ(prompts.Errors.size(), 1u);
    EXPECT_THAT(prompts.Errors[0], HasSubstr("no such folder/history.pdf"));
    prompts.SaveFileAnswers = {std::nullopt};  // cancelled
    QTest::mouseClick(w->ExportPdfButton, Qt::LeftButton);
    // Still the one error from the missing folder: cancelling is not reported as a failure.
    EXPECT_EQ(prompts.Errors.size(), 1u);
}

// A failed load is kept apart from an empty result: it gives one error and no window, whereas an
// unknown ID opens a window with no rows.
TEST_F(HistoryWindowTest, AnIndexThatCannotBeReadIsReportedAndTheWindowStaysClosed) {
    failure = "Patient index \"/x/KESTO2.sqlite\": opening failed: unable to open database file";
    const auto w = Open();
    ASSERT_EQ(prompts.Errors.size(), 1u);
    EXPECT_THAT(prompts.Errors[0], HasSubstr("unable to open"));
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(w->VisitsTable->rowCount(), 0);
}

TEST_F(HistoryWindowTest, AnUnknownIdShowsAnEmptyHistoryThatSaysSo) {
    visits.clear();
    const auto w = Open();
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->VisitsTable->rowCount(), 0);
    EXPECT_EQ(w->PatientLabel->text().toStdString(),
              "ID: 1001    0 visits: none are recorded in the patient index under this ID");
    EXPECT_TRUE(prompts.Errors.empty());
}

TEST_F(HistoryWindowTest, LooksRight) {
    // A differing last name brings up the warning line, so the picture includes it.
    visits[2].LastName = "Sallo";
    const auto w = Open();
    QCoreApplication::processEvents();
    const QImage shot = w->grab().toImage();
    // The picture is kept for a person to look at; the test itself only requires that it can be
    // saved.
    ASSERT_TRUE(shot.save(QString(KESTO_BINARY_DIR) + "/history_window.png"));
    // The chart is painted: its box holds the global line's red.
    const QImage chart = w->ChartBox->grab().toImage();
    // Counts pure red pixels after masking off the alpha byte. Blended edge pixels do not count,
    // so the threshold is well below the length of a line across the chart.
    int red = 0;
    for (int y = 0; y < chart.height(); ++y)
        for (int x = 0; x < chart.width(); ++x) red += (chart.pixel(x, y) & 0xFFFFFF) == 0xFF0000;
    EXPECT_GT(red, 50);
}

}  // namespace
