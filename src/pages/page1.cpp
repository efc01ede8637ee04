// The demographics page: copies the record into its controls when shown and back when hidden.
#include "pages/page1.h"

#include "content/background_texts.h"
#include "core/subject_record.h"
#include "core/text_encoding.h"
#include "pages/page_fonts.h"

#include <QApplication>
#include <QButtonGroup>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QValidator>

#include <algorithm>
#include <functional>
#include <stdexcept>

namespace {

// Moves the demographics of CurrentSubjectRecord into the page's controls when it is shown and
// back when it is hidden, with the record in Windows-1252 bytes and the controls in Unicode. The
// text boxes refuse, as the user types, what the record cannot hold, and send the reason to one
// notice line that hides itself after a few seconds. Text the user leaves alone goes back exactly
// as it was loaded. Storing checks the text fields before it writes the first one. While loading,
// the controls' change signals are ignored, so showing a record does not mark it modified.
constexpr int NoticeMilliseconds = 6000;

bool Encodable(const QString& text) {
    return Windows1252FromUtf8(text.toStdString()).Ok;
}

// Why a character is refused, in words a clinician reads: the file keeps one byte per character.
constexpr const char* WhichLetters = "a subject file holds only Western European letters and common signs.";

// Takes the character as a full code point, since one outside the basic plane, such as an emoji,
// needs two QChars; fromUcs4 builds the pair.
QString CharacterRefusal(const QString& fieldName, char32_t character) {
    return QStringLiteral("%1 cannot hold \u201C%2\u201D: %3")
        .arg(fieldName, QString::fromUcs4(&character, 1), WhichLetters);
}

// Meant for text that has already failed Encodable; for encodable text the Unencodable value would
// name no real culprit.
QString FirstUnencodable(const QString& text) {
    const char32_t character = Windows1252FromUtf8(text.toStdString()).Unencodable;
    return QString::fromUcs4(&character, 1);
}

// Refuses any edit that would bring in a character the record's Windows-1252 text cannot hold, and
// says which character it was.
class Windows1252Validator : public QValidator {
  public:
    // The callback runs inside validate, before the line edit emits inputRejected, so the handler
    // of that signal can already tell which character was to blame.
    Windows1252Validator(std::function<void(char32_t)> refused, QObject* parent)
        : QValidator(parent), refused_(std::move(refused)) {}
    // Answers Acceptable or Invalid and no Intermediate: a character either has a byte or has
    // none, and further typing cannot mend it. Invalid makes QLineEdit drop the edit.
    State validate(QString& input, int&) const override {
        const EncodeResult encoded = Windows1252FromUtf8(input.toStdString());
        if (encoded.Ok) return Acceptable;
        refused_(encoded.Unencodable);
        return Invalid;
    }

  private:
    std::function<void(char32_t)> refused_;
};

// The last guard before the record: throws and names the field instead of replacing a character,
// so nothing is stored in altered form.
std::string RecordBytes(const QString& text, const QString& fieldName) {
    EncodeResult encoded = Windows1252FromUtf8(text.toStdString());
    if (!encoded.Ok)
        throw std::runtime_error("The field \"" + fieldName.toStdString() +
                                 "\" holds a character that a subject file cannot store.");
    return encoded.Bytes;
}

template <std::size_t N>
std::string ReadField(const char (&field)[N]) {
    return ReadTextField(field);
}

// The limits of typing never cut what is stored; this guards that nothing ever does.
template <std::size_t N>
void CheckFits(const char (&)[N], const std::string& bytes, const QString& fieldName) {
    // Filling the array exactly is allowed: a 25-byte field takes 25 bytes and throws at 26.
    if (bytes.size() > N)
        throw std::runtime_error("The field \"" + fieldName.toStdString() + "\" holds " +
                                 std::to_string(bytes.size()) + " characters, more than the " +
                                 std::to_string(N) + " a subject file has room for.");
}

void CheckIndex(QButtonGroup* group, int index) {
    // An exclusive group keeps one button down; lift that rule to clear them all.
    group->setExclusive(false);
    // An index without a button, say 7 in a group with ids 0 to 3, leaves them all clear.
    // checkedId() is then -1, and StoreDemographicsPage keeps the record's own number.
    for (QAbstractButton* button : group->buttons()) button->setChecked(group->id(button) == index);
    group->setExclusive(true);
}

// Swaps one character for one character, so the length stays the same and a cursor position in the
// raw text is still right in the result.
QString PlainText(QString raw) {
    raw.replace(QChar::ParagraphSeparator, QChar('\n'));
    raw.replace(QChar::LineSeparator, QChar('\n'));
    return raw;
}

}  // namespace

// ---- RecordTextEdit ----

RecordTextEdit::RecordTextEdit(int typingLimit, QString fieldName, QWidget* parent)
    : QLineEdit(parent), typingLimit_(typingLimit), fieldName_(std::move(fieldName)) {
    setMaxLength(typingLimit_);
    // The validator just notes the character here; the message waits for inputRejected, which also
    // fires when the text is too long.
    setValidator(
        new Windows1252Validator([this](char32_t character) { refusedCharacter_ = character; }, this));
    connect(this, &QLineEdit::textChanged, this, &RecordTextEdit::FollowLength);
    // Typing past the room and a character the file cannot hold both end here.
    connect(this, &QLineEdit::inputRejected, this, [this] {
        // A noted character means the validator refused the edit; zero means the length limit did.
        if (refusedCharacter_ != 0)
            emit Refused(CharacterRefusal(fieldName_, refusedCharacter_));
        else
            emit Refused(QStringLiteral("%1 holds at most %2 character%3.")
                             .arg(fieldName_)
                             .arg(typingLimit_)
                             .arg(typingLimit_ == 1 ? "" : "s"));
        // Cleared so that a later refusal for length is not blamed on this character.
        refusedCharacter_ = 0;
    });
}

// Lets an overlong loaded text shrink but not grow. With a typing limit of 18 and 25 characters
// loaded, the maximum is 25; deleting down to 20 makes it 20, and from 18 downwards it rests at
// 18.
void RecordTextEdit::FollowLength() {
    // Never below the present length, which would cut the text.
    setMaxLength(std::max(typingLimit_, static_cast<int>(text().size())));
}

void RecordTextEdit::SetRecordText(const std::string& bytes) {
    const QString text = QString::fromStdString(Utf8FromWindows1252(bytes));
    // Must come before setText, which cuts its text to the maximum length in force at that moment.
    setMaxLength(std::max(typingLimit_, static_cast<int>(text.size())));
    setText(text);
    // Read back from the box, not taken from the local copy, because RecordText compares against
    // what the box itself reports.
    loadedText_ = this->text();
    loadedBytes_ = bytes;
}

// Unchanged text returns the bytes it was loaded from, without a trip through the encoder. Text
// edited and then typed back to the loaded wording counts as unchanged too. Anything else is
// encoded, and RecordBytes throws if that fails.
std::string RecordTextEdit::RecordText() const {
    if (text() == loadedText_) return loadedBytes_;
    return RecordBytes(text(), fieldName_);
}

// ---- CommentsEdit ----

CommentsEdit::CommentsEdit(QWidget* parent) : QPlainTextEdit(parent) {
    setTabChangesFocus(true);
    seen_.insert(QString());
    connect(document(), &QTextDocument::contentsChanged, this, &CommentsEdit::CheckChange);
}

// Counts a line break as two, for the CR LF it becomes in the record: "ab", a break and "cd" are 5
// characters and count as 6. The other characters count one, as Windows-1252 uses one byte for
// each.
int CommentsEdit::StoredLength(const QString& plainText) {
    // A typed line break may reach the document as a paragraph or line separator.
    return static_cast<int>(plainText.size() + plainText.count(QChar('\n')) +
                            plainText.count(QChar::ParagraphSeparator) +
                            plainText.count(QChar::LineSeparator));
}

// Loaded text is measured in its original form, which may use single-character breaks. "a", a lone
// LF and "b" count 3 as loaded; add a "c" and the text counts 5, because its break will now be
// stored as CR LF.
int CommentsEdit::StoredBytesOf(const QString& rawText) const {
    return rawText == loadedRaw_ ? static_cast<int>(loadedStored_.size()) : StoredLength(rawText);
}

// Comments loaded above the maximum may stay that long but not get longer, and as they are
// shortened the room shrinks with them until it reaches MaxStoredBytes.
int CommentsEdit::Room() const {
    return std::max(MaxStoredBytes, StoredBytesOf(acceptedRaw_));
}

// Works from acceptedRaw_, not from the document, so a change that CheckChange has refused but not
// yet taken back cannot reach the record.
QString CommentsEdit::StoredText() const {
    // Unchanged comments go back as they came, lone CR or LF breaks and all.
    if (acceptedRaw_ == loadedRaw_) return loadedStored_;
    // The raw text keeps no-break spaces (0xA0 in the record), which toPlainText would turn into blanks.
    QString text = PlainText(acceptedRaw_);
    text.replace(QChar('\n'), QStringLiteral("\r\n"));
    return text;
}

void CommentsEdit::SetStoredText(const QString& text) {
    QString plain = text;
    // CR LF pairs go first; with the order reversed, the CR of a pair would become a break of its
    // own and double the line.
    plain.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    plain.replace(QChar('\r'), QChar('\n'));
    // Keeps CheckChange from judging the loaded text against the limits and the accepted text of
    // the previous one.
    settingText_ = true;
    setPlainText(plain);
    settingText_ = false;
    // Taken from the document because it holds breaks as paragraph separators; comparing later raw
    // text with `plain` would report a difference wherever there is a break.
    loadedRaw_ = document()->toRawText();
    loadedStored_ = text;
    acceptedRaw_ = loadedRaw_;
    // setPlainText clears the undo history, so states of the previous text can no longer come back
    // and are forgotten.
    seen_ = {loadedRaw_};
}

void CommentsEdit::RefuseLength() {
    emit Refused(QStringLiteral("Comments hold at most %1 characters, a line break counting as two.")
                     .arg(MaxStoredBytes));
}

// Catches changes that bypass Admissible, such as undo and redo. A change that fits becomes the
// new accepted text; one that does not is reported and then reversed.
void CommentsEdit::CheckChange() {
    if (settingText_) return;
    const QString raw = document()->toRawText();
    // contentsChanged is also emitted for formatting, which leaves the text as it was.
    if (raw == acceptedRaw_) return;
    // States accepted before pass without measuring. If overlong loaded comments are shortened,
    // the room shrinks with them, and undo would otherwise be refused when it brings the longer
    // text back.
    if (seen_.contains(raw) || StoredBytesOf(raw) <= Room()) {
        acceptedRaw_ = raw;
        seen_.insert(raw);
        return;
    }
    // Taken back once the editor has finished the change; until then StoredText still gives the
    // accepted text.
    RefuseLength();
    // The signal arrives while the document is still handling the edit, so replacing its text has
    // to wait for the event loop.
    QTimer::singleShot(0, this, [this] {
        // The refused text may be longer than the accepted one, and a cursor position past the end
        // would be invalid.
        const int position = std::min(textCursor().position(), static_cast<int>(acceptedRaw_.size()));
        settingText_ = true;
        setPlainText(PlainText(acceptedRaw_));
        settingText_ = false;
        QTextCursor cursor = textCursor();
        cursor.setPosition(position);
        setTextCursor(cursor);
    });
}

// Returns as much of the text, from its start, as may be inserted at the cursor, with breaks as
// LF. One character that cannot be encoded refuses the whole text; lack of room just shortens it.
// Either way Refused is emitted, so callers need not report anything.
QString CommentsEdit::Admissible(const QString& text) {
    QString incoming = text;
    incoming.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    incoming.replace(QChar('\r'), QChar('\n'));
    incoming.replace(QChar::ParagraphSeparator, QChar('\n'));
    if (!Encodable(incoming)) {
        emit Refused(QStringLiteral("Comments cannot hold \u201C%1\u201D: %2")
                         .arg(FirstUnencodable(incoming), WhichLetters));
        return {};
    }
    const QString current = document()->toRawText();
    const QString selected = textCursor().selectedText();
    // Once edited, the whole text is stored with CR LF breaks.
    const int room = Room() - (StoredLength(current) - StoredLength(selected));
    QString fitting;
    int used = 0;
    for (QChar ch : incoming) {
        const int cost = ch == QChar('\n') ? 2 : 1;
        // Stops at the first character that does not fit instead of skipping it, so the result has
        // no gaps. With 9 left, eight letters, a break and "X" give the eight letters: the break
        // would bring the count to 10.
        if (used + cost > room) break;
        fitting += ch;
        used += cost;
    }
    if (fitting.size() < incoming.size()) RefuseLength();
    return fitting;
}

// Screens typed characters before they reach the editor, so a refused key leaves text, selection
// and undo history as they were.
void CommentsEdit::keyPressEvent(QKeyEvent* event) {
    QString text = event->text();
    const bool lineBreak = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // The key event carries a carriage return or nothing useful here; LF is what Admissible counts
    // as a break of two.
    if (lineBreak) text = QStringLiteral("\n");
    // Backspace, Delete, Tab and Escape give no printable character and go on to the editor
    // unscreened.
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

// Takes plain text alone and inserts the part that fits, unlike typing, which is all or nothing.
void CommentsEdit::insertFromMimeData(const QMimeData* source) {
    if (!source->hasText()) return;
    const QString fitting = Admissible(source->text());
    // insertText replaces the selection, so when nothing may go in it is not called and the
    // selected text survives.
    if (!fitting.isEmpty()) textCursor().insertText(fitting);
}

// Composed input is committed whole or not at all, since half a composed word would be of no use.
void CommentsEdit::inputMethodEvent(QInputMethodEvent* event) {
    if (!event->commitString().isEmpty() &&
        Admissible(event->commitString()).size() < event->commitString().size()) {
        // The replacement event carries the composition text and its attributes but no commit
        // string, so the editor's composition state stays current while the refused text is left
        // out.
        QInputMethodEvent none(event->preeditString(), event->attributes());
        QPlainTextEdit::inputMethodEvent(&none);
        return;
    }
    QPlainTextEdit::inputMethodEvent(event);
}

// ---- TfmClientInfo ----

RecordTextEdit* TfmClientInfo::AddTextField(int left, int top, int width, int typingLimit,
                                            const char* caption, int labelLeft, int labelTop) {
    auto* label = new QLabel(caption, this);
    label->setFont(PageFont(DemographicsFieldFontSize));
    label->move(labelLeft, labelTop);
    label->adjustSize();
    QString fieldName = QString::fromLatin1(caption);
    fieldName.chop(1);  // the caption's colon
    auto* edit = new RecordTextEdit(typingLimit, fieldName, this);
    // A screen reader names the box after its label.
    label->setBuddy(edit);
    edit->setAccessibleName(fieldName);
    edit->setFont(PageFont(DemographicsFieldFontSize));
    edit->setGeometry(left, top, width, 24);
    QPalette palette = edit->palette();
    palette.setColor(QPalette::Base, Qt::white);
    edit->setPalette(palette);
    // textEdited is emitted for the user's edits and not for setText, so loading a record does not
    // trigger it.
    connect(edit, &QLineEdit::textEdited, this, &TfmClientInfo::UserChanged);
    connect(edit, &RecordTextEdit::Refused, this, &TfmClientInfo::ShowRefusal);
    return edit;
}

// Builds a box of four answers and hands back the buttons and their group through the last two
// parameters. The box is the group's parent and deletes it.
QGroupBox* TfmClientInfo::AddRadioGroup(const BackgroundQuestion& question, int left, int top, int width,
                                        int height, std::array<QRadioButton*, 4>& radios,
                                        QButtonGroup*& group) {
    auto* box = new QGroupBox(QString::fromUtf8(question.Title), this);
    box->setFont(PageFont(DemographicsFieldFontSize));
    box->setGeometry(left, top, width, height);
    group = new QButtonGroup(box);
    for (int i = 0; i < 4; ++i) {
        radios[i] = new QRadioButton(QString::fromUtf8(question.Answers[static_cast<std::size_t>(i)]), box);
        // The fourth answer starts at 18 + 57 = 75 and ends at 94, just inside the 98 that the
        // callers give as height.
        radios[i]->setGeometry(8, 18 + 19 * i, width - 12, 19);
        // The id is the number kept in the record, so the order of the answers must not change, or
        // stored records would show different ones.
        group->addButton(radios[i], i);
        connect(radios[i], &QAbstractButton::toggled, this, &TfmClientInfo::UserChanged);
    }
    return box;
}

TfmClientInfo::TfmClientInfo(QWidget* parent) : QWidget(parent) {
    resize(790, 407);
    setFont(PageFont(PageFontSize));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, PageColor(DemographicsBackground));
    setPalette(palette);

    Label1 = new QLabel("Patient Information", this);
    Label1->setFont(PageFont(DemographicsTitleFontSize, true));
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
    commentsLabel->setFont(PageFont(DemographicsFieldFontSize));
    commentsLabel->move(13, 101);
    commentsLabel->adjustSize();
    CommentsMemo = new CommentsEdit(this);
    commentsLabel->setBuddy(CommentsMemo);
    CommentsMemo->setAccessibleName("Comments");
    CommentsMemo->setFont(PageFont(DemographicsFieldFontSize));
    CommentsMemo->setGeometry(12, 121, 603, 67);
    QPalette memoPalette = CommentsMemo->palette();
    memoPalette.setColor(QPalette::Base, Qt::white);
    CommentsMemo->setPalette(memoPalette);
    // Emitted for setPlainText as well as for typing, which is why UserChanged has to look at
    // loading_.
    connect(CommentsMemo, &QPlainTextEdit::textChanged, this, &TfmClientInfo::UserChanged);
    connect(CommentsMemo, &CommentsEdit::Refused, this, &TfmClientInfo::ShowRefusal);

    EditDOB = AddTextField(81, 72, 79, 10, "Birth Date:", 14, 74);

    GroupBox1 = AddRadioGroup(ExperienceQuestion(), 11, 198, 185, 98, RadioHAEOption, experienceGroup_);
    GroupBox2 = AddRadioGroup(DailyUseQuestion(), 222, 198, 210, 98, RadioDHAUOption, dailyUseGroup_);
    // RadioAgeOption holds the answers to the difficulty question, which are kept in
    // record.Difficulty.
    GroupBox3 = AddRadioGroup(DifficultyQuestion(), 462, 198, 187, 98, RadioAgeOption, difficultyGroup_);

    GroupBox4 = new QGroupBox("Type of Test", this);
    GroupBox4->setFont(PageFont(DemographicsFieldFontSize));
    GroupBox4->setGeometry(12, 303, 340, 43);
    RadioTestUnaided = new QRadioButton("Unaided/Aided", GroupBox4);
    RadioTestUnaided->setGeometry(8, 19, 130, 19);
    RadioHAidsCompare = new QRadioButton("Hearing Aid 1/Hearing Aid 2", GroupBox4);
    RadioHAidsCompare->setGeometry(140, 19, 195, 19);
    testTypeGroup_ = new QButtonGroup(GroupBox4);
    // As with the questions above, the ids are the stored values: 0 for Unaided/Aided, 1 for the
    // comparison of two hearing aids.
    testTypeGroup_->addButton(RadioTestUnaided, 0);
    testTypeGroup_->addButton(RadioHAidsCompare, 1);
    connect(RadioTestUnaided, &QAbstractButton::toggled, this, &TfmClientInfo::UserChanged);
    connect(RadioHAidsCompare, &QAbstractButton::toggled, this, &TfmClientInfo::UserChanged);

    GroupBox5 = new QGroupBox("Conditions to Test", this);
    GroupBox5->setFont(PageFont(DemographicsFieldFontSize));
    GroupBox5->setGeometry(370, 303, 189, 43);
    CheckUnaided = new QCheckBox("Unaided", GroupBox5);
    CheckUnaided->setGeometry(8, 19, 85, 19);
    CheckAided = new QCheckBox("Aided", GroupBox5);
    CheckAided->setGeometry(100, 19, 80, 19);
    connect(CheckUnaided, &QAbstractButton::toggled, this, &TfmClientInfo::UserChanged);
    connect(CheckAided, &QAbstractButton::toggled, this, &TfmClientInfo::UserChanged);

    CheckFormA = new QCheckBox("Form A", this);
    CheckFormA->setFont(PageFont(DemographicsFieldFontSize));
    CheckFormA->setLayoutDirection(Qt::RightToLeft);  // caption left of the box
    CheckFormA->setGeometry(564, 313, 70, 33);        // 59 clips the caption in the substituted face
    connect(CheckFormA, &QAbstractButton::toggled, this, &TfmClientInfo::UserChanged);

    // Below the other controls; a refused edit says why here for a few seconds.
    RefusalNotice = new QLabel(this);
    RefusalNotice->setFont(PageFont(DemographicsFieldFontSize));
    RefusalNotice->setGeometry(12, 354, 760, 20);
    QPalette noticePalette = RefusalNotice->palette();
    noticePalette.setColor(QPalette::WindowText, PageColor(DemographicsNoticeText));
    RefusalNotice->setPalette(noticePalette);
    RefusalNotice->hide();
    noticeTimer_ = new QTimer(this);
    noticeTimer_->setSingleShot(true);
    connect(noticeTimer_, &QTimer::timeout, RefusalNotice, &QLabel::hide);

    // Birth date follows the comments although it stands above them on the page. A radio group is
    // represented by its first button.
    QWidget* order[] = {EditLastName,
                        EditFirstName,
                        EditMI,
                        EditID,
                        EditClinician,
                        EditTestDate,
                        CommentsMemo,
                        EditDOB,
                        RadioHAEOption[0],
                        RadioDHAUOption[0],
                        RadioAgeOption[0],
                        RadioTestUnaided,
                        CheckUnaided,
                        CheckAided,
                        CheckFormA};
    // Links neighbours from the front; each call puts its second widget right after its first, so
    // the pairs must run in this order.
    for (std::size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);
}

// Setting controls from the record emits the same signals as a click, and loading_ tells the two
// apart.
void TfmClientInfo::UserChanged() {
    if (!loading_) MarkModified();
}

void TfmClientInfo::ShowRefusal(const QString& reason) {
    QApplication::beep();
    RefusalNotice->setText(reason);
    RefusalNotice->show();
    // Starting a running timer begins its time again: a second refusal 4 seconds after the first
    // keeps the notice up until second 10.
    noticeTimer_->start(NoticeMilliseconds);
}

void TfmClientInfo::LoadDemographicsPage() {
    loading_ = true;
    const SubjectRecord& record = CurrentSubjectRecord;
    // Whole, whatever the typing limits: a file written elsewhere may fill a field's full width.
    EditLastName->SetRecordText(ReadField(record.LastName));
    EditFirstName->SetRecordText(ReadField(record.FirstName));
    EditMI->SetRecordText(ReadField(record.MiddleInitial));
    EditID->SetRecordText(ReadField(record.SubjectId));
    EditClinician->SetRecordText(ReadField(record.Clinician));
    EditTestDate->SetRecordText(ReadField(record.TestDate));
    CommentsMemo->SetStoredText(QString::fromStdString(Utf8FromWindows1252(ReadField(record.Comments))));
    EditDOB->SetRecordText(ReadField(record.BirthDate));
    // A refusal from before the load has nothing to do with the text now shown.
    noticeTimer_->stop();
    RefusalNotice->hide();
    CheckIndex(experienceGroup_, record.Experience);
    CheckIndex(dailyUseGroup_, record.DailyUse);
    CheckIndex(difficultyGroup_, record.Difficulty);
    CheckIndex(testTypeGroup_, record.TestType);
    CheckUnaided->setChecked(record.FirstEnabled != 0);
    CheckAided->setChecked(record.SecondEnabled != 0);
    CheckFormA->setChecked(record.FormA == 1);
    loading_ = false;
}

// Works in three steps: encode, check the sizes, write. The first two may throw, and the exception
// goes to the caller, so no write may move ahead of them.
void TfmClientInfo::StoreDemographicsPage() {
    SubjectRecord& record = CurrentSubjectRecord;
    // Encode and check everything first so a refused text leaves the record untouched.
    const std::string lastName = EditLastName->RecordText();
    const std::string firstName = EditFirstName->RecordText();
    const std::string middle = EditMI->RecordText();
    const std::string birth = EditDOB->RecordText();
    const std::string id = EditID->RecordText();
    const std::string testDate = EditTestDate->RecordText();
    const std::string clinician = EditClinician->RecordText();
    // StoredText gives Unicode text with its breaks already in stored form, so encoding is all
    // that is left to do.
    const std::string comments = RecordBytes(CommentsMemo->StoredText(), "Comments");
    CheckFits(record.LastName, lastName, EditLastName->FieldName());
    CheckFits(record.FirstName, firstName, EditFirstName->FieldName());
    CheckFits(record.MiddleInitial, middle, EditMI->FieldName());
    CheckFits(record.BirthDate, birth, EditDOB->FieldName());
    CheckFits(record.SubjectId, id, EditID->FieldName());
    CheckFits(record.TestDate, testDate, EditTestDate->FieldName());
    CheckFits(record.Clinician, clinician, EditClinician->FieldName());
    CheckFits(record.Comments, comments, "Comments");
    WriteTextField(record.LastName, lastName);
    WriteTextField(record.FirstName, firstName);
    WriteTextField(record.MiddleInitial, middle);
    WriteTextField(record.BirthDate, birth);
    WriteTextField(record.SubjectId, id);
    WriteTextField(record.TestDate, testDate);
    WriteTextField(record.Clinician, clinician);
    WriteTextField(record.Comments, comments);
    // No button down means the record held a number without an answer here and the user chose
    // none; it is kept rather than overwritten with -1.
    if (experienceGroup_->checkedId() >= 0) record.Experience = experienceGroup_->checkedId();
    if (dailyUseGroup_->checkedId() >= 0) record.DailyUse = dailyUseGroup_->checkedId();
    if (difficultyGroup_->checkedId() >= 0) record.Difficulty = difficultyGroup_->checkedId();
    if (testTypeGroup_->checkedId() >= 0) record.TestType = testTypeGroup_->checkedId();
    record.FirstEnabled = CheckUnaided->isChecked() ? 1 : 0;
    record.SecondEnabled = CheckAided->isChecked() ? 1 : 0;
    record.FormA = CheckFormA->isChecked() ? 1 : 0;
}

// Loads before setting the focus, so the user starts in the last name with the current record in
// place.
void TfmClientInfo::FormShow() {
    LoadDemographicsPage();
    EditLastName->setFocus();
}

// An exception from storing passes through to whoever hides the page, with the record unchanged.
void TfmClientInfo::FormHide() {
    StoreDemographicsPage();
}
