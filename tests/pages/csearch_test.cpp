// The patient search dialog driven through its real widgets over a real SQLite index in a temporary folder.
#include "pages/csearch.h"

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
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

#include <string>
#include <vector>

namespace {

using ::testing::HasSubstr;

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
        const std::string path = start.PathOf(name);
        const SubjectRecord record = SubjectWith(id, last, "", date);
        WriteSubjectFile(path, record);
        RecordSavedSubject(start.Folder(), path, record, "2024-01-01T00:00:00Z");
        return path;
    }
    void SaveThree() {
        obrien = Save("obrien.KSQ", "12A", "O'Brien", "01/02/2024");
        smith = Save("smith.KSQ", "120", "Smith", "03/15/2023");
        other = Save("other.KSQ", "300", "Salo", "01/05/2024");
    }

    template <typename T>
    T* Child(const char* name) {
        T* child = dialog.findChild<T*>(name);
        EXPECT_NE(child, nullptr) << name;
        return child;
    }
    QTableWidget* Grid() { return Child<QTableWidget>("SearchResultsGrid"); }

    // "ID|Name|Test Date" of each grid row, as shown.
    std::vector<std::string> GridRows() {
        std::vector<std::string> rows;
        QTableWidget* grid = Grid();
        for (int r = 0; r < grid->rowCount(); ++r)
            rows.push_back(grid->item(r, 0)->text().toStdString() + "|" +
                           grid->item(r, 1)->text().toStdString() + "|" +
                           grid->item(r, 2)->text().toStdString());
        return rows;
    }
    void Type(const char* box, const QString& text) {
        QLineEdit* edit = Child<QLineEdit>(box);
        edit->clear();
        QTest::keyClicks(edit, text);
    }
    void ClickSearch() { QTest::mouseClick(Child<QToolButton>("SearchButton"), Qt::LeftButton); }
    void ClickOk() { QTest::mouseClick(Child<QPushButton>("OkButton"), Qt::LeftButton); }
    QPoint CellCentre(int row, int column) {
        return Grid()->visualRect(Grid()->model()->index(row, column)).center();
    }

    StartFolderFixture start;
    std::string savedStartFolder;
    ScriptedPrompts prompts;
    TfmCSearch dialog{prompts};
    std::string obrien, smith, other;
};

using Rows = std::vector<std::string>;

TEST_F(CSearchTest, LaysOutItsControlsAsDesigned) {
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
    QTableWidget* grid = Grid();
    EXPECT_EQ(grid->geometry(), QRect(13, 87, 397, 120));
    EXPECT_EQ(grid->columnCount(), 3);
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

TEST_F(CSearchTest, ShowingListsEveryRowAndSearchFiltersByTheBoxes) {
    SaveThree();
    dialog.show();
    EXPECT_EQ(GridRows(), (Rows{"120|Smith|03/15/2023", "12A|O'Brien|01/02/2024", "300|Salo|01/05/2024"}));

    Type("EditSearchID", " 12 ");
    ClickSearch();
    EXPECT_EQ(GridRows(), (Rows{"120|Smith|03/15/2023", "12A|O'Brien|01/02/2024"}));

    Type("EditSearchName", "o'b");
    ClickSearch();
    EXPECT_EQ(GridRows(), (Rows{"12A|O'Brien|01/02/2024"}));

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
    QTest::mouseClick(Grid()->viewport(), Qt::LeftButton, {}, CellCentre(1, 1));
    EXPECT_EQ(Grid()->currentRow(), 1);
    EXPECT_EQ(Grid()->verticalHeaderItem(1)->text(), QString(QChar(0x25B8)));
    EXPECT_EQ(Grid()->verticalHeaderItem(0)->text(), QString());
    ClickOk();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.ChosenPath(), obrien);
}

TEST_F(CSearchTest, EnterInASearchBoxSearchesAndEnterInTheGridChoosesTheRow) {
    SaveThree();
    dialog.show();
    ASSERT_EQ(Grid()->currentRow(), 0);  // Smith, highlighted by the listing on show
    struct Case {
        const char* Box;
        const char* Text;
    };
    for (const auto& [box, text] : {Case{"EditSearchID", "300"}, Case{"EditSearchName", "Salo"},
                                    Case{"EditSearchDate", "01/05"}}) {
        for (const char* each : {"EditSearchID", "EditSearchName", "EditSearchDate"}) Type(each, "");
        Type(box, text);
        QTest::keyClick(Child<QLineEdit>(box), Qt::Key_Return);
        EXPECT_TRUE(dialog.isVisible()) << box;
        EXPECT_EQ(GridRows(), (Rows{"300|Salo|01/05/2024"})) << box;
    }
    QTest::keyClick(Grid(), Qt::Key_Enter);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.ChosenPath(), other);
}

TEST_F(CSearchTest, DoubleClickOnARowHandsBackItsFile) {
    SaveThree();
    dialog.show();
    QTest::mouseClick(Grid()->viewport(), Qt::LeftButton, {}, CellCentre(2, 0));
    QTest::mouseDClick(Grid()->viewport(), Qt::LeftButton, {}, CellCentre(2, 0));
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.ChosenPath(), other);
}

TEST_F(CSearchTest, ARowWhoseFileHasGoneSaysSoAndTheDialogStaysOpen) {
    SaveThree();
    ASSERT_TRUE(QFile::remove(QString::fromStdString(smith)));
    dialog.show();
    ASSERT_EQ(Grid()->currentRow(), 0);  // the first row, Smith's
    ClickOk();
    ASSERT_EQ(prompts.Errors.size(), 1u);
    EXPECT_THAT(prompts.Errors[0], HasSubstr(smith));
    EXPECT_THAT(prompts.Errors[0], HasSubstr("no longer there"));
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_FALSE(dialog.ChosenPath().has_value());

    // Another row still opens.
    QTest::mouseClick(Grid()->viewport(), Qt::LeftButton, {}, CellCentre(1, 0));
    ClickOk();
    EXPECT_EQ(dialog.ChosenPath(), obrien);
}

TEST_F(CSearchTest, OkWithNoRowsClosesWithoutAChoice) {
    dialog.show();
    EXPECT_EQ(Grid()->rowCount(), 0);
    ClickOk();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_FALSE(dialog.ChosenPath().has_value());
    EXPECT_TRUE(prompts.Errors.empty());
}

TEST_F(CSearchTest, AnUnusableDatabaseShowsItsErrorAndAnEmptyGrid) {
    SaveThree();
    dialog.show();
    ASSERT_EQ(Grid()->rowCount(), 3);
    WriteBytes(start.SqliteFile(), std::string(2048, 'x'));  // now damaged
    ClickSearch();
    ASSERT_EQ(prompts.Errors.size(), 1u);
    EXPECT_THAT(prompts.Errors[0], HasSubstr(start.SqliteFile()));
    EXPECT_THAT(prompts.Errors[0], HasSubstr("not a database"));
    EXPECT_EQ(Grid()->rowCount(), 0);
    EXPECT_TRUE(dialog.isVisible());
}

TEST_F(CSearchTest, ShowingAgainSearchesAfreshAndForgetsTheLastChoice) {
    SaveThree();
    dialog.show();
    ClickOk();
    ASSERT_EQ(dialog.ChosenPath(), smith);
    const std::string late = Save("late.KSQ", "000", "Early", "");
    dialog.show();
    EXPECT_FALSE(dialog.ChosenPath().has_value());
    EXPECT_EQ(Grid()->rowCount(), 4);
    EXPECT_EQ(Grid()->item(0, 1)->text(), "Early");
}

TEST_F(CSearchTest, HistoryClosesTheDialogAskingForTheSelectedRowsId) {
    dialog.show();
    QPushButton* history = Child<QPushButton>("HistoryButton");
    EXPECT_EQ(history->geometry(), QRect(335, 217, 75, 25));
    EXPECT_FALSE(history->isEnabled());  // no rows, nothing to ask for
    SaveThree();
    ClickSearch();
    EXPECT_TRUE(history->isEnabled());
    QTest::mouseClick(Grid()->viewport(), Qt::LeftButton, {}, CellCentre(1, 1));
    QTest::mouseClick(history, Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.HistoryId(), "12A");
    EXPECT_FALSE(dialog.ChosenPath().has_value());

    // Shown again, the dialog forgets it; OK hands back a file and no ID.
    dialog.show();
    EXPECT_FALSE(dialog.HistoryId().has_value());
    ClickOk();
    EXPECT_EQ(dialog.ChosenPath(), smith);
    EXPECT_FALSE(dialog.HistoryId().has_value());
}

TEST_F(CSearchTest, LooksRight) {
    Save("a.KSQ", "1001", "\xC4ij\xE4l\xE4", "03/04/2024");
    Save("b.KSQ", "1002", "O'Brien", "11/12/2023");
    Save("c.KSQ", "1010", "Virtanen", "01/30/2024");
    dialog.show();
    Type("EditSearchID", "10");
    ClickSearch();
    const QString png = QString(KESTO_BINARY_DIR) + "/csearch.png";
    ASSERT_TRUE(dialog.grab().save(png));
    EXPECT_EQ(QImage(png).size(), QSize(426, 251));
}

}  // namespace
