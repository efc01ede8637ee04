// The patient search dialog TfmCSearch: search boxes, result grid, OK opens the chosen subject.
#pragma once

#include "files/prompts.h"
#include "index/patient_index.h"

#include <QAbstractTableModel>
#include <QDialog>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QHideEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QToolButton;
class SearchPages;

// The rows of one search for the grid: ID, last name and test date. Only the first page is read when
// a search is shown; the grid asks for the next as it scrolls to the end of those it has (canFetchMore
// and fetchMore), so a search of every row costs no more than one of a few.
class SearchResultModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    static constexpr std::size_t PageSize = 256;

    // failed: shows the text of a database failure met while fetching a later page; the rows read by
    // then stay listed and no more are fetched.
    explicit SearchResultModel(std::function<void(const std::string&)> failed, QObject* parent = nullptr);
    ~SearchResultModel() override;

    // Lists a new search, its first page read at once; a failure (std::runtime_error) leaves the list
    // empty and goes to the caller.
    void Show(std::unique_ptr<SearchPages> pages);
    void Clear();
    // Reads no more pages and lets the search's snapshot go; the rows listed stay.
    void StopFetching();
    const IndexEntry& Row(int row) const { return rows_.at(std::size_t(row)); }

    // The row that the row indicator marks (the grid's current row), or -1. Tells the header about the
    // two rows whose mark changes and nothing else, so moving through a long list costs the same.
    void MarkRow(int row);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

  private:
    std::function<void(const std::string&)> failed_;
    std::vector<IndexEntry> rows_;
    std::unique_ptr<SearchPages> pages_;  // while more rows may follow
    int marked_ = -1;
};

class TfmCSearch : public QDialog {
    Q_OBJECT
  public:
    TfmCSearch(Prompts& prompts, QWidget* parent = nullptr);
    // The subject file of the row chosen with OK or a double-click; nothing when none was chosen.
    std::optional<std::string> ChosenPath() const { return chosen_; }
    // The ID of the row whose history was asked for with the History button; nothing otherwise.
    std::optional<std::string> HistoryId() const { return historyId_; }

    // Searches the index that StartFolder's "KESTO2.INI" names and lists the rows in the grid, as
    // they are when the search runs (later changes show at the next search); a database failure is
    // shown through the prompts and leaves the grid empty.
    void RunPatientSearch();

  protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void SearchButtonClick();
    void OkButtonClick();
    void HistoryButtonClick();
    void ChooseRow(int row);
    int CurrentRow() const;

    Prompts& prompts_;
    std::optional<std::string> chosen_;
    std::optional<std::string> historyId_;
    SearchResultModel* results_;

    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;
    QLabel* Label4;
    QLineEdit* EditSearchID;
    QLineEdit* EditSearchName;
    QLineEdit* EditSearchDate;
    QToolButton* SearchButton;
    QTableView* SearchResultsGrid;
    QPushButton* OkButton;
    QPushButton* HistoryButton;
};
