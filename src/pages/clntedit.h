// The patient entry page TfmClientEdit: one item at a time, one answer group per condition.
#pragma once

#include <QWidget>

class TfmClientEdit : public QWidget {
    Q_OBJECT
public:
    explicit TfmClientEdit(QWidget* parent = nullptr);

    // Called by the main window's page switch.
    void FormShow();
    void FormHide();  // stores the current item and scores

    // Writes the current item's choices into the record (before Save and printing).
    void StoreCurrentAnswers();

    int CurrentPosition = 0;
};
