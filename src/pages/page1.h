// The demographics page TfmClientInfo: names, dates, comments, background groups and test settings.
#pragma once

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QWidget>

#include <array>

class QButtonGroup;

// The comments box: Tab moves on, line breaks count as the two bytes CR LF they are stored as, and no
// edit may pass the byte limit or bring in a character Windows-1252 cannot hold.
class CommentsEdit : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit CommentsEdit(QWidget* parent = nullptr);
    static constexpr int MaxStoredBytes = 254;
    // The text as the record holds it (CR LF line breaks), and back.
    QString StoredText() const;
    void SetStoredText(const QString& text);
    // Bytes the text takes in the record.
    static int StoredLength(const QString& plainText);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;
    void inputMethodEvent(QInputMethodEvent* event) override;

private:
    // What of the text may go in at the cursor: cut to the room left, nothing when a character
    // cannot be held.
    QString Admissible(const QString& text) const;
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
    QLineEdit* EditLastName;
    QLineEdit* EditFirstName;
    QLineEdit* EditMI;
    QLineEdit* EditID;
    QLineEdit* EditClinician;
    QLineEdit* EditTestDate;
    CommentsEdit* CommentsMemo;
    QLineEdit* EditDOB;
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

private:
    QLineEdit* AddTextField(int left, int top, int width, int maxLength, const char* caption, int labelLeft,
                            int labelTop);
    QGroupBox* AddRadioGroup(const char* title, int left, int top, int width, int height,
                             const std::array<const char*, 4>& captions, std::array<QRadioButton*, 4>& radios,
                             QButtonGroup*& group);
    void UserChanged();

    QButtonGroup* experienceGroup_ = nullptr;
    QButtonGroup* dailyUseGroup_ = nullptr;
    QButtonGroup* difficultyGroup_ = nullptr;
    QButtonGroup* testTypeGroup_ = nullptr;
    bool loading_ = false;  // control changes made by LoadDemographicsPage are not the user's
};
