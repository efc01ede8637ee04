// The clinician entry page: twelve items a half, letter buttons per condition, mouse and keyboard entry.
#include "pages/qentry1.h"

#include "content/item_texts.h"
#include "core/questionnaire.h"
#include "core/scoring.h"
#include "core/subject_record.h"
#include "core/text_encoding.h"
#include "pages/page_fonts.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QButtonGroup>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>

#include <algorithm>
#include <string_view>

namespace {
// The answer grid for screen readers: it paints nothing and lets the mouse through to the letters.
class AnswerGridWidget : public QWidget {
  public:
    using QWidget::QWidget;
};
class AnswerCellWidget : public QWidget {
  public:
    AnswerCellWidget(QWidget* grid, const QWidget* page) : QWidget(grid), page_(page) {}
    // The keyboard cursor's cell of a page that has the focus.
    bool Current = false;
    // The page holds its window's focus (whether or not the window is the active one).
    bool PageHasFocus() const { return page_->isVisible() && page_->window()->focusWidget() == page_; }

  private:
    const QWidget* page_;
};

class AnswerCellAccessible : public QAccessibleWidget {
  public:
    explicit AnswerCellAccessible(AnswerCellWidget* cell) : QAccessibleWidget(cell, QAccessible::Cell) {}
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        const auto* cell = static_cast<const AnswerCellWidget*>(widget());
        s.focusable = true;
        s.focused = cell->Current && cell->PageHasFocus();
        return s;
    }
};

QAccessibleInterface* AnswerGridAccessible(const QString&, QObject* object) {
    if (auto* cell = dynamic_cast<AnswerCellWidget*>(object)) return new AnswerCellAccessible(cell);
    if (auto* grid = dynamic_cast<AnswerGridWidget*>(object))
        return new QAccessibleWidget(grid, QAccessible::Table, "Answers");
    return nullptr;
}

constexpr int PageWidth = 790;
constexpr int PageHeight = 484;

constexpr int ButtonSize = 20;
constexpr int ButtonStep = 22;
constexpr int FirstButtonsLeft = 300;
constexpr int SecondButtonsLeft = 470;
constexpr int RowStep = 30;
constexpr int ButtonsTop = 50;
constexpr int ItemLabelsLeft = 15;
constexpr int ItemLabelsTop = 52;
// Item labels must end before the first letter button.
constexpr int ItemLabelMaxWidth = FirstButtonsLeft - ItemLabelsLeft - 4;

QString QStringOf(std::string_view utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

int ButtonsLeft(int condition) {
    return condition == First ? FirstButtonsLeft : SecondButtonsLeft;
}

QLabel* MakeLabel(QWidget* parent, const char* name, int pointSize, bool bold, int left, int top) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setFont(PageFont(pointSize, bold));
    label->move(left, top);
    return label;
}

// Position in the form in use of row r of half h.
int PositionOf(int half, int row) {
    return (half - 1) * TfmBatchEntry::RowCount + row;
}
}  // namespace

TfmBatchEntry::TfmBatchEntry(QWidget* parent) : QWidget(parent) {
    FormCreate();
}

void TfmBatchEntry::FormCreate() {
    setObjectName("TfmBatchEntry");
    // The designed size; the main window may stretch the page over its client area.
    resize(PageWidth, PageHeight);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, PageColor(ClinicianEntryBackground));
    pal.setColor(QPalette::WindowText, Qt::black);
    setPalette(pal);
    setFont(PageFont(PageFontSize));
    // The page itself takes the keys, so no child button may hold the focus.
    setFocusPolicy(Qt::StrongFocus);

    Label5 = MakeLabel(this, "Label5", ClinicianEntryPatientFontSize, true, 15, 5);
    Label5->setText("Patient:");
    Label5->adjustSize();
    NameLabel = MakeLabel(this, "NameLabel", ClinicianEntryPatientFontSize, false, 80, 5);
    NameLabel->resize(PageWidth - 80 - 15, 20);

    Label1 = MakeLabel(this, "Label1", ClinicianEntryItemFontSize, false, 316, 30);
    Label1->resize(139, 16);
    Label1->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    Label2 = MakeLabel(this, "Label2", ClinicianEntryItemFontSize, false, 495, 30);
    Label2->resize(122, 16);
    Label2->setAlignment(Qt::AlignHCenter | Qt::AlignTop);

    PageButton = new QPushButton("Next", this);
    PageButton->setObjectName("PageButton");
    PageButton->setGeometry(408, 408, 105, 42);
    PageButton->setFocusPolicy(Qt::NoFocus);
    connect(PageButton, &QPushButton::clicked, this, [this] { PageButtonClick(); });

    const QFont letterFont = PageFont(ClinicianEntryLetterFontSize);
    for (int r = 0; r < RowCount; ++r) {
        ItemLabels[r] = MakeLabel(this, "ItemLabel", ClinicianEntryItemFontSize, false, ItemLabelsLeft,
                                  ItemLabelsTop + RowStep * r);
        ItemLabels[r]->setObjectName(QString("ItemLabel%1").arg(r + 1));
        ItemLabels[r]->setMaximumWidth(ItemLabelMaxWidth);
        for (int c = 0; c < 2; ++c) {
            // Qt's exclusive groups cannot put their last button up again, so exclusivity is kept by hand.
            auto* group = new QButtonGroup(this);
            group->setExclusive(false);
            group->setObjectName(QString("Group%1").arg(c == First ? r + 2 : r + 22));
            Groups[r][c] = group;
            for (int j = 0; j < LetterCount; ++j) {
                auto* button = new QToolButton(this);
                button->setObjectName(QString("Letter_%1_%2_%3").arg(r).arg(c).arg(QChar('A' + j)));
                button->setText(QString(QChar('A' + j)));
                button->setFont(letterFont);
                button->setCheckable(true);
                button->setAutoRaise(true);
                button->setFocusPolicy(Qt::NoFocus);
                button->setGeometry(ButtonsLeft(c) + ButtonStep * j, ButtonsTop + RowStep * r, ButtonSize,
                                    ButtonSize);
                button->installEventFilter(this);
                group->addButton(button, j);
                Buttons[r][c][j] = button;
            }
            connect(group, &QButtonGroup::idToggled, this,
                    [this, r, c](int id, bool down) { OnLetterToggled(r, c, id, down); });
            connect(group, &QButtonGroup::idClicked, this, [this, r, c](int) { SetCursor(r, c); });
        }
    }

    static const bool factoryInstalled = [] {
        QAccessible::installFactory(AnswerGridAccessible);
        return true;
    }();
    (void)factoryInstalled;
    AnswerGrid = new AnswerGridWidget(this);
    AnswerGrid->setObjectName("AnswerGrid");
    AnswerGrid->setAttribute(Qt::WA_TransparentForMouseEvents);
    AnswerGrid->setFocusPolicy(Qt::NoFocus);
    const int gridLeft = ButtonsLeft(First),
              gridRight = ButtonsLeft(Second) + ButtonStep * (LetterCount - 1) + ButtonSize;
    AnswerGrid->setGeometry(gridLeft, ButtonsTop, gridRight - gridLeft, RowStep * RowCount);
    for (int r = 0; r < RowCount; ++r)
        for (int c = 0; c < 2; ++c) {
            auto* cell = new AnswerCellWidget(AnswerGrid, this);
            cell->setObjectName(QString("AnswerCell_%1_%2").arg(r).arg(c));
            cell->setAttribute(Qt::WA_TransparentForMouseEvents);
            cell->setGeometry(ButtonsLeft(c) - gridLeft, RowStep * r,
                              ButtonStep * (LetterCount - 1) + ButtonSize, ButtonSize);
            Cells[r][c] = cell;
            // Named again whenever one of its letters goes up or down, by click, key or load.
            connect(Groups[r][c], &QButtonGroup::idToggled, this,
                    [this, r, c](int, bool) { NameCell(r, c); });
        }
    AnswerGrid->raise();
}

void TfmBatchEntry::NameCell(int row, int condition) {
    const int position = PositionOf(CurrentHalf, row);
    const QLabel* caption = condition == First ? Label1 : Label2;
    const char letter = DownLetter(row, condition);
    Cells[row][condition]->setAccessibleName(
        QString("Item %1, %2: %3")
            .arg(position + 1)
            .arg(caption->text())
            .arg(letter == NoAnswer ? QString("no answer") : QString(QChar(letter))));
}

void TfmBatchEntry::FormShow() {
    NameLabel->setText(QString::fromStdString(Utf8FromWindows1252(SubjectDisplayName(CurrentSubjectRecord))));
    CurrentHalf = 1;
    HalfCount = 2;
    PageButton->setText("Next");
    const int32_t testType = CurrentSubjectRecord.TestType;
    Label1->setText(QStringOf(ConditionLabel(First, testType, LabelPlace::ClinicianEntry)));
    Label2->setText(QStringOf(ConditionLabel(Second, testType, LabelPlace::ClinicianEntry)));
    LoadEntryPage(1);
    PlaceCursorAtFirstCell();
    setFocus();
}

void TfmBatchEntry::FormHide() {
    StoreEntryPage(CurrentHalf);
    ScoreSubject();
}

void TfmBatchEntry::LoadEntryPage(int half) {
    const bool formA = CurrentSubjectRecord.FormA == 1;
    for (int r = 0; r < RowCount; ++r) {
        const int position = PositionOf(half, r);
        const ItemDefinition& item = ItemAtPosition(formA, position);
        const std::string_view shortWording = ItemContent(item.FormBIndex).ShortWording;
        ItemLabels[r]->setText(QString("%1. ").arg(position + 1) + QStringOf(shortWording));
        ItemLabels[r]->adjustSize();
    }
    for (int r = 0; r < RowCount; ++r)
        for (int c = 0; c < 2; ++c) NameCell(r, c);
    conditionEnabled_ = {CurrentSubjectRecord.FirstEnabled != 0, CurrentSubjectRecord.SecondEnabled != 0};
    for (int r = 0; r < RowCount; ++r) {
        for (int c = 0; c < 2; ++c) {
            for (QToolButton* button : Buttons[r][c]) button->setEnabled(conditionEnabled_[c]);
            SetDownLetter(r, c, -1);
        }
    }
    // Answers of a disabled condition are put down too, and show greyed out.
    for (int r = 0; r < RowCount; ++r) {
        for (int c = 0; c < 2; ++c) {
            const char letter = CurrentSubjectRecord.Responses[c][PositionOf(half, r)];
            if (letter >= 'A' && letter <= 'G') SetDownLetter(r, c, letter - 'A');
        }
    }
    update();
}

void TfmBatchEntry::StoreEntryPage(int half) {
    for (int r = 0; r < RowCount; ++r)
        for (int c = 0; c < 2; ++c) CurrentSubjectRecord.Responses[c][PositionOf(half, r)] = DownLetter(r, c);
}

void TfmBatchEntry::NextPageButtonClick() {
    StoreEntryPage(CurrentHalf);
    if (CurrentHalf + 1 <= HalfCount) {
        ++CurrentHalf;
        LoadEntryPage(CurrentHalf);
        PageButton->setText("Previous");
        PlaceCursorAtFirstCell();
    }
}

void TfmBatchEntry::PrevPageButtonClick() {
    StoreEntryPage(CurrentHalf);
    if (CurrentHalf - 1 > 0) {
        --CurrentHalf;
        LoadEntryPage(CurrentHalf);
        PageButton->setText("Next");
        PlaceCursorAtFirstCell();
    }
}

void TfmBatchEntry::PageButtonClick() {
    if (CurrentHalf == 1)
        NextPageButtonClick();
    else
        PrevPageButtonClick();
}

void TfmBatchEntry::SpeedButton1MouseUp() {
    MarkModified();
}

char TfmBatchEntry::DownLetter(int row, int condition) const {
    for (int j = 0; j < LetterCount; ++j)
        if (Buttons[row][condition][j]->isChecked()) return static_cast<char>('A' + j);
    return NoAnswer;
}

void TfmBatchEntry::SetDownLetter(int row, int condition, int letter) {
    settingButtons_ = true;
    for (int j = 0; j < LetterCount; ++j) Buttons[row][condition][j]->setChecked(j == letter);
    settingButtons_ = false;
}

void TfmBatchEntry::OnLetterToggled(int row, int condition, int letter, bool down) {
    // At most one button of a row and condition is down; clicking the down one puts it up, leaving none.
    if (settingButtons_ || !down) return;
    SetDownLetter(row, condition, letter);
}

bool TfmBatchEntry::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease) {
        auto* button = qobject_cast<QToolButton*>(watched);
        auto* mouse = static_cast<QMouseEvent*>(event);
        // Every release over an enabled letter button counts as a change, even when nothing changed.
        if (button != nullptr && button->isEnabled() && button->rect().contains(mouse->position().toPoint()))
            SpeedButton1MouseUp();
    }
    return QWidget::eventFilter(watched, event);
}

void TfmBatchEntry::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!event->spontaneous()) setFocus();
}

// --- Keyboard entry -------------------------------------------------------------------------------

void TfmBatchEntry::PlaceCursorAtFirstCell() {
    if (conditionEnabled_[First])
        SetCursor(0, First);
    else if (conditionEnabled_[Second])
        SetCursor(0, Second);
    else
        SetCursor(-1, -1);
}

void TfmBatchEntry::SetCursor(int row, int condition) {
    if (cursorRow_ >= 0) static_cast<AnswerCellWidget*>(Cells[cursorRow_][cursorCondition_])->Current = false;
    cursorRow_ = row;
    cursorCondition_ = condition;
    update();
    if (row < 0) return;
    auto* cell = static_cast<AnswerCellWidget*>(Cells[row][condition]);
    cell->Current = true;
    // The cursor's cell is where a screen reader's focus is.
    if (hasFocus()) {
        QAccessibleEvent focus(cell, QAccessible::Focus);
        QAccessible::updateAccessibility(&focus);
    }
}

void TfmBatchEntry::AdvanceCursor() {
    // Cells run First, Second of one item, then the next item; disabled conditions are skipped.
    for (int cell = cursorRow_ * 2 + cursorCondition_ + 1; cell < RowCount * 2; ++cell) {
        if (conditionEnabled_[cell % 2]) {
            SetCursor(cell / 2, cell % 2);
            return;
        }
    }
    if (CurrentHalf < HalfCount) NextPageButtonClick();  // places the cursor on the new half's first cell
    // On the last cell of the last half the cursor stays.
}

void TfmBatchEntry::MoveCursorRow(int delta) {
    SetCursor(std::clamp(cursorRow_ + delta, 0, RowCount - 1), cursorCondition_);
}

void TfmBatchEntry::MoveCursorCondition(int delta) {
    const int other = cursorCondition_ + delta;
    if (other >= 0 && other < 2 && conditionEnabled_[other]) SetCursor(cursorRow_, other);
}

void TfmBatchEntry::AnswerAtCursor(int letter) {
    // A keyed answer sets the same button state a click does, so it is stored the same way.
    SetDownLetter(cursorRow_, cursorCondition_, letter);
    MarkModified();
    update();
}

void TfmBatchEntry::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    // Page Up and Page Down belong to the main window, and so do shortcuts with Ctrl or Alt.
    if (key == Qt::Key_PageUp || key == Qt::Key_PageDown ||
        (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) != 0) {
        event->ignore();
        return;
    }
    const bool hasCursor = cursorRow_ >= 0;
    if (key >= Qt::Key_A && key <= Qt::Key_G) {
        if (hasCursor) {
            AnswerAtCursor(key - Qt::Key_A);
            AdvanceCursor();
        }
    } else if (key == Qt::Key_N || key == Qt::Key_Space || key == Qt::Key_Delete ||
               key == Qt::Key_Backspace) {
        if (hasCursor) AnswerAtCursor(-1);
    } else if (key == Qt::Key_Up || key == Qt::Key_Down) {
        if (hasCursor) MoveCursorRow(key == Qt::Key_Up ? -1 : 1);
    } else if (key == Qt::Key_Left || key == Qt::Key_Right) {
        if (hasCursor) MoveCursorCondition(key == Qt::Key_Left ? -1 : 1);
    } else {
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

void TfmBatchEntry::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    if (cursorRow_ < 0) return;
    // A frame around the seven buttons of the cursor's row and condition.
    QPainter painter(this);
    painter.setPen(QPen(PageColor(ClinicianEntryCursor), 2));
    painter.setBrush(Qt::NoBrush);
    const int left = ButtonsLeft(cursorCondition_) - 3;
    const int top = ButtonsTop + RowStep * cursorRow_ - 3;
    const int width = ButtonStep * (LetterCount - 1) + ButtonSize + 6;
    painter.drawRect(left, top, width, ButtonSize + 6);
}
