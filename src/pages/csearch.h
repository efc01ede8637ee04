// The patient search dialog TfmCSearch: search boxes, result grid, OK opens the chosen subject.
#pragma once

#include "files/prompts.h"
#include "index/patient_index.h"

#include <QDialog>

#include <optional>
#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QToolButton;

class TfmCSearch : public QDialog {
    Q_OBJECT
  public:
    TfmCSearch(Prompts& prompts, QWidget* parent = nullptr);
    // The subject file of the row chosen with OK or a double-click; nothing when none was chosen.
    std::optional<std::string> ChosenPath() const { return chosen_; }
    // The ID of the row whose history was asked for with the History button; nothing otherwise.
    std::optional<std::string> HistoryId() const { return historyId_; }

    // Searches the index that StartFolder's "KESTO2.INI" names and lists the rows in the grid; a
    // database failure is shown through the prompts and leaves the grid empty.
    void RunPatientSearch();

  protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void SearchButtonClick();
    void OkButtonClick();
    void HistoryButtonClick();
    void ChooseRow(int row);
    void MarkCurrentRow(int row);

    Prompts& prompts_;
    std::optional<std::string> chosen_;
    std::optional<std::string> historyId_;
    std::vector<IndexEntry> rows_;

    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;
    QLabel* Label4;
    QLineEdit* EditSearchID;
    QLineEdit* EditSearchName;
    QLineEdit* EditSearchDate;
    QToolButton* SearchButton;
    QTableWidget* SearchResultsGrid;
    QPushButton* OkButton;
    QPushButton* HistoryButton;
};
