// The patient search dialog TfmCSearch: search boxes, result grid, OK opens the chosen subject.
#pragma once

#include "files/prompts.h"

#include <QDialog>

#include <optional>
#include <string>

class TfmCSearch : public QDialog {
    Q_OBJECT
public:
    TfmCSearch(Prompts& prompts, QWidget* parent = nullptr);
    // The subject file of the row chosen with OK or a double-click; nothing when none was chosen.
    std::optional<std::string> ChosenPath() const { return chosen_; }

private:
    Prompts& prompts_;
    std::optional<std::string> chosen_;
};
