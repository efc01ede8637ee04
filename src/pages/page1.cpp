// The demographics page: copies the record into its controls when shown and back when hidden.
#include "pages/page1.h"

#include "core/subject_record.h"
#include "core/text_encoding.h"

#include <QButtonGroup>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QTextCursor>
#include <QValidator>

#include <stdexcept>

namespace {

const QColor PageColour(166, 202, 240);

bool Encodable(const QString& text) { return Windows1252FromUtf8(text.toStdString()).Ok; }

// Refuses any edit that would bring in a character the record's Windows-1252 text cannot hold.
class Windows1252Validator : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int&) const override { return Encodable(input) ? Acceptable : Invalid; }
};

QFont PageFont(int points, bool bold = false) {
    QFont font("MS Sans Serif");
    font.setPointSize(points);
    font.setBold(bold);
    return font;
}

std::string RecordBytes(const QString& text, const char* fieldName) {
    EncodeResult encoded = Windows1252FromUtf8(text.toStdString());
    if (!encoded.Ok)
        throw std::runtime_error(std::string("The field \"") + fieldName +
                                 "\" holds a character that a subject file cannot store.");
    return encoded.Bytes;
}

template <std::size_t N>
QString LoadText(const char (&field)[N]) {
    return QString::fromStdString(Utf8FromWindows1252(ReadTextField(field)));
}

void CheckIndex(QButtonGroup* group, int index) {
    // An exclusive group keeps one button down; lift that rule to clear them all.
    group->setExclusive(false);
    for (QAbstractButton* button : group->buttons()) button->setChecked(group->id(button) == index);
    group->setExclusive(true);
}

}  // namespace

// ---- CommentsEdit ----

CommentsEdit::CommentsEdit(QWidget* parent) : QPlainTextEdit(parent) { setTabChangesFocus(true); }

int CommentsEdit::StoredLength(const QString& plainText) {
    // A typed line break may reach the document as a paragraph or line separator.
    return static_cast<int>(plainText.size() + plainText.count(QChar('\n')) +
                            plainText.count(QChar::ParagraphSeparator) + plainText.count(QChar::LineSeparator));
}

QString CommentsEdit::StoredText() const {
    // The raw text keeps no-break spaces (0xA0 in the record), which toPlainText would turn into blanks.
    QString text = document()->toRawText();
    text.replace(QChar::ParagraphSeparator, QChar('\n'));
    text.replace(QChar::LineSeparator, QChar('\n'));
    text.replace(QChar('\n'), QStringLiteral("\r\n"));
    return text;
}

void CommentsEdit::SetStoredText(const QString& text) {
    QString plain = text;
    plain.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    plain.replace(QChar('\r'), QChar('\n'));
    setPlainText(plain);
}

QString CommentsEdit::Admissible(const QString& text) const {
    QString incoming = text;
    incoming.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    incoming.replace(QChar('\r'), QChar('\n'));
    incoming.replace(QChar::ParagraphSeparator, QChar('\n'));
    if (!Encodable(incoming)) return {};
    const QString current = document()->toRawText();
    const QString selected = textCursor().selectedText();
    const int room = MaxStoredBytes - StoredLength(current) + StoredLength(selected);
    QString fitting;
    int used = 0;
    for (QChar ch : incoming) {
        const int cost = ch == QChar('\n') ? 2 : 1;
        if (used + cost > room) break;
        fitting += ch;
        used += cost;
    }
    return fitting;
}

void CommentsEdit::keyPressEvent(QKeyEvent* event) {
    QString text = event->text();
    const bool lineBreak = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (lineBreak) text = QStringLiteral("\n");
    const bool inserts = lineBreak || (!text.isEmpty() && text.front().isPrint());
    if (inserts && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        const QString fitting = Admissible(text);
        if (fitting.size() < text.size()) {
            event->accept();  // refused: no room or a character the record cannot hold
            return;
        }
    }
    QPlainTextEdit::keyPressEvent(event);
}

void CommentsEdit::insertFromMimeData(const QMimeData* source) {
    if (!source->hasText()) return;
    const QString fitting = Admissible(source->text());
    if (!fitting.isEmpty()) textCursor().insertText(fitting);
}

void CommentsEdit::inputMethodEvent(QInputMethodEvent* event) {
    if (!event->commitString().isEmpty() && Admissible(event->commitString()).size() < event->commitString().size()) {
        QInputMethodEvent none(event->preeditString(), event->attributes());
        QPlainTextEdit::inputMethodEvent(&none);
        return;
    }
    QPlainTextEdit::inputMethodEvent(event);
}

// ---- TfmClientInfo ----

QLineEdit* TfmClientInfo::AddTextField(int left, int top, int width, int maxLength, const char* caption,
                                       int labelLeft, int labelTop) {
    auto* label = new QLabel(caption, this);
    label->setFont(PageFont(10));
    label->move(labelLeft, labelTop);
    label->adjustSize();
    auto* edit = new QLineEdit(this);
    edit->setFont(PageFont(10));
    edit->setGeometry(left, top, width, 24);
    edit->setMaxLength(maxLength);
    edit->setValidator(new Windows1252Validator(edit));
    QPalette palette = edit->palette();
    palette.setColor(QPalette::Base, Qt::white);
    edit->setPalette(palette);
    connect(edit, &QLineEdit::textEdited, this, &TfmClientInfo::UserChanged);
    return edit;
}

QGroupBox* TfmClientInfo::AddRadioGroup(const char* title, int left, int top, int width, int height,
                                        const std::array<const char*, 4>& captions,
                                        std::array<QRadioButton*, 4>& radios, QButtonGroup*& group) {
    auto* box = new QGroupBox(title, this);
    box->setFont(PageFont(10));
    box->setGeometry(left, top, width, height);
    group = new QButtonGroup(box);
    for (int i = 0; i < 4; ++i) {
        radios[i] = new QRadioButton(captions[i], box);
        radios[i]->setGeometry(8, 18 + 19 * i, width - 12, 19);
        group->addButton(radios[i], i);
        connect(radios[i], &QAbstractButton::toggled, this, &TfmClientInfo::UserChanged);
    }
    return box;
}

TfmClientInfo::TfmClientInfo(QWidget* parent) : QWidget(parent) {
    resize(790, 407);
    setFont(PageFont(8));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, PageColour);
    setPalette(palette);

    Label1 = new QLabel("Patient Information", this);
    Label1->setFont(PageFont(12, true));
    Label1->move(11, 5);
    Label1->adjustSize();

    // Created in tab order; the record widths set the limits (ID 11 and clinician 25 bytes).
    EditLastName = AddTextField(84, 40, 139, 18, "Last Name:", 14, 43);
    EditFirstName = AddTextField(304, 40, 128, 18, "First Name:", 233, 44);
    EditMI = AddTextField(462, 40, 23, 1, "MI:", 440, 42);
    EditID = AddTextField(527, 40, 89, 11, "ID#:", 497, 42);
    EditClinician = AddTextField(232, 72, 167, 25, "Clinician:", 176, 75);
    EditTestDate = AddTextField(479, 72, 79, 10, "Test Date:", 412, 74);

    auto* commentsLabel = new QLabel("Comments: (max 255 characters)", this);
    commentsLabel->setFont(PageFont(10));
    commentsLabel->move(13, 101);
    commentsLabel->adjustSize();
    CommentsMemo = new CommentsEdit(this);
    CommentsMemo->setFont(PageFont(10));
    CommentsMemo->setGeometry(12, 121, 603, 67);
    QPalette memoPalette = CommentsMemo->palette();
    memoPalette.setColor(QPalette::Base, Qt::white);
    CommentsMemo->setPalette(memoPalette);
    connect(CommentsMemo, &QPlainTextEdit::textChanged, this, &TfmClientInfo::UserChanged);

    EditDOB = AddTextField(81, 72, 79, 10, "Birth Date:", 14, 74);

    GroupBox1 = AddRadioGroup("Hearing Aid Experience", 11, 198, 185, 98,
                              {"Less than 6 weeks", "6 weeks to 11 months", "1 to 10 years", "Over 10 years"},
                              RadioHAEOption, experienceGroup_);
    GroupBox2 = AddRadioGroup(
        "Daily Hearing Aid Use", 222, 198, 210, 98,
        {"Less than 1 hour per day", "1 to 4 hours per day", "4 to 8 hours per day", "8 to 16 hours per day"},
        RadioDHAUOption, dailyUseGroup_);
    GroupBox3 = AddRadioGroup("Degree of Hearing Difficulty", 462, 198, 187, 98,
                              {"Mild", "Moderate", "Moderately-Severe", "Severe"}, RadioAgeOption,
                              difficultyGroup_);

    GroupBox4 = new QGroupBox("Type of Test", this);
    GroupBox4->setFont(PageFont(10));
    GroupBox4->setGeometry(12, 303, 340, 43);
    RadioTestUnaided = new QRadioButton("Unaided/Aided", GroupBox4);
    RadioTestUnaided->setGeometry(8, 19, 130, 19);
    RadioHAidsCompare = new QRadioButton("Hearing Aid 1/Hearing Aid 2", GroupBox4);
    RadioHAidsCompare->setGeometry(140, 19, 195, 19);
    testTypeGroup_ = new QButtonGroup(GroupBox4);
    testTypeGroup_->addButton(RadioTestUnaided, 0);
    testTypeGroup_->addButton(RadioHAidsCompare, 1);
    connect(RadioTestUnaided, &QAbstractButton::toggled, this, &TfmClientInfo::UserChanged);
    connect(RadioHAidsCompare, &QAbstractButton::toggled, this, &TfmClientInfo::UserChanged);

    GroupBox5 = new QGroupBox("Conditions to Test", this);
    GroupBox5->setFont(PageFont(10));
    GroupBox5->setGeometry(370, 303, 189, 43);
    CheckUnaided = new QCheckBox("Unaided", GroupBox5);
    CheckUnaided->setGeometry(8, 19, 85, 19);
    CheckAided = new QCheckBox("Aided", GroupBox5);
    CheckAided->setGeometry(100, 19, 80, 19);
    connect(CheckUnaided, &QAbstractButton::toggled, this, &TfmClientInfo::UserChanged);
    connect(CheckAided, &QAbstractButton::toggled, this, &TfmClientInfo::UserChanged);

    CheckFormA = new QCheckBox("Form A", this);
    CheckFormA->setFont(PageFont(10));
    CheckFormA->setLayoutDirection(Qt::RightToLeft);  // caption left of the box
    CheckFormA->setGeometry(564, 313, 70, 33);  // 59 clips the caption in the substituted face
    connect(CheckFormA, &QAbstractButton::toggled, this, &TfmClientInfo::UserChanged);

    QWidget* order[] = {EditLastName, EditFirstName, EditMI,           EditID,
                        EditClinician, EditTestDate,  CommentsMemo,     EditDOB,
                        RadioHAEOption[0], RadioDHAUOption[0], RadioAgeOption[0], RadioTestUnaided,
                        CheckUnaided,  CheckAided,    CheckFormA};
    for (std::size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);
}

void TfmClientInfo::UserChanged() {
    if (!loading_) MarkModified();
}

void TfmClientInfo::LoadDemographicsPage() {
    loading_ = true;
    const SubjectRecord& record = CurrentSubjectRecord;
    EditLastName->setText(LoadText(record.LastName));
    EditFirstName->setText(LoadText(record.FirstName));
    EditMI->setText(LoadText(record.MiddleInitial));
    EditID->setText(LoadText(record.SubjectId));
    EditClinician->setText(LoadText(record.Clinician));
    EditTestDate->setText(LoadText(record.TestDate));
    CommentsMemo->SetStoredText(LoadText(record.Comments));
    EditDOB->setText(LoadText(record.BirthDate));
    CheckIndex(experienceGroup_, record.Experience);
    CheckIndex(dailyUseGroup_, record.DailyUse);
    CheckIndex(difficultyGroup_, record.Difficulty);
    CheckIndex(testTypeGroup_, record.TestType);
    CheckUnaided->setChecked(record.FirstEnabled != 0);
    CheckAided->setChecked(record.SecondEnabled != 0);
    CheckFormA->setChecked(record.FormA == 1);
    loading_ = false;
}

void TfmClientInfo::StoreDemographicsPage() {
    SubjectRecord& record = CurrentSubjectRecord;
    // Encode everything first so a refused text leaves the record untouched.
    const std::string lastName = RecordBytes(EditLastName->text(), "Last Name");
    const std::string firstName = RecordBytes(EditFirstName->text(), "First Name");
    const std::string middle = RecordBytes(EditMI->text(), "MI");
    const std::string birth = RecordBytes(EditDOB->text(), "Birth Date");
    const std::string id = RecordBytes(EditID->text(), "ID#");
    const std::string testDate = RecordBytes(EditTestDate->text(), "Test Date");
    const std::string clinician = RecordBytes(EditClinician->text(), "Clinician");
    const std::string comments = RecordBytes(CommentsMemo->StoredText(), "Comments");
    WriteTextField(record.LastName, lastName);
    WriteTextField(record.FirstName, firstName);
    WriteTextField(record.MiddleInitial, middle);
    WriteTextField(record.BirthDate, birth);
    WriteTextField(record.SubjectId, id);
    WriteTextField(record.TestDate, testDate);
    WriteTextField(record.Clinician, clinician);
    WriteTextField(record.Comments, comments);
    if (experienceGroup_->checkedId() >= 0) record.Experience = experienceGroup_->checkedId();
    if (dailyUseGroup_->checkedId() >= 0) record.DailyUse = dailyUseGroup_->checkedId();
    if (difficultyGroup_->checkedId() >= 0) record.Difficulty = difficultyGroup_->checkedId();
    if (testTypeGroup_->checkedId() >= 0) record.TestType = testTypeGroup_->checkedId();
    record.FirstEnabled = CheckUnaided->isChecked() ? 1 : 0;
    record.SecondEnabled = CheckAided->isChecked() ? 1 : 0;
    record.FormA = CheckFormA->isChecked() ? 1 : 0;
}

void TfmClientInfo::FormShow() {
    LoadDemographicsPage();
    EditLastName->setFocus();
}

void TfmClientInfo::FormHide() { StoreDemographicsPage(); }
