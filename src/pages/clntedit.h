// The patient entry page TfmClientEdit: one item at a time, one answer group per condition.
#pragma once

#include <QWidget>

#include <array>

class QFrame;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;

class TfmClientEdit : public QWidget {
    Q_OBJECT
  public:
    explicit TfmClientEdit(QWidget* parent = nullptr);

    // Called by the main window's page switch.
    void FormShow();
    void FormHide();  // stores the current item and scores

    // Writes the current item's choices into the record (before Save and printing).
    void StoreCurrentAnswers();
    void ShowCurrentItem();
    bool IsCurrentItemAnswered() const;

    void NextButtonClick();
    void PrevButtonClick();

    int CurrentPosition = 0;
    // Set while the subject answers on a tablet: the record holds the tablet's answers, and this page
    // only shows them, never storing its own choices over them.
    bool AnswersFromElsewhere = false;

    // The answer button of a condition (0 First, 1 Second) for letter j (0 'A' .. 6 'G').
    QRadioButton* AnswerButton(int condition, int letter) const { return Answers[condition][letter]; }

    QFrame* Panel1 = nullptr;
    QLabel* QuestionnaireNameLabel = nullptr;
    QLabel* QuestionnaireInstructionsLabel = nullptr;
    QFrame* Panel2 = nullptr;
    QLabel* QuestionNumberLabel = nullptr;
    QLabel* Label1 = nullptr;
    QGroupBox* WithoutHearingAid = nullptr;
    QGroupBox* WithHearingAid = nullptr;
    QPushButton* PrevButton = nullptr;
    QPushButton* NextButton = nullptr;
    QWidget* Image1 = nullptr;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void FormCreate();
    void RadioButton1MouseUp();
    // The letter of the checked button of a condition's group, or 'N'.
    char CheckedLetter(int condition) const;
    // Checks letter j of a condition's group (-1: none checked).
    void SetCheckedLetter(int condition, int letter);

    std::array<std::array<QRadioButton*, 7>, 2> Answers{};
};
