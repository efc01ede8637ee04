// The dialog TfmSubjectVersions: the kept versions of the current subject file, newest first, one
// compared field by field and answer by answer with the record on screen, and restoring it.
#pragma once

#include "core/subject_record.h"
#include "files/prompts.h"
#include "index/subject_version.h"

#include <QDialog>
#include <QTimeZone>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QPushButton;
class QTableWidget;

// The versions of one file, newest first: the patient index's answer.
using VersionSource = std::function<std::vector<SubjectVersion>(const std::string& filePath)>;

// A version's time ("2024-05-01T09:30:00Z") in a time zone as the program writes dates,
// "05/01/2024 12:30:00"; the text as stored when it is no ISO 8601 time.
std::string LocalTimeText(const std::string& savedAtUtc, const QTimeZone& zone);

// Whether the File menu offers the versions of the current file: it asks the index once per file and
// then follows the saves, so that opening the menu does not wait for a database each time.
class VersionsOnOffer {
  public:
    explicit VersionsOnOffer(std::function<bool(const std::string& filePath)> hasVersions)
        : hasVersions_(std::move(hasVersions)) {}
    // True when the file has versions (asked of the index the first time for a file, and false when
    // it cannot answer); false for no file.
    bool For(const std::string& filePath);
    // A save of the file recorded its version (or not, when the index failed: then it is asked again).
    void Saved(const std::string& filePath, bool recorded);

  private:
    std::function<bool(const std::string&)> hasVersions_;
    std::optional<std::string> file_;
    bool has_ = false;
};

class TfmSubjectVersions : public QDialog {
    Q_OBJECT
  public:
    // `restore` makes a version the record on screen (with the unsaved-changes question); false when
    // that was cancelled. `zone` is where the times are shown.
    TfmSubjectVersions(Prompts& prompts, VersionSource versions,
                       std::function<bool(const SubjectRecord&)> restore, const QTimeZone& zone,
                       QWidget* parent = nullptr);

    // Reads the versions of the file anew and compares them with `current`; a failing index is
    // reported through the prompts and leaves the list empty. Does not show the dialog.
    void ShowFile(const std::string& filePath, const SubjectRecord& current);

    const std::vector<SubjectVersion>& Versions() const { return versions_; }
    // The version chosen in the list, shown in the comparison; nothing before a choice.
    std::optional<int> ChosenRow() const;
    void ChooseRow(int row);
    // Restores the chosen version and closes the dialog (unless the restore was cancelled).
    void RestoreButtonClick();

    QLabel* FileLabel;
    QTableWidget* VersionsTable;
    QLabel* ComparisonLabel;
    QTableWidget* FieldsTable;
    QTableWidget* AnswersTable;
    QPushButton* RestoreButton;
    QPushButton* CloseButton;

  protected:
    // Enter in the versions list does what Restore does.
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void FillVersions();
    void ShowComparison(int row);

    Prompts& prompts_;
    VersionSource source_;
    std::function<bool(const SubjectRecord&)> restore_;
    QTimeZone zone_;
    std::string filePath_;
    SubjectRecord current_{};
    std::vector<SubjectVersion> versions_;
};
