// The clinician entry page TfmBatchEntry: two halves of twelve items with letter buttons per condition.
#pragma once

#include <QWidget>

#include <array>

class QAbstractButton;
class QButtonGroup;
class QLabel;
class QPushButton;
class QToolButton;

class TfmBatchEntry : public QWidget {
    Q_OBJECT
  public:
    explicit TfmBatchEntry(QWidget* parent = nullptr);

    // Called by the main window's page switch.
    void FormShow();
    void FormHide();  // stores the visible half and scores

    // Shows half h (1 or 2) from the record.
    void LoadEntryPage(int half);
    // Writes the visible half's buttons into the record (before Save and printing).
    void StoreEntryPage(int half);
    void NextPageButtonClick();  // Page Down
    void PrevPageButtonClick();  // Page Up
    void PageButtonClick();

    int CurrentHalf = 1;
    int HalfCount = 2;

    static constexpr int RowCount = 12;
    static constexpr int LetterCount = 7;

    // The letter button of row r (0..11), condition c (0 First, 1 Second) and letter j (0 'A' .. 6 'G').
    QToolButton* LetterButton(int row, int condition, int letter) const {
        return Buttons[row][condition][letter];
    }
    QLabel* ItemLabel(int row) const { return ItemLabels[row]; }
    // What a screen reader finds of the painted answer grid: a table of the visible items' rows, one
    // cell per condition over its seven letters, named with the item, the condition and the answer.
    QWidget* AnswerCell(int row, int condition) const { return Cells[row][condition]; }

    // The keyboard cursor: a row of the visible half and a condition; both -1 when no condition is enabled.
    int CursorRow() const { return cursorRow_; }
    int CursorCondition() const { return cursorCondition_; }

    QLabel* Label5 = nullptr;
    QLabel* NameLabel = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QPushButton* PageButton = nullptr;

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void FormCreate();
    void SpeedButton1MouseUp();
    // The letter ('A'..'G') of the button that is down in a row and condition, or 'N'.
    char DownLetter(int row, int condition) const;
    // Puts letter j's button down in a row and condition (-1: all up).
    void SetDownLetter(int row, int condition, int letter);
    void OnLetterToggled(int row, int condition, int letter, bool down);

    // Keyboard cursor moves.
    void PlaceCursorAtFirstCell();
    void SetCursor(int row, int condition);
    void AdvanceCursor();
    void MoveCursorRow(int delta);
    void MoveCursorCondition(int delta);
    void AnswerAtCursor(int letter);  // letter -1 clears
    void NameCell(int row, int condition);

    std::array<QLabel*, RowCount> ItemLabels{};
    std::array<std::array<std::array<QToolButton*, LetterCount>, 2>, RowCount> Buttons{};
    std::array<std::array<QButtonGroup*, 2>, RowCount> Groups{};
    QWidget* AnswerGrid = nullptr;
    std::array<std::array<QWidget*, 2>, RowCount> Cells{};
    std::array<bool, 2> conditionEnabled_{true, true};
    int cursorRow_ = -1;
    int cursorCondition_ = -1;
    bool settingButtons_ = false;  // true while the page itself puts buttons up or down
};
