// The clinician entry page TfmBatchEntry: two halves of twelve items with letter buttons per condition.
#pragma once

#include <QWidget>

class TfmBatchEntry : public QWidget {
    Q_OBJECT
public:
    explicit TfmBatchEntry(QWidget* parent = nullptr);

    // Called by the main window's page switch.
    void FormShow();
    void FormHide();  // stores the visible half and scores

    // Writes the visible half's buttons into the record (before Save and printing).
    void StoreEntryPage(int half);
    void NextPageButtonClick();  // Page Down
    void PrevPageButtonClick();  // Page Up

    int CurrentHalf = 1;
};
