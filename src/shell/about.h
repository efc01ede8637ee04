// The About box TfmAboutScreen.
#pragma once

#include <QDialog>

// Declares a dialog that fills itself on construction and exposes its button.
class QPushButton;

class TfmAboutScreen : public QDialog {
    Q_OBJECT
  public:
    explicit TfmAboutScreen(QWidget* parent = nullptr);
    QPushButton* OkButton;
};
