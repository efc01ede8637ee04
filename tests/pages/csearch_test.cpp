// The patient search dialog driven through its real widgets over a real SQLite index in a temporary folder.
#include "pages/csearch.h"

#include "index/index_backends.h"
#include "index/index_test_support.h"
#include "index/patient_index.h"
#include "support/scripted_prompts.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using ::testing::HasSubstr;

// Each test gets a fresh fixture. Its members, the dialog among them, are built before SetUp
// points StartFolder at the temporary folder, so these tests need a dialog that looks up the
// folder when it lists rows, not when it is constructed.
class CSearchTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(start.dir.isValid());
        savedStartFolder = StartFolder;
        StartFolder = start.Folder();
    }
    void TearDown() override { StartFolder = savedStartFolder; }

    // Writes a real subject file and records it as a save would.
    std::string Save(const std::string& name, const std::string& id, const std::string& last,
                     const std::string& date) {
        // The returned path is the very string given to the index, so a test can compare it with
        // ChosenPath() byte for byte. The fixed save time keeps the runs alike, and an empty date
        // is allowed.
        std::string path = start.PathOf(name);
        const SubjectRecord record = SubjectWith(id, last, "", date);
        WriteSubjectFile(path, record);
        RecordSavedSubject(start.Folder(), path, record, "2024-01-01T00:00:00Z");
        return path;
    }
    // Saved out of order on purpose of the row numbers below: the grid lists by ID, and "120"
    // comes before "12A" because '0' sorts before 'A'. Smith is therefore row 0, O'Brien row 1 and
    // Salo row 2.
    void SaveThree() {
        obrien = Save("obrien.KSQ", "12A", "O'Brien", "01/02/2024");
        smith = Save("smith.KSQ", "120", "Smith", "03/15/2023");
        other = Save("other.KSQ", "300", "Salo", "01/05/2024");
    }

    template <typename T>
    T* Child(const char* name) {
        // Widgets are found by object name at any depth, so these names are part of what the tests
        // rely on. Renaming one in the dialog fails here, with the name in the message.
        T* child = dialog.findChild<T*>(name);
        EXPECT_NE(child, nullptr) << name;
        return child;
    }
    QTableView* Grid() { return Child<QTableView>("SearchResultsGrid"); }
    int RowCount() { return Grid()->model()->rowCount(); }
    // With no current cell the index is invalid and its row is -1, so a check for row 0 also
    // proves that a row is current.
    int CurrentRow() { return Grid()->currentIndex().row(); }
    QString Cell(int row, int column) { return Grid()->model()->index(row, column).data().toString(); }
    // The row indicator's text of a row: the mark of the current row, else empty.
    QString Mark(int row) { return Grid()->model()->headerData(row, Qt::Vertical).toString(); }

    // "ID|Name|Test Date" of each grid row, as shown.
    std::vector<std::string> GridRows() {
        std::vector<std::string> rows;
        rows.reserve(static_cast<std::size_t>(RowCount()));
        for (int r = 0; r < RowCount(); ++r)
            rows.push_back(Cell(r, 0).toStdString() + "|" + Cell(r, 1).toStdString() + "|" +
                           Cell(r, 2).toStdString());
        return rows;
    }
    void Type(const char* box, const QString& text) {
        QLineEdit* edit = Child<QLineEdit>(box);
        // Clearing first makes the text replace what an earlier step typed, and an empty text just
        // empties the box. Nothing is searched until a test clicks Search or presses Enter.
        edit->clear();
        QTest::keyClicks(edit, text);
    }
    void ClickSearch() { QTest::mouseClick(Child<QToolButton>("SearchButton"), Qt::LeftButton); }
    void ClickOk() { QTest::mouseClick(Child<QPushButton>("OkButton"), Qt::LeftButton); }
    QPoint CellCentre(int row, int column) {
        // visualRect gives viewport coordinates, so clicks at this point must go to
        // Grid()->viewport() and not to the grid itself, whose frame and row indicator would shift
        // them.
        return Grid()->visualRect(Grid()->model()->index(row, column)).center();
    }

    // The order of these members matters: the dialog is built from prompts and so comes after it.
    // Destruction runs backwards, so the dialog goes before the prompts and the temporary folder.
    StartFolderFixture start;
    std::string savedStartFolder;
    ScriptedPrompts prompts;
    TfmCSearch dialog{prompts};
    // Paths filled in by SaveThree; they stay empty in tests that do not call it.
    std::string obrien, smith, other;
};

using Rows = std::vector<std::string>;

TEST_F(CSearchTest, LaysOutItsControlsAsDesigned) {
    // Showing comes first because isVisible() on a header is true only when the dialog around it
    // is visible as well.
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), "Patient Search Form");
    EXPECT_EQ(dialog.size(), QSize(426, 251));
    EXPECT_EQ(Child<QLabel>("Label1")->text(), "Search on fields");
    EXPECT_EQ(Child<QLabel>("Label1")->geometry(), QRect(18, 16, 114, 20));
    EXPECT_EQ(Child<QLabel>("Label1")->font().pointSize(), 12);
    EXPECT_EQ(Child<QLabel>("Label2")->text(), "ID");
    EXPECT_EQ(Child<QLabel>("Label2")->pos(), QPoint(19, 41));
    EXPECT_EQ(Child<QLabel>("Label3")->text(), "Last Name");
    EXPECT_EQ(Child<QLabel>("Label3")->pos(), QPoint(101, 41));
    EXPECT_EQ(Child<QLabel>("Label4")->text(), "Test Date");
    EXPECT_EQ(Child<QLabel>("Label4")->pos(), QPoint(271, 42));
    EXPECT_EQ(Child<QLineEdit>("EditSearchID")->geometry(), QRect(15, 59, 81, 21));
    EXPECT_EQ(Child<QLineEdit>("EditSearchName")->geometry(), QRect(103, 59, 160, 21));
    EXPECT_EQ(Child<QLineEdit>("EditSearchDate")->geometry(), QRect(271, 59, 75, 21));
    QToolButton* search = Child<QToolButton>("SearchButton");
    EXPECT_EQ(search->geometry(), QRect(358, 37, 52, 44));
    EXPECT_EQ(search->text(), "Search");
    EXPECT_TRUE(search->autoRaise());
    EXPECT_EQ(search->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
    QTableView* grid = Grid();
    EXPECT_EQ(grid->geometry(), QRect(13, 87, 397, 120));
    EXPECT_EQ(grid->model()->columnCount(), 3);
    EXPECT_EQ(grid->columnWidth(0), 58);
    EXPECT_EQ(grid->columnWidth(1), 209);
    EXPECT_FALSE(grid->horizontalHeader()->isVisible());  // no title row
    EXPECT_TRUE(grid->verticalHeader()->isVisible());     // the row indicator
    EXPECT_FALSE(grid->showGrid());
    EXPECT_EQ(grid->editTriggers(), QAbstractItemView::NoEditTriggers);
    QPushButton* ok = Child<QPushButton>("OkButton");
    EXPECT_EQ(ok->geometry(), QRect(173, 217, 75, 25));
    EXPECT_EQ(ok->text(), "&Ok");
    EXPECT_TRUE(ok->isDefault());
}

// A screen reader names each search box after its label.
TEST_F(CSearchTest, EachSearchBoxCarriesItsLabelsName) {
    const struct {
        const char* Box;
        const char* Name;
    } boxes[] = {{"EditSearchID", "ID"}, {"EditSearchName", "Last Name"}, {"EditSearchDate", "Test Date"}};
    for (const auto& b : boxes) EXPECT_EQ(Child<QLineEdit>(b.Box)->accessibleName(), b.Name) << b.Box;
}

TEST_F(CSearchTest, ShowingListsEveryRowAndSearchFiltersByTheBoxes) {
    SaveThree();
    dialog.show();
    // Rows come in ID order, not in the order they were saved.
    EXPECT_EQ(GridRows(), (Rows{"120|Smith|03/15/2023", "12A|O'Brien|01/02/2024", "300|Salo|01/05/2024"}));

    // Blanks around the text are ignored and the rest is matched as a prefix: "12" finds 120 and
    // 12A but not 300.
    Type("EditSearchID", " 12 ");
    ClickSearch();
    EXPECT_EQ(GridRows(), (Rows{"120|Smith|03/15/2023", "12A|O'Brien|01/02/2024"}));

    // The ID box still holds " 12 ", so the two boxes must both match. The lower-case text shows
    // that case is ignored, and its apostrophe has to reach the query as plain text.
    Type("EditSearchName", "o'b");
    ClickSearch();
    EXPECT_EQ(GridRows(), (Rows{"12A|O'Brien|01/02/2024"}));

    // With the ID box emptied it no longer filters. "S" leaves Smith and Salo, "01/" leaves
    // O'Brien and Salo, and Salo alone meets both.
    Type("EditSearchID", "");
    Type("EditSearchName", "S");
    Type("EditSearchDate", "01/");
    ClickSearch();
    EXPECT_EQ(GridRows(), (Rows{"300|Salo|01/05/2024"}));
    EXPECT_TRUE(prompts.Errors.empty());
}

TEST_F(CSearchTest, OkOnARowHandsBackItsFile) {
    SaveThree();
    dialog.show();
    // The click lands in the name column: any cell chooses its whole row, and the mark in the row
    // indicator follows.
    QTest::mouseClick(Grid()->viewport(), Qt::LeftButton, {}, CellCentre(1, 1));
    EXPECT_EQ(CurrentRow(), 1);
    EXPECT_EQ(Mark(1), QString(QChar(0x25B8)));
    EXPECT_EQ(Mark(0), QString());
    ClickOk();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.ChosenPath(), obrien);
}

TEST_F(CSearchTest, EnterInASearchBoxSearchesAndEnterInTheGridChoosesTheRow) {
    SaveThree();
    dialog.show();
    ASSERT_EQ(CurrentRow(), 0);  // Smith, highlighted by the listing on show
    struct Case {
        const char* Box;
        const char* Text;
    };
    for (const auto& [box, text] :
         {Case{"EditSearchID", "300"}, Case{"EditSearchName", "Salo"}, Case{"EditSearchDate", "01/05"}}) {
        // All the boxes are emptied on each pass, since they filter together and text left from
        // the pass before would narrow this one too.
        for (const char* each : {"EditSearchID", "EditSearchName", "EditSearchDate"}) Type(each, "");
        Type(box, text);
        // OkButton is the default button, so an Enter that got through to it would accept the
        // dialog. The visibility check below proves that the search box kept the key for itself.
        QTest::keyClick(Child<QLineEdit>(box), Qt::Key_Return);
        EXPECT_TRUE(dialog.isVisible()) << box;
        EXPECT_EQ(GridRows(), (Rows{"300|Salo|01/05/2024"})) << box;
    }
    // The last search left Salo's row alone in the grid and made it current, so Enter needs no
    // click first. This is the keypad's Enter; the boxes above were given Return.
    QTest::keyClick(Grid(), Qt::Key_Enter);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.ChosenPath(), other);
}

TEST_F(CSearchTest, DoubleClickOnARowHandsBackItsFile) {
    SaveThree();
    dialog.show();
    // An item view reports a double click only on the cell that took the press before it, and this
    // single click supplies that press.
    QTest::mouseClick(Grid()->viewport(), Qt::LeftButton, {}, CellCentre(2, 0));
    QTest::mouseDClick(Grid()->viewport(), Qt::LeftButton, {}, CellCentre(2, 0));
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.ChosenPath(), other);
}

TEST_F(CSearchTest, ARowWhoseFileHasGoneSaysSoAndTheDialogStaysOpen) {
    SaveThree();
    // Only the file goes; its index entry stays. The listing comes from the index, so Smith is
    // still row 0, and the loss comes to light when OK is pressed.
    ASSERT_TRUE(QFile::remove(QString::fromStdString(smith)));
    dialog.show();
    ASSERT_EQ(CurrentRow(), 0);  // the first row, Smith's
    ClickOk();
    ASSERT_EQ(prompts.Errors.size(), 1u);
    EXPECT_THAT(prompts.Errors[0], HasSubstr(smith));
    EXPECT_THAT(prompts.Errors[0], HasSubstr("no longer there"));
    EXPECT_TRUE(dialog.isVisible());
    // A failed choice must leave no path behind, or a caller would try to open the missing file.
    EXPECT_FALSE(dialog.ChosenPath().has_value());

    // Another row still opens.
    QTest::mouseClick(Grid()->viewport(), Qt::LeftButton, {}, CellCentre(1, 0));
    ClickOk();
    EXPECT_EQ(dialog.ChosenPath(), obrien);
}

TEST_F(CSearchTest, OkWithNoRowsClosesWithoutAChoice) {
    dialog.show();
    EXPECT_EQ(RowCount(), 0);
    ClickOk();
    // Accepted alone does not mean that a file was chosen: a caller has to look at ChosenPath() as
    // well.
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_FALSE(dialog.ChosenPath().has_value());
    EXPECT_TRUE(prompts.Errors.empty());
}

TEST_F(CSearchTest, AnUnusableDatabaseShowsItsErrorAndAnEmptyGrid) {
    SaveThree();
    dialog.show();
    ASSERT_EQ(RowCount(), 3);
    // The file is overwritten after a good listing, so the failure belongs to the new search. Its
    // first bytes are no SQLite header, which SQLite reports as "not a database". The three rows
    // already listed must go, because they do not answer the search that failed.
    WriteBytes(start.SqliteFile(), std::string(2048, 'x'));  // now damaged
    ClickSearch();
    ASSERT_EQ(prompts.Errors.size(), 1u);
    EXPECT_THAT(prompts.Errors[0], HasSubstr(start.SqliteFile()));
    EXPECT_THAT(prompts.Errors[0], HasSubstr("not a database"));
    EXPECT_EQ(RowCount(), 0);
    EXPECT_TRUE(dialog.isVisible());
}

TEST_F(CSearchTest, ShowingAgainSearchesAfreshAndForgetsTheLastChoice) {
    SaveThree();
    dialog.show();
    // No row was clicked: the listing itself made row 0 current, which is Smith's.
    ClickOk();
    ASSERT_EQ(dialog.ChosenPath(), smith);
    // The ID "000" sorts before "120", so the late save must turn up as row 0. It appears only if
    // showing the dialog runs the search again instead of keeping the old three rows.
    const std::string late = Save("late.KSQ", "000", "Early", "");
    dialog.show();
    EXPECT_FALSE(dialog.ChosenPath().has_value());
    EXPECT_EQ(RowCount(), 4);
    EXPECT_EQ(Cell(0, 1), "Early");
}

TEST_F(CSearchTest, HistoryClosesTheDialogAskingForTheSelectedRowsId) {
    dialog.show();
    QPushButton* history = Child<QPushButton>("HistoryButton");
    EXPECT_EQ(history->geometry(), QRect(335, 217, 75, 25));
    EXPECT_FALSE(history->isEnabled());  // no rows, nothing to ask for
    // The dialog is already open, so these saves stay unseen until the search below lists them and
    // thereby enables the button.
    SaveThree();
    ClickSearch();
    EXPECT_TRUE(history->isEnabled());
    QTest::mouseClick(Grid()->viewport(), Qt::LeftButton, {}, CellCentre(1, 1));
    QTest::mouseClick(history, Qt::LeftButton);
    // History also ends in Accepted, just as OK does. What tells them apart is which value is set:
    // here the ID of row 1 and no path, after OK a path and no ID.
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.HistoryId(), "12A");
    EXPECT_FALSE(dialog.ChosenPath().has_value());

    // Shown again, the dialog forgets it; OK hands back a file and no ID.
    dialog.show();
    EXPECT_FALSE(dialog.HistoryId().has_value());
    ClickOk();
    // Showing again made row 0 current once more, so OK gives Smith and not the O'Brien row used
    // for the history.
    EXPECT_EQ(dialog.ChosenPath(), smith);
    EXPECT_FALSE(dialog.HistoryId().has_value());
}

TEST_F(CSearchTest, AFileWhoseNameIsNotUtf8OpensByItsBytes) {
    // In UTF-8 the byte E4 has to be followed by continuation bytes, and 'i' is not one. Passing
    // this path through a QString as UTF-8 would replace the byte for good, so the path has to
    // travel as raw bytes from the index to the file check and to ChosenPath().
    const std::string path = start.Folder() + "\xE4ij\xE4l\xE4.KSQ";  // Latin-1 bytes, not UTF-8
    const SubjectRecord record = SubjectWith("500", "Aijala", "", "02/02/2024");
    WriteSubjectFile(path, record);
    RecordSavedSubject(start.Folder(), path, record, "2024-01-01T00:00:00Z");
    dialog.show();
    ASSERT_EQ(GridRows(), (Rows{"500|Aijala|02/02/2024"}));
    ClickOk();
    // The streamed text is evaluated only when the check fails, so front() is never called on an
    // empty list.
    EXPECT_TRUE(prompts.Errors.empty()) << prompts.Errors.front();
    EXPECT_EQ(dialog.ChosenPath(), path);
}

TEST_F(CSearchTest, MovingTheCurrentRowTellsOnlyTheTwoRowsWhoseMarkChanges) {
    SaveThree();
    dialog.show();
    ASSERT_EQ(CurrentRow(), 0);
    QAbstractItemModel* model = Grid()->model();
    // The spies are attached after the show, so the signals of the first listing are not counted.
    QSignalSpy marks(model, &QAbstractItemModel::headerDataChanged);
    QSignalSpy cells(model, &QAbstractItemModel::dataChanged);
    QSignalSpy layouts(model, &QAbstractItemModel::layoutChanged);
    QSignalSpy resets(model, &QAbstractItemModel::modelReset);
    QTest::keyClick(Grid(), Qt::Key_Down);
    EXPECT_EQ(CurrentRow(), 1);
    EXPECT_EQ(Mark(0), QString());
    EXPECT_EQ(Mark(1), QString(QChar(0x25B8)));
    // One signal for each row whose mark changes. Its arguments are the orientation, the first
    // section and the last, so a single-row signal has the same number twice: 0 and 0, then 1 and
    // 1.
    ASSERT_EQ(marks.size(), 2);
    for (int k = 0; k < 2; ++k) {
        EXPECT_EQ(marks[k][0].value<Qt::Orientation>(), Qt::Vertical);
        EXPECT_EQ(marks[k][1].toInt(), k);  // the row left, then the row reached
        EXPECT_EQ(marks[k][2].toInt(), k);
    }
    // A cursor move changes no cell text, so a cell, layout or reset signal here would mean
    // needless work for the view on every key press.
    EXPECT_EQ(cells.size(), 0);
    EXPECT_EQ(layouts.size(), 0);
    EXPECT_EQ(resets.size(), 0);
}

TEST_F(CSearchTest, ADatabaseFailureOnALaterPageIsShownOnceAndTheRowsReadStay) {
    std::vector<IndexEntry> rows;
    rows.reserve(2000);
    for (int n = 0; n < 2000; ++n)
        rows.push_back({"/clinic/" + std::to_string(n) + ".KSQ", "P" + std::to_string(10000 + n), "Name", "",
                        "d", std::nullopt});
    {
        // The inner block ends this PatientIndex before the dialog opens the same database and
        // before the file is overwritten.
        PatientIndex index(ReadIndexSettings(IniPathInFolder(start.Folder())));
        ASSERT_TRUE(index.RecordMany(rows, "t").empty());
    }
    dialog.show();
    const int listed = RowCount();
    // Rows must still be unread at this point, or no later page would be left to fail.
    ASSERT_LT(listed, 2000);
    WriteBytes(start.SqliteFile(), std::string(1 << 20, 'x'));  // damaged while the dialog lists it
    // Each Ctrl+End goes to the last listed row, where the view asks the model for more. Twenty
    // presses give a model that kept retrying plenty of chances to show the error again; exactly
    // one is allowed.
    for (int press = 0; press < 20; ++press) {
        QTest::keyClick(Grid(), Qt::Key_End, Qt::ControlModifier);
        QCoreApplication::processEvents();
    }
    ASSERT_EQ(prompts.Errors.size(), 1u);
    EXPECT_THAT(prompts.Errors[0], HasSubstr(start.SqliteFile()));
    // Unlike a failed new search, which empties the grid, a failed page keeps the rows already
    // read: they still answer the current search. canFetchMore() turning false is what stops
    // further attempts.
    EXPECT_EQ(RowCount(), listed);
    EXPECT_FALSE(Grid()->model()->canFetchMore({}));
    EXPECT_TRUE(dialog.isVisible());
}

TEST_F(CSearchTest, TheGridDrawsItsCellsExactlyAsTheStyleDoes) {
    Save("a.KSQ", "1001", "\xC4ij\xE4l\xE4", "03/04/2024");
    Save("b.KSQ", "10WWWWWWWWW", "Wwwwwwwwwwwwwwwwww", "11/12/2023");  // cut to fit its columns
    Save("c.KSQ", "1010", "Virtanen", "");
    dialog.show();
    Grid()->setFocus();
    // By ID the order is 1001, 1010, 10WWWWWWWWW, as digits sort before letters. Row 1 is thus
    // Virtanen with the empty date, so the comparison covers a selected row, an empty cell and cut
    // texts at once.
    QTest::keyClick(Grid(), Qt::Key_Down);  // a selected, focused row
    ASSERT_EQ(CurrentRow(), 1);
    // The view does not own its delegate, so the dialog's own one survives the swap and can be put
    // back.
    QAbstractItemDelegate* own = Grid()->itemDelegate();
    const QImage drawn = Grid()->grab().toImage();
    QStyledItemDelegate stock;
    Grid()->setItemDelegate(&stock);
    const QImage byTheStyle = Grid()->grab().toImage();
    // Needed before the test body ends: the stock delegate is a local and dies here, while the
    // dialog lives on in the fixture.
    Grid()->setItemDelegate(own);
    EXPECT_EQ(drawn, byTheStyle);
}

TEST_F(CSearchTest, LooksRight) {
    Save("a.KSQ", "1001", "\xC4ij\xE4l\xE4", "03/04/2024");
    Save("b.KSQ", "1002", "O'Brien", "11/12/2023");
    Save("c.KSQ", "1010", "Virtanen", "01/30/2024");
    dialog.show();
    Type("EditSearchID", "10");
    ClickSearch();
    // The pictures are left in the build folder to be looked at. The checks themselves cover only
    // that each one is written, can be read back and has the dialog's designed size.
    const QString png = QString(KESTO_BINARY_DIR) + "/csearch.png";
    ASSERT_TRUE(dialog.grab().save(png));
    EXPECT_EQ(QImage(png).size(), QSize(426, 251));

    // Moving through the grid with the keys: the current row marked and selected, the grid focused.
    Grid()->setFocus();
    QTest::keyClick(Grid(), Qt::Key_Down);
    ASSERT_EQ(CurrentRow(), 1);
    const QString focused = QString(KESTO_BINARY_DIR) + "/csearch_grid.png";
    ASSERT_TRUE(dialog.grab().save(focused));
    EXPECT_EQ(QImage(focused).size(), QSize(426, 251));
}

// Searches of thousands of rows, read a page at a time, on both databases.
class PagedSearchTest : public IndexBackendTest {
  protected:
    void SetUp() override {
        IndexBackendTest::SetUp();
        // A failed ASSERT in the base class returns only from the base SetUp, so this one has to
        // notice it and stop by itself.
        if (HasFatalFailure()) return;
        StartFolder = start.Folder();
    }
    void TearDown() override { StartFolder = savedStartFolder; }

    // Rows numbered first to first + count - 1: four visits to a patient, two of them on one date so
    // that the path decides their order, a last name of each row's own. The files need not exist.
    static std::vector<IndexEntry> Rows(int first, int count) {
        std::vector<IndexEntry> rows;
        // For n = 4 to 7 the ID is P0001 and the months are 01, 02, 03 and 02, so n = 5 and n = 7
        // tie on ID and date. Their paths are 99994 and 99992: counting down makes the later row
        // sort first, so an order by time of recording would show up as wrong.
        for (int n = first; n < first + count; ++n) {
            char id[16], date[16], name[16];
            std::snprintf(id, sizeof id, "P%04d", n / 4 % 10000);
            std::snprintf(date, sizeof date, "%02d/15/2024", n % 4 == 3 ? 2 : 1 + n % 4);
            std::snprintf(name, sizeof name, "Name%05d", n);
            rows.push_back(
                {"/clinic/" + std::to_string(99999 - n) + ".KSQ", id, name, "", date, std::nullopt});
        }
        return rows;
    }
    void Record(const std::vector<IndexEntry>& rows) {
        PatientIndex index(Settings());
        for (std::size_t at = 0; at < rows.size(); at += RecordBatchSize) {
            // The end is held to the size of the list, so a last batch that is not full stays
            // within it.
            const auto end = rows.begin() + std::ptrdiff_t(std::min(rows.size(), at + RecordBatchSize));
            ASSERT_TRUE(index.RecordMany({rows.begin() + std::ptrdiff_t(at), end}, "t").empty());
        }
    }

    // "ID|Name|Test Date" of each row PatientIndex::Search gives.
    std::vector<std::string> Searched(const IndexSearch& search) {
        // The expected answer for the grid: the same search run directly on the index, with all
        // rows returned at once and written in the same form as GridRows().
        const PatientIndex index(Settings());
        std::vector<std::string> rows;
        for (const IndexEntry& row : index.Search(search))
            rows.push_back(row.PatientId + "|" + row.LastName + "|" + row.TestDate);
        return rows;
    }

    QTableView* Grid() { return dialog.findChild<QTableView*>("SearchResultsGrid"); }
    std::vector<std::string> GridRows() {
        QAbstractItemModel* model = Grid()->model();
        std::vector<std::string> rows;
        // rowCount() covers only the pages fetched so far, so call ScrollToTheEnd() first to
        // compare a whole listing.
        for (int r = 0; r < model->rowCount(); ++r) {
            std::string row;
            for (int c = 0; c < 3; ++c)
                row += (c ? "|" : "") + model->index(r, c).data().toString().toStdString();
            rows.push_back(row);
        }
        return rows;
    }
    // Ctrl+End, as a user reaches for the last row, until the grid has fetched every page; how many
    // presses that took.
    int ScrollToTheEnd() {
        int presses = 0;
        // The limit of 1000 presses ends the loop if the model keeps promising rows that never
        // come; the comparison after it then fails instead of the test hanging.
        while (Grid()->model()->canFetchMore({}) && presses < 1000) {
            QTest::keyClick(Grid(), Qt::Key_End, Qt::ControlModifier);
            QCoreApplication::processEvents();
            ++presses;
        }
        return presses;
    }
    void Search(const std::string& id) {
        QLineEdit* box = dialog.findChild<QLineEdit*>("EditSearchID");
        // Replaces the ID only; the name and date boxes keep what they had.
        box->setText(QString::fromStdString(id));
        QTest::keyClick(box, Qt::Key_Return);
    }

    // Taken at construction, before SetUp can change StartFolder, so TearDown restores the right
    // folder even when SetUp stops early.
    std::string savedStartFolder = StartFolder;  // put back after the test
    ScriptedPrompts prompts;
    TfmCSearch dialog{prompts};
};

TEST_P(PagedSearchTest, ScrolledToTheEndTheGridListsEveryRowInTheOrderOfTheSearch) {
    Record(Rows(0, 5000));
    dialog.show();
    QCoreApplication::processEvents();
    EXPECT_LT(Grid()->model()->rowCount(), 1000);  // a page or two on show, not the whole table
    // Needing more than five presses shows that the rows arrive in pages, not all at the first
    // request.
    EXPECT_GT(ScrollToTheEnd(), 5);
    const std::vector<std::string> every = Searched({"", "", ""});
    ASSERT_EQ(every.size(), 5000u);
    EXPECT_EQ(GridRows(), every);
    // The presses above stop as soon as nothing is left to fetch, when the current row may still
    // be the end of an earlier page. One more press reaches the true last row, 4999.
    QTest::keyClick(Grid(), Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(Grid()->currentIndex().row(), 4999);
    EXPECT_EQ(Grid()->model()->headerData(4999, Qt::Vertical).toString(), QString(QChar(0x25B8)));

    // A typed prefix pages the same way: "p0" is the patients P0000 to P0999.
    Search("p0");
    ScrollToTheEnd();
    const std::vector<std::string> prefixed = Searched({"p0", "", ""});
    // 5000 rows at four to a patient make P0000 to P1249. The prefix keeps the first 1000
    // patients, hence 4000 rows, and the lower-case "p" matches as well.
    ASSERT_EQ(prefixed.size(), 4000u);
    EXPECT_EQ(GridRows(), prefixed);
    EXPECT_TRUE(prompts.Errors.empty()) << prompts.Errors.front();
}

TEST_P(PagedSearchTest, TheListStaysAsItWasWhenTheSearchRanUntilTheNextSearch) {
    Record(Rows(0, 1000));
    // Taken before the changes below, as the list the open dialog must go on showing.
    const std::vector<std::string> before = Searched({"", "", ""});
    dialog.show();
    QCoreApplication::processEvents();
    ASSERT_LT(Grid()->model()->rowCount(), 1000);
    // Saves elsewhere meanwhile: a row that sorts first, one that sorts last, and a row not yet
    // listed that changes its last name.
    std::vector<IndexEntry> changes = {
        {"/clinic/new-first.KSQ", "A0", "First", "", "01/01/2024", std::nullopt},
        {"/clinic/new-last.KSQ", "Z9", "Last", "", "01/01/2024", std::nullopt}};
    // The same number gives the same path, so this replaces a recorded row instead of adding one.
    // Row 999 belongs to P0249, the last patient, and so lies beyond the pages read so far.
    changes.push_back(Rows(999, 1).front());
    changes.back().LastName = "Renamed";
    Record(changes);

    ScrollToTheEnd();
    // Pages fetched after the saves must still show the old state: no A0 or Z9, and the old last
    // name in row 999.
    EXPECT_EQ(GridRows(), before);

    dialog.findChild<QToolButton*>("SearchButton")->click();
    ScrollToTheEnd();
    const std::vector<std::string> after = GridRows();
    // 1000 rows and the two new ones; the renamed row adds none.
    ASSERT_EQ(after.size(), 1002u);
    EXPECT_EQ(after.front(), "A0|First|01/01/2024");
    EXPECT_EQ(after.back(), "Z9|Last|01/01/2024");
    EXPECT_EQ(after, Searched({"", "", ""}));
    EXPECT_TRUE(prompts.Errors.empty()) << prompts.Errors.front();
}

// Runs each TEST_P above once for each database, with BackendName supplying the ending of the
// test's name.
INSTANTIATE_TEST_SUITE_P(Databases, PagedSearchTest, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         BackendName);

}  // namespace
