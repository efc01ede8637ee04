// The patient entry page: one item at a time, Next/Previous, answers straight into the record.
#include "pages/clntedit.h"

#include "content/item_texts.h"
#include "core/questionnaire.h"
#include "core/scoring.h"
#include "core/subject_record.h"
#include "pages/page_fonts.h"

#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRadioButton>

#include <string_view>

namespace {
// Builds the patient entry page in code and moves answers between its radio buttons and
// CurrentSubjectRecord. FormShow goes back to the first item, ShowCurrentItem loads the item at
// CurrentPosition, and StoreCurrentAnswers writes the checked letters back to that same position.
// The store therefore has to come before CurrentPosition changes, the order that Next and Previous
// both keep. FormHide stores once more and then scores. While AnswersFromElsewhere is set the
// store does nothing, and the record keeps the letters it holds.
constexpr int PageWidth = 790;
constexpr int PageHeight = 429;

// Tops of the seven choices within a group box, index 0 for 'A' to 6 for 'G'. The steps are 24 or
// 25 pixels and a button is 17 high, so rows do not overlap; the last one on the left ends at 174
// + 17 = 191, inside the 204-pixel box.
constexpr std::array<int, 7> LeftGroupTops = {26, 51, 75, 100, 125, 149, 174};
constexpr std::array<int, 7> RightGroupTops = {26, 51, 76, 101, 125, 150, 175};

// The length is passed along because a string_view need not end in a null byte.
QString QStringOf(std::string_view utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

// An answer choice drawn so that older eyes find the chosen one: the whole caption on a band of
// highlight, a round mark as tall as the caption's letters, and a focus outline that shows on teal.
// It keeps the radio button's place and size, its keys and what it tells a screen reader.
class AnswerChoice : public QRadioButton {
  public:
    using QRadioButton::QRadioButton;

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing, true);
        // Drawn in by half a pixel on each side so that the smoothed edge of the band stays within
        // the widget.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const bool chosen = isChecked(), enabled = isEnabled();
        // An unchosen caption uses the ButtonText colour the button inherits from its group's
        // palette, set in makeGroup. The chosen one has colours of its own because it stands on
        // the band, not on the page.
        const QColor caption =
            chosen ? PageColor(enabled ? PatientEntryChosenText : PatientEntryChosenDisabledText)
                   : palette().color(enabled ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText);
        if (chosen) {
            p.setPen(Qt::NoPen);
            p.setBrush(PageColor(PatientEntryChosenFill));
            p.drawRoundedRect(box, 3, 3);
        }
        // The mark: a ring the caption's pixel size across, filled when chosen.
        const qreal side = std::min<qreal>(font().pixelSize() > 0 ? font().pixelSize() : height(), height());
        // The 0.75 is half the pen's width, so the ring's outer edge measures exactly side. In a
        // 17-pixel button with a 13-pixel font the rectangle is 11.5 across and starts at (1.75,
        // 2.75). A font sized in points reports no pixel size, and the button's height is taken
        // instead.
        const QRectF mark(1 + 0.75, (height() - side) / 2 + 0.75, side - 1.5, side - 1.5);
        p.setPen(QPen(caption, 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(mark);
        if (chosen) {
            p.setPen(Qt::NoPen);
            p.setBrush(caption);
            // With side 13 the inset is 3.25 on each edge, leaving a dot 5 pixels wide inside the
            // ring.
            p.drawEllipse(mark.adjusted(side / 4, side / 4, -side / 4, -side / 4));
        }
        // Off again so that the focus rectangle gets sharp edges; text smoothing has a render hint
        // of its own.
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(caption);
        p.setFont(font());
        p.drawText(QRect(int(side) + 6, 0, width() - int(side) - 6, height()),
                   Qt::AlignLeft | Qt::AlignVCenter, text());
        if (hasFocus()) {
            // A solid outline, dark on the band and light on the page.
            p.setPen(QPen(chosen ? QColor(Qt::black) : QColor(Qt::white), 2));
            p.setBrush(Qt::NoBrush);
            // The 2-pixel pen straddles the rectangle's edge, so the inset of one pixel keeps the
            // whole outline inside the button.
            p.drawRect(QRect(1, 1, width() - 2, height() - 2));
        }
    }
};

// The parent owns the panel, and geometry is in the parent's coordinates.
QFrame* MakePanel(QWidget* parent, const char* name, QRect geometry, const QColor& face) {
    auto* panel = new QFrame(parent);
    panel->setObjectName(name);
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panel->setLineWidth(1);
    panel->setGeometry(geometry);
    // Without this the panel would not paint its own background, and the face colour set below
    // would not show.
    panel->setAutoFillBackground(true);
    QPalette pal = panel->palette();
    pal.setColor(QPalette::Window, face);
    pal.setColor(QPalette::WindowText, Qt::black);
    panel->setPalette(pal);
    return panel;
}

QLabel* MakeLabel(QWidget* parent, const char* name, QRect geometry, int pixels) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setFont(PixelFont(CaptionFontFace, pixels, true));
    label->setGeometry(geometry);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

// The decorative picture between the two answer groups: an ear hearing sound waves, drawn in code.
class PatientPicture : public QWidget {
  public:
    explicit PatientPicture(QWidget* parent) : QWidget(parent) {}

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Drawn on a 128 x 70 design and stretched to the widget.
        p.scale(width() / 128.0, height() / 70.0);
        p.fillRect(QRectF(0, 0, 128, 70), QColor(214, 238, 246));
        p.setPen(QPen(QColor(255, 255, 255), 1));
        p.setBrush(QColor(255, 255, 255));
        p.drawEllipse(QRectF(86, 8, 26, 10));
        p.drawEllipse(QRectF(96, 4, 20, 10));

        // The ear: an outer rim, an inner fold and the ear canal.
        QPainterPath outer;
        outer.moveTo(30, 58);
        outer.cubicTo(18, 58, 14, 44, 20, 36);
        outer.cubicTo(12, 22, 22, 6, 40, 8);
        outer.cubicTo(56, 10, 60, 26, 52, 36);
        outer.cubicTo(46, 44, 44, 50, 40, 56);
        outer.cubicTo(38, 59, 34, 60, 30, 58);
        p.setPen(QPen(QColor(150, 90, 60), 2));
        p.setBrush(QColor(242, 196, 160));
        p.drawPath(outer);
        QPainterPath fold;
        fold.moveTo(28, 24);
        fold.cubicTo(30, 14, 46, 14, 46, 26);
        fold.cubicTo(46, 34, 38, 34, 36, 40);
        p.setBrush(Qt::NoBrush);
        p.drawPath(fold);
        p.setBrush(QColor(150, 90, 60));
        p.drawEllipse(QRectF(32, 32, 5, 5));

        // Sound arriving from the right.
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor(0, 110, 110), 3, Qt::SolidLine, Qt::RoundCap));
        for (int i = 0; i < 3; ++i) {
            const double r = 10.0 + 9.0 * i;
            // Qt counts arc angles in sixteenths of a degree, counterclockwise from three o'clock.
            // Starting at 135 and spanning 90 degrees gives the left quarter of each circle, the
            // side towards the ear; the radii are 10, 19 and 28.
            p.drawArc(QRectF(104 - r, 36 - r, 2 * r, 2 * r), 135 * 16, 90 * 16);
        }
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 110, 110));
        p.drawEllipse(QRectF(101, 33, 6, 6));
    }
};
}  // namespace

TfmClientEdit::TfmClientEdit(QWidget* parent) : QWidget(parent) {
    FormCreate();
}

// Runs once, from the constructor. What depends on the subject, such as the form's title and the
// group titles, is set again by FormShow each time the page appears.
void TfmClientEdit::FormCreate() {
    setObjectName("TfmClientEdit");
    // The designed size; the main window may stretch the page over its client area.
    resize(PageWidth, PageHeight);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, PageColor(PatientEntryBackground));
    setPalette(pal);

    Panel1 = MakePanel(this, "Panel1", QRect(5, 9, 775, 86), PageColor(PatientEntryPanelFace));
    QuestionnaireNameLabel =
        MakeLabel(Panel1, "QuestionnaireNameLabel", QRect(3, 4, 768, 20), PatientEntryFontPixels);
    QuestionnaireNameLabel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    QuestionnaireInstructionsLabel = MakeLabel(Panel1, "QuestionnaireInstructionsLabel",
                                               QRect(7, 28, 761, 52), PatientEntryInstructionPixels);
    QuestionnaireInstructionsLabel->setWordWrap(true);
    QuestionnaireInstructionsLabel->setText(QStringOf(PatientInstruction()));

    Panel2 = MakePanel(this, "Panel2", QRect(4, 100, 776, 62), Qt::white);
    QuestionNumberLabel =
        MakeLabel(Panel2, "QuestionNumberLabel", QRect(7, 3, 30, 20), PatientEntryFontPixels);
    Label1 = MakeLabel(Panel2, "Label1", QRect(46, 3, 723, 56), PatientEntryFontPixels);
    Label1->setWordWrap(true);

    const QFont groupFont = PixelFont(PageFontFace, PatientEntryFontPixels, false);
    // Builds one condition's box and fills that condition's row of Answers, which the other
    // methods index by the same number. It also numbers the object names: condition 1 with j = 2
    // gives RadioButton10. The group is the buttons' parent, so choosing in one condition leaves
    // the other condition's choice alone.
    auto makeGroup = [&](const char* name, int left, const std::array<int, 7>& tops, int condition) {
        auto* group = new QGroupBox(this);
        group->setObjectName(name);
        group->setGeometry(left, 179, 225, 204);
        group->setFont(groupFont);
        QPalette gp = group->palette();
        gp.setColor(QPalette::WindowText, Qt::white);
        gp.setColor(QPalette::ButtonText, Qt::white);
        // These have to follow the two calls above, because setColor without a colour group sets
        // the disabled colours as well.
        gp.setColor(QPalette::Disabled, QPalette::WindowText, PageColor(PatientEntryDisabledCaption));
        gp.setColor(QPalette::Disabled, QPalette::ButtonText, PageColor(PatientEntryDisabledCaption));
        group->setPalette(gp);
        for (int j = 0; j < 7; ++j) {
            auto* button = new AnswerChoice(QStringOf(ResponseCaptions[j]), group);
            button->setObjectName(QString("RadioButton%1").arg(condition * 7 + j + 1));
            button->setGeometry(9, tops[j], 200, 17);
            // Mouse releases pass through eventFilter, which marks the record modified. Neither
            // that path nor the clicked signal below reacts to setChecked, so merely showing
            // another item does not count as a change.
            button->installEventFilter(this);
            // A choice made with the keyboard (Space, arrow keys) is a change as much as a click.
            connect(button, &QRadioButton::clicked, this, [] { MarkModified(); });
            Answers[condition][j] = button;
        }
        return group;
    };
    WithoutHearingAid = makeGroup("WithoutHearingAid", 44, LeftGroupTops, First);
    WithHearingAid = makeGroup("WithHearingAid", 497, RightGroupTops, Second);
    WithoutHearingAid->setTitle(QStringOf(ConditionLabel(First, UnaidedAided, LabelPlace::PatientEntry)));
    WithHearingAid->setTitle(QStringOf(ConditionLabel(Second, UnaidedAided, LabelPlace::PatientEntry)));

    const QFont buttonFont = PixelFont(PageFontFace, PatientEntryFontPixels, false);
    PrevButton = new QPushButton("&Previous", this);
    PrevButton->setObjectName("PrevButton");
    PrevButton->setGeometry(326, 271, 100, 45);
    PrevButton->setFont(buttonFont);
    connect(PrevButton, &QPushButton::clicked, this, [this] { PrevButtonClick(); });
    NextButton = new QPushButton("&Next", this);
    NextButton->setObjectName("NextButton");
    NextButton->setGeometry(326, 333, 100, 45);
    NextButton->setFont(buttonFont);
    connect(NextButton, &QPushButton::clicked, this, [this] { NextButtonClick(); });

    Image1 = new PatientPicture(this);
    Image1->setObjectName("Image1");
    Image1->setGeometry(310, 184, 128, 70);
}

// CurrentPosition and the group titles have to be set before ShowCurrentItem, which reads the
// position and copies the titles into the choices' screen reader descriptions.
void TfmClientEdit::FormShow() {
    CurrentPosition = 0;
    QuestionnaireNameLabel->setText(QStringOf(FormTitle(CurrentSubjectRecord.FormA == 1)));
    const int32_t testType = CurrentSubjectRecord.TestType;
    WithoutHearingAid->setTitle(QStringOf(ConditionLabel(First, testType, LabelPlace::PatientEntry)));
    WithHearingAid->setTitle(QStringOf(ConditionLabel(Second, testType, LabelPlace::PatientEntry)));
    // Only the value 1 enables a group. A disabled group counts as answered, so it does not hold
    // up Next.
    WithoutHearingAid->setEnabled(CurrentSubjectRecord.FirstEnabled == 1);
    WithHearingAid->setEnabled(CurrentSubjectRecord.SecondEnabled == 1);
    ShowCurrentItem();
    PrevButton->setEnabled(false);
    NextButton->setEnabled(true);
}

// Storing comes first so that the record already holds the item on screen when ScoreSubject runs.
// Scoring also takes place when the store is skipped for answers from elsewhere.
void TfmClientEdit::FormHide() {
    StoreCurrentAnswers();
    ScoreSubject();
}

// Replaces the checks in both groups with what the record holds, so a choice not yet stored is
// lost; callers that leave an item store it first.
void TfmClientEdit::ShowCurrentItem() {
    // The form decides which wording stands at a position, while Responses is indexed by the
    // position itself.
    const ItemDefinition& item = ItemAtPosition(CurrentSubjectRecord.FormA == 1, CurrentPosition);
    QuestionNumberLabel->setText(QString("%1.").arg(CurrentPosition + 1));
    QuestionNumberLabel->adjustSize();
    Label1->setText(QStringOf(item.Wording));
    // What a screen reader says of the question and of each choice: the item's place and condition.
    const QString place = QString("Item %1 of %2").arg(CurrentPosition + 1).arg(ItemCount);
    Label1->setAccessibleDescription(place);
    QGroupBox* const groups[] = {WithoutHearingAid, WithHearingAid};
    for (int c = 0; c < 2; ++c) {
        const QString where = place + (c == First ? ", first condition" : ", second condition");
        groups[c]->setAccessibleDescription(where);
        for (QRadioButton* button : Answers[static_cast<std::size_t>(c)])
            button->setAccessibleDescription(where + " (" + groups[c]->title() + ")");
    }
    // Set whether or not the group is enabled, so a stored answer stays visible (greyed).
    for (int c = 0; c < 2; ++c) {
        const char letter = CurrentSubjectRecord.Responses[c][CurrentPosition];
        // 'C' becomes 2; any letter outside 'A' to 'G' becomes -1, which leaves the group with
        // nothing checked.
        SetCheckedLetter(c, letter >= 'A' && letter <= 'G' ? letter - 'A' : -1);
    }
}

// Writes both conditions, NoAnswer where nothing is checked. A disabled group is written too:
// ShowCurrentItem checked its stored letter, so that letter goes back unchanged.
void TfmClientEdit::StoreCurrentAnswers() {
    if (AnswersFromElsewhere) return;
    for (int c = 0; c < 2; ++c) CurrentSubjectRecord.Responses[c][CurrentPosition] = CheckedLetter(c);
}

bool TfmClientEdit::IsCurrentItemAnswered() const {
    const bool firstAnswered = !WithoutHearingAid->isEnabled() || CheckedLetter(First) != NoAnswer;
    const bool secondAnswered = !WithHearingAid->isEnabled() || CheckedLetter(Second) != NoAnswer;
    return firstAnswered && secondAnswered;
}

// Goes on only when each enabled group has a choice. Previous is enabled before that test, so it
// is available even when the click moves nowhere.
void TfmClientEdit::NextButtonClick() {
    PrevButton->setEnabled(true);
    if (!IsCurrentItemAnswered()) return;
    if (CurrentPosition >= ItemCount - 1) {
        // The last item's answers are stored by Previous or by hiding the page.
        NextButton->setEnabled(false);
        return;
    }
    StoreCurrentAnswers();
    ++CurrentPosition;
    ShowCurrentItem();
}

// Unlike Next, this does not ask for an answer: an item left open is stored as NoAnswer and the
// page still moves back. On the first item it stores, then switches itself off.
void TfmClientEdit::PrevButtonClick() {
    NextButton->setEnabled(true);
    StoreCurrentAnswers();
    if (CurrentPosition <= 0) {
        PrevButton->setEnabled(false);
        return;
    }
    // Follows the store above, since the letters on screen belong to the old position.
    --CurrentPosition;
    ShowCurrentItem();
}

void TfmClientEdit::RadioButton1MouseUp() {
    MarkModified();
}

// The button's index gives the letter, so j = 2 returns 'C'.
char TfmClientEdit::CheckedLetter(int condition) const {
    for (int j = 0; j < 7; ++j)
        if (Answers[condition][j]->isChecked()) return static_cast<char>('A' + j);
    return NoAnswer;
}

void TfmClientEdit::SetCheckedLetter(int condition, int letter) {
    // An auto-exclusive radio button refuses to be unchecked, so exclusivity is lifted meanwhile.
    for (QRadioButton* button : Answers[condition]) button->setAutoExclusive(false);
    // The value -1 equals no j, so every button ends up unchecked.
    for (int j = 0; j < 7; ++j) Answers[condition][j]->setChecked(j == letter);
    // Has to be restored before the user chooses again, or two choices of one condition could stay
    // checked together.
    for (QRadioButton* button : Answers[condition]) button->setAutoExclusive(true);
}

// Watches without consuming: the event goes on to the button, which still handles the release
// itself. A button in a disabled group is itself disabled, so a release on it marks nothing.
bool TfmClientEdit::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease) {
        auto* button = qobject_cast<QRadioButton*>(watched);
        if (button != nullptr && button->isEnabled()) RadioButton1MouseUp();
    }
    return QWidget::eventFilter(watched, event);
}
