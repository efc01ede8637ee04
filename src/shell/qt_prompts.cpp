// The real Prompts over QFileDialog, QMessageBox and the print dialog.
#include "shell/qt_prompts.h"

#include "files/file_commands.h"
#include "shell/printer_jobs.h"
#include "shell/save_name.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>

namespace {

// Puts the program's questions to the user as modal Qt dialogs and turns the replies into plain
// values, with an empty optional or Cancel when the user backs out. The file questions share
// ConfigureFileDialog and then add their own folder, name or mode, so it has to run first. The
// flag set by SetPatientLock is checked at the moment of asking: while it is set, AskOpenFile,
// AskOpenFiles and AskSaveFile answer as if cancelled without showing a dialog, and AskPrinter no
// longer offers printing to a file.
QString ToQString(std::string_view text) {
    // The length is passed along because a string_view need not end in a null character.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

const char* FileFilter(FileKind kind) {
    switch (kind) {
        case FileKind::Subject:
            return SubjectFileFilter;
        case FileKind::Pdf:
            return PdfFileFilter;
        case FileKind::Json:
            return JsonFileFilter;
        case FileKind::Csv:
            return CsvFileFilter;
    }
    // Reached only by a value outside the cases above, since each of them returns.
    return SubjectFileFilter;
}

}  // namespace

void ConfigureFileDialog(QFileDialog& dialog, const QString& title, FileKind kind, bool save) {
    dialog.setWindowTitle(title);
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    // The overwrite question is ours, asked about the name with its extension added.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    dialog.setNameFilter(FileFilter(kind));
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // ExistingFile makes the dialog refuse a name that is not there; saving has to accept new
    // names.
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // Qt adds this to a chosen name that has no dot, so typing "smith" when opening looks for
    // "smith.KSQ". Saved names also go through ResolveSaveName.
    dialog.setDefaultSuffix(QString::fromStdString(DefaultExtension(kind)));
}

SaveAnswer QtPrompts::AskToSaveChanges() {
    const auto answer =
        QMessageBox::question(parent_, "Confirm", UnsavedChangesText,
                              QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes);
    if (answer == QMessageBox::Yes) return SaveAnswer::Yes;
    if (answer == QMessageBox::No) return SaveAnswer::No;
    // Escape or closing the box ends up here too, so dismissing the question never counts as a No
    // that drops the changes.
    return SaveAnswer::Cancel;
}

ChangedFileAnswer QtPrompts::AskOverwriteChangedFile(std::string_view text) {
    QMessageBox box(QMessageBox::Warning, "KESTO", ToQString(text), QMessageBox::NoButton, parent_);
    QPushButton* overwrite = box.addButton("Overwrite", QMessageBox::DestructiveRole);
    QPushButton* saveAsNew = box.addButton("Save as New File...", QMessageBox::AcceptRole);
    QPushButton* cancel = box.addButton(QMessageBox::Cancel);
    // The choice that loses nothing is the one Enter takes.
    box.setDefaultButton(saveAsNew);
    // With custom buttons the escape button is named outright, so that Escape and the window's
    // close button mean Cancel.
    box.setEscapeButton(cancel);
    box.exec();
    // The buttons belong to the box and are told apart by pointer, so this comparison has to
    // happen while the box still exists.
    if (box.clickedButton() == overwrite) return ChangedFileAnswer::Overwrite;
    if (box.clickedButton() == saveAsNew) return ChangedFileAnswer::SaveAsNew;
    return ChangedFileAnswer::Cancel;
}

std::optional<std::string> QtPrompts::AskOpenFile(std::string_view title, const std::string& folder) {
    // The caller gets the same empty answer as for a cancelled dialog and cannot tell the two
    // apart.
    if (locked_) return std::nullopt;
    QFileDialog dialog(parent_);
    ConfigureFileDialog(dialog, ToQString(title), FileKind::Subject, false);
    dialog.setDirectory(QString::fromStdString(folder));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().front().toStdString();
}

std::optional<std::string> QtPrompts::AskOpenFileOfKind(std::string_view title, const std::string& folder,
                                                        FileKind kind) {
    QFileDialog dialog(parent_);
    ConfigureFileDialog(dialog, ToQString(title), kind, false);
    dialog.setDirectory(QString::fromStdString(folder));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().front().toStdString();
}

std::optional<std::vector<std::string>> QtPrompts::AskOpenFiles(std::string_view title,
                                                                const std::string& folder) {
    if (locked_) return std::nullopt;
    QFileDialog dialog(parent_);
    ConfigureFileDialog(dialog, ToQString(title), FileKind::Subject, false);
    // Replaces the single-file mode set by ConfigureFileDialog, so it has to follow that call.
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setDirectory(QString::fromStdString(folder));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    std::vector<std::string> files;
    for (const QString& file : dialog.selectedFiles()) files.push_back(file.toStdString());
    return files;
}

std::optional<std::string> QtPrompts::AskSaveFile(std::string_view title, const std::string& folder,
                                                  const std::string& initialName, FileKind kind) {
    if (locked_) return std::nullopt;
    QString name = QString::fromStdString(initialName);
    // Each round shows a new dialog, until a name is settled or the user cancels. Declining to
    // replace a file leads to another round, not to an empty answer.
    for (;;) {
        QFileDialog dialog(parent_);
        ConfigureFileDialog(dialog, ToQString(title), kind, true);
        if (!folder.empty()) dialog.setDirectory(QString::fromStdString(folder));
        // A full path also moves the dialog to that path's folder. That is how the PDF exports,
        // which pass an empty folder, open beside the subject's file.
        if (!name.isEmpty()) dialog.selectFile(name);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
        const std::string typed = dialog.selectedFiles().front().toStdString();
        auto resolved = ResolveSaveName(
            typed, kind,
            [](const std::string& path) { return QFileInfo::exists(QString::fromStdString(path)); },
            [this](const std::string& path) {
                const QString text = QString("%1 already exists.\nDo you want to replace it?")
                                         .arg(QFileInfo(QString::fromStdString(path)).fileName());
                // No is the default button, so pressing Enter by habit does not replace the file.
                return QMessageBox::warning(parent_, "Confirm Save As", text,
                                            QMessageBox::Yes | QMessageBox::No,
                                            QMessageBox::No) == QMessageBox::Yes;
            });
        if (resolved) return resolved;
        // The next dialog starts from the name just refused, in the folder the user had reached,
        // so it only needs editing.
        name = QString::fromStdString(typed);
    }
}

std::unique_ptr<PrintJobs> QtPrompts::AskPrinter() {
    return AskPrinterWithDialog(parent_, !locked_);
}

void QtPrompts::ShowError(std::string_view text) {
    QMessageBox::critical(parent_, "KESTO", ToQString(text));
}

void QtPrompts::ShowInformation(std::string_view text) {
    QMessageBox::information(parent_, "KESTO", ToQString(text));
}
