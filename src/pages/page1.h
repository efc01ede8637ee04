// The demographics page TfmClientInfo: names, dates, comments, background groups and test settings.
#pragma once

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSet>
#include <QWidget>

#include <array>
#include <string>

class QButtonGroup;
class QTimer;
struct BackgroundQuestion;

// A text field of the record. Text that came from the record is shown whole, even where it is longer
// than the typing limit (a file written elsewhere may fill the field's full width), and is stored back
// byte for byte while the user leaves it unchanged. An edit that would make the text longer than the
// typing limit is refused, except that an over-long text may be kept at its length or shortened;
// characters Windows-1252 cannot hold are refused. Each refusal is reported through Refused.
class RecordTextEdit : public QLineEdit {
    Q_OBJECT
  public:
    RecordTextEdit(int typingLimit, QString fieldName, QWidget* parent = nullptr);
    // The field's text from the record (Windows-1252 bytes), shown whole.
    void SetRecordText(const std::string& bytes);
    // The bytes to store: those loaded while the text is unchanged, else the text encoded.
    std::string RecordText() const;
    int TypingLimit() const { return typingLimit_; }
    const QString& FieldName() const { return fieldName_; }

  signals:
    void Refused(const QString& reason);

  private:
    void FollowLength();  // the room: the typing limit, or the present length where that is more
    int typingLimit_;
    QString fieldName_;
    QString loadedText_;
    std::string loadedBytes_;
    char32_t refusedCharacter_ = 0;  // set by the validator for the rejection that follows
};

// The comments box: Tab moves on, line breaks count as the two bytes CR LF they are stored as, and no
// edit may pass the byte limit or bring in a character Windows-1252 cannot hold. Comments from the
// record are shown whole and stored back byte for byte, whatever their line breaks, while the user
// leaves them unchanged; once edited, every line break is stored as CR LF. Comments longer than the
// limit (written elsewhere, or whose lone CR or LF breaks grow to CR LF) may be kept or shortened.
class CommentsEdit : public QPlainTextEdit {
    Q_OBJECT
  public:
    explicit CommentsEdit(QWidget* parent = nullptr);
    static constexpr int MaxStoredBytes = 254;
    // The text as the record holds it (CR LF line breaks for edited text), and back.
    QString StoredText() const;
    void SetStoredText(const QString& text);
    // Bytes an edited text takes in the record: each line break as CR LF.
    static int StoredLength(const QString& plainText);

  signals:
    void Refused(const QString& reason);

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;
    void inputMethodEvent(QInputMethodEvent* event) override;

  private:
    // What of the text may go in at the cursor: cut to the room left, nothing when a character
    // cannot be held. Reports what it refuses.
    QString Admissible(const QString& text);
    // Bytes the document's text takes as it would be stored.
    int StoredBytesOf(const QString& rawText) const;
    // Room for an edited text: the limit, or the present stored length where that is more.
    int Room() const;
    // Any change that got past the checks above and makes the comments longer than they may be
    // (a deletion that turns lone breaks into CR LF, say) is taken back.
    void CheckChange();
    void RefuseLength();

    QString loadedRaw_;     // the document's text as loaded
    QString loadedStored_;  // the record's text as loaded
    QString acceptedRaw_;   // the document's text after the last accepted change
    QSet<QString> seen_;    // texts accepted since loading: undo and redo may return to them
    bool settingText_ = false;
};

class TfmClientInfo : public QWidget {
    Q_OBJECT
  public:
    explicit TfmClientInfo(QWidget* parent = nullptr);

    // Called by the main window's page switch.
    void FormShow();  // loads the page, focus into the last name
    void FormHide();  // stores the page

    void LoadDemographicsPage();   // record -> controls
    void StoreDemographicsPage();  // controls -> record

    QLabel* Label1;
    RecordTextEdit* EditLastName;
    RecordTextEdit* EditFirstName;
    RecordTextEdit* EditMI;
    RecordTextEdit* EditID;
    RecordTextEdit* EditClinician;
    RecordTextEdit* EditTestDate;
    CommentsEdit* CommentsMemo;
    RecordTextEdit* EditDOB;
    QGroupBox* GroupBox1;
    std::array<QRadioButton*, 4> RadioHAEOption;
    QGroupBox* GroupBox2;
    std::array<QRadioButton*, 4> RadioDHAUOption;
    QGroupBox* GroupBox3;
    std::array<QRadioButton*, 4> RadioAgeOption;
    QGroupBox* GroupBox4;
    QRadioButton* RadioTestUnaided;
    QRadioButton* RadioHAidsCompare;
    QGroupBox* GroupBox5;
    QCheckBox* CheckUnaided;
    QCheckBox* CheckAided;
    QCheckBox* CheckFormA;
    // Why the last edit was refused, below the other controls; empty while there is nothing to say.
    QLabel* RefusalNotice;

  private:
    RecordTextEdit* AddTextField(int left, int top, int width, int typingLimit, const char* caption,
                                 int labelLeft, int labelTop);
    void ShowRefusal(const QString& reason);
    QGroupBox* AddRadioGroup(const BackgroundQuestion& question, int left, int top, int width, int height,
                             std::array<QRadioButton*, 4>& radios, QButtonGroup*& group);
    void UserChanged();

    QButtonGroup* experienceGroup_ = nullptr;
    QButtonGroup* dailyUseGroup_ = nullptr;
    QButtonGroup* difficultyGroup_ = nullptr;
    QButtonGroup* testTypeGroup_ = nullptr;
    bool loading_ = false;  // control changes made by LoadDemographicsPage are not the user's
    QTimer* noticeTimer_ = nullptr;
};
