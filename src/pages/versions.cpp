// The versions dialog: the list of a file's kept versions, the chosen one beside the record on screen
// with what differs marked, and Restore.
#include "pages/versions.h"

#include "core/questionnaire.h"
#include "core/record_changes.h"

#include <QDateTime>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <exception>

namespace {

// Shows a file's kept versions in a dialog, compares the chosen one with a copy of the record on
// screen, and hands it to a callback to be restored. ShowFile stores the record and the versions,
// then FillVersions rebuilds the list and chooses its first row. That choice reaches
// ShowComparison through the table's selection signal, the same way a click or an arrow key does.
// A row number in VersionsTable is also the index into versions_, so the two must change together.
// VersionsOnOffer stands apart and remembers one yes or no for one file.
QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

// A pale yellow behind differing values, and bold text, so the marking does not rest on colour alone.
const QColor DifferenceColour(0xFF, 0xF0, 0xA0);
constexpr int AnswerRowHeight = 16;

// The caller owns the new item until it passes it to setItem, when the table takes it over. The
// tooltip holds the whole text for when the column is too narrow to show it.
QTableWidgetItem* Cell(const QString& text, bool differs = false) {
    auto* item = new QTableWidgetItem(text);
    item->setToolTip(text);
    if (differs) {
        item->setBackground(DifferenceColour);
        // font() returns a copy, so the bold font has to be set back on the item.
        QFont font = item->font();
        font.setBold(true);
        item->setFont(font);
    }
    return item;
}

// A multi-line comment on one line of a cell; the tooltip keeps its lines.
QString OneLine(const std::string& text) {
    QString shown = Q(text);
    // The pair "\r\n" must go first: replaced singly, its two characters would leave two marks for
    // one line break. "a\r\nb" becomes "a ¶ b".
    shown.replace("\r\n", " \u00B6 ").replace('\n', " \u00B6 ").replace('\r', " \u00B6 ");
    return shown;
}

// The kind of a version in a clinician's words. The index keeps a file's content it did not see saved
// under one kind: the first time it meets the file, or found on disk after another program wrote it.
QString VersionKindText(const std::string& kind, bool oldest) {
    // Only "index" depends on the row's place in the list; a kind not known here is shown as it is
    // stored.
    if (kind == "save") return "saved";
    if (kind == "restore") return "restored";
    if (kind == "index") return oldest ? "first seen by the index" : "found on disk";
    return Q(kind);
}

QTableWidget* NewTable(QWidget* parent, const QStringList& headings, const char* name) {
    auto* table = new QTableWidget(0, static_cast<int>(headings.size()), parent);
    table->setObjectName(name);
    table->setHorizontalHeaderLabels(headings);
    table->verticalHeader()->hide();
    // The two comparison tables replace this height with AnswerRowHeight after the call.
    table->verticalHeader()->setDefaultSectionSize(18);
    table->horizontalHeader()->setStretchLastSection(true);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setWordWrap(false);
    // Tab goes on to the next control; the arrow keys move within the table.
    table->setTabKeyNavigation(false);
    return table;
}

// An unanswered item gives a blank cell. The marking of differences compares the answer characters
// themselves, not this text.
QString AnswerText(char answer) {
    return answer == NoAnswer ? QString() : QString(QChar(answer));
}

}  // namespace

std::string LocalTimeText(const std::string& savedAtUtc, const QTimeZone& zone) {
    // The "Z" at the end of the stored text makes Qt read it as UTC; a text without a zone would
    // be read as the computer's local time.
    const QDateTime utc = QDateTime::fromString(Q(savedAtUtc), Qt::ISODate);
    if (!utc.isValid()) return savedAtUtc;
    return utc.toTimeZone(zone).toString("MM/dd/yyyy HH:mm:ss").toStdString();
}

bool VersionsOnOffer::For(const std::string& filePath) {
    if (filePath.empty()) return false;
    // An empty file_ differs from every path, so after a reset the index is asked again. file_ is
    // set only once hasVersions_ has answered, which keeps a failure from being remembered as "no
    // versions".
    if (file_ != filePath) {
        try {
            has_ = hasVersions_(filePath);
        } catch (const std::exception&) {
            has_ = false;  // an index that cannot answer offers nothing, and is asked again next time
            file_.reset();
            return false;
        }
        file_ = filePath;
    }
    return has_;
}

// A recorded version proves that the file has one, so the answer becomes true without a query,
// also when the file was saved under a new path. Otherwise the remembered file is dropped and the
// next For asks.
void VersionsOnOffer::Saved(const std::string& filePath, bool recorded) {
    if (recorded) {
        file_ = filePath;
        has_ = true;
    } else {
        file_.reset();
    }
}

// Builds the widgets with empty tables; nothing is read before ShowFile. `prompts` is kept by
// reference and must outlive the dialog.
TfmSubjectVersions::TfmSubjectVersions(Prompts& prompts, VersionSource versions,
                                       std::function<bool(const SubjectRecord&)> restore,
                                       const QTimeZone& zone, QWidget* parent)
    : QDialog(parent),
      prompts_(prompts),
      source_(std::move(versions)),
      restore_(std::move(restore)),
      zone_(zone) {
    setObjectName("fmSubjectVersions");
    setWindowTitle("Versions of This Subject");
    setFont(QFont("MS Sans Serif", 8));
    setSizeGripEnabled(true);

    FileLabel = new QLabel(this);
    FileLabel->setObjectName("FileLabel");
    // Plain text keeps a path with characters such as "<" or "&" from being taken as markup.
    FileLabel->setTextFormat(Qt::PlainText);
    QFont titleFont = FileLabel->font();
    titleFont.setPointSize(10);
    titleFont.setBold(true);
    FileLabel->setFont(titleFont);

    VersionsTable = NewTable(this, {"Saved", "User", "Workstation", "Kind", "Changes"}, "VersionsTable");
    VersionsTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    VersionsTable->setSelectionMode(QAbstractItemView::SingleSelection);
    VersionsTable->setMinimumHeight(110);
    VersionsTable->installEventFilter(this);
    // A selection that becomes empty gives no row, so the comparison is left as it stands.
    connect(VersionsTable, &QTableWidget::itemSelectionChanged, this, [this] {
        if (const std::optional<int> row = ChosenRow()) ShowComparison(*row);
    });

    ComparisonLabel = new QLabel(this);
    ComparisonLabel->setObjectName("ComparisonLabel");
    ComparisonLabel->setTextFormat(Qt::PlainText);
    ComparisonLabel->setWordWrap(true);

    FieldsTable = NewTable(this, {"Field", "This version", "On screen"}, "FieldsTable");
    FieldsTable->setSelectionMode(QAbstractItemView::NoSelection);
    FieldsTable->verticalHeader()->setDefaultSectionSize(AnswerRowHeight);
    FieldsTable->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    for (int column : {1, 2})
        FieldsTable->horizontalHeader()->setSectionResizeMode(column, QHeaderView::Stretch);
    AnswersTable = NewTable(
        this,
        {"Item", "First\nthis version", "First\non screen", "Second\nthis version", "Second\non screen"},
        "AnswersTable");
    AnswersTable->setSelectionMode(QAbstractItemView::NoSelection);
    AnswersTable->horizontalHeader()->setStretchLastSection(false);
    AnswersTable->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    AnswersTable->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    // All 24 items in view at once, so no difference hides below the fold.
    AnswersTable->verticalHeader()->setDefaultSectionSize(AnswerRowHeight);
    AnswersTable->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    AnswersTable->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // With 24 items this is 24 x 16 + 36 = 420 pixels. The scroll bars are off, so a smaller
    // minimum could cut off the last rows with no bar to reach them.
    AnswersTable->setMinimumHeight(ItemCount * AnswerRowHeight + 36);

    RestoreButton = new QPushButton("&Restore", this);
    RestoreButton->setObjectName("RestoreButton");
    RestoreButton->setToolTip(
        "Load the chosen version as the subject on screen; save it to keep it in the file");
    RestoreButton->setEnabled(false);
    CloseButton = new QPushButton("&Close", this);
    CloseButton->setObjectName("CloseButton");
    // Qt makes a dialog's buttons auto-default, so Enter could press one from elsewhere in the
    // dialog. With that off, Enter restores from the versions list through eventFilter.
    for (QPushButton* b : {RestoreButton, CloseButton}) b->setAutoDefault(false);
    connect(RestoreButton, &QPushButton::clicked, this, &TfmSubjectVersions::RestoreButtonClick);
    connect(CloseButton, &QPushButton::clicked, this, &QDialog::reject);

    auto* comparison = new QHBoxLayout;
    comparison->addWidget(FieldsTable, 4);
    comparison->addWidget(AnswersTable, 3);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(RestoreButton);
    buttons->addStretch();
    buttons->addWidget(CloseButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(FileLabel);
    layout->addWidget(VersionsTable, 1);
    layout->addWidget(ComparisonLabel);
    layout->addLayout(comparison, 3);
    layout->addLayout(buttons);
    resize(900, 700);
}

void TfmSubjectVersions::ShowFile(const std::string& filePath, const SubjectRecord& current) {
    filePath_ = filePath;
    current_ = current;
    // Cleared before the call, so that when source_ throws, the former file's versions do not stay
    // under the new file's name. FillVersions still runs then and shows the empty list.
    versions_.clear();
    try {
        versions_ = source_(filePath);
    } catch (const std::exception& error) {
        prompts_.ShowError(error.what());
    }
    FileLabel->setText("Versions of " + QFileInfo(Q(filePath)).fileName().toUpper() + "   (" + Q(filePath) +
                       ")");
    FillVersions();
}

void TfmSubjectVersions::FillVersions() {
    // This also drops the old selection, so choosing row 0 below counts as a change and fills the
    // comparison even if row 0 was chosen before.
    VersionsTable->clearContents();
    VersionsTable->setRowCount(static_cast<int>(versions_.size()));
    for (int row = 0; row < VersionsTable->rowCount(); ++row) {
        const SubjectVersion& v = versions_[static_cast<std::size_t>(row)];
        // The versions come newest first, so the last row is the oldest; a single version is both.
        const bool oldest = row + 1 == VersionsTable->rowCount();
        const QString cells[] = {Q(LocalTimeText(v.SavedAt, zone_)), Q(v.SavedBy), Q(v.SavedOn),
                                 VersionKindText(v.Kind, oldest), Q(v.Changes)};
        for (int column = 0; column < 5; ++column) VersionsTable->setItem(row, column, Cell(cells[column]));
    }
    VersionsTable->resizeColumnsToContents();
    FieldsTable->setRowCount(0);
    AnswersTable->setRowCount(0);
    ComparisonLabel->setText(versions_.empty()
                                 ? "The patient index holds no versions of this file."
                                 : "Choose a version to compare it with the subject on screen.");
    // This and the clearing above must come before ChooseRow: its signal runs ShowComparison at
    // once, which fills the tables and enables the button.
    RestoreButton->setEnabled(false);
    if (!versions_.empty()) ChooseRow(0);
}

std::optional<int> TfmSubjectVersions::ChosenRow() const {
    const QList<QTableWidgetSelectionRange> ranges = VersionsTable->selectedRanges();
    if (ranges.isEmpty()) return std::nullopt;
    const int row = ranges.front().topRow();
    // Callers index versions_ with this row unchecked, so a row outside the list counts as no
    // choice.
    if (row < 0 || row >= static_cast<int>(versions_.size())) return std::nullopt;
    return row;
}

// Choosing the row that is already chosen changes no selection, so the comparison is not drawn
// again.
void TfmSubjectVersions::ChooseRow(int row) {
    VersionsTable->selectRow(row);
}

// `row` must be a valid index into versions_; ChosenRow sees to that for the selection signal.
void TfmSubjectVersions::ShowComparison(int row) {
    const SubjectVersion& version = versions_[static_cast<std::size_t>(row)];
    const SubjectRecord kept = RecordOfVersion(version);
    ComparisonLabel->setText(Q("The version saved " + LocalTimeText(version.SavedAt, zone_) + " by " +
                               version.SavedBy + " on " + version.SavedOn +
                               " beside the subject on screen; what differs is in bold on yellow."));

    // Fields are paired by position, so both lists must hold the same fields in the same order.
    const std::vector<RecordField> before = RecordFields(kept), now = RecordFields(current_);
    FieldsTable->setRowCount(static_cast<int>(now.size()));
    for (int r = 0; r < FieldsTable->rowCount(); ++r) {
        const auto f = static_cast<std::size_t>(r);
        // The full values are compared, not the one-line texts: "a\nb" and "a\r\nb" look alike in
        // the cells but are marked as different.
        const bool differs = before[f].Value != now[f].Value;
        FieldsTable->setItem(r, 0, Cell(Q(std::string(now[f].Label)), differs));
        FieldsTable->setItem(r, 1, Cell(OneLine(before[f].Value), differs));
        FieldsTable->setItem(r, 2, Cell(OneLine(now[f].Value), differs));
        // Replaces the tooltip from Cell, which holds the one-line text, with the value in its own
        // lines.
        FieldsTable->item(r, 1)->setToolTip(Q(before[f].Value));
        FieldsTable->item(r, 2)->setToolTip(Q(now[f].Value));
    }

    // Items numbered as the form on screen numbers them, each compared with the same question in the
    // version, whichever form the version was given in.
    const bool formA = current_.FormA == 1;
    AnswersTable->setHorizontalHeaderItem(0,
                                          new QTableWidgetItem(formA ? "Item\n(Form A)" : "Item\n(Form B)"));
    AnswersTable->setRowCount(ItemCount);
    for (int position = 0; position < ItemCount; ++position) {
        const ItemDefinition& item = ItemAtPosition(formA, position);
        auto* number = Cell(QString::number(position + 1));
        number->setTextAlignment(Qt::AlignCenter);
        AnswersTable->setItem(position, 0, number);
        for (int condition = 0; condition < 2; ++condition) {
            const char was = AnswerToItem(kept, condition, item),
                       is = AnswerToItem(current_, condition, item);
            for (int side = 0; side < 2; ++side) {
                auto* cell = Cell(AnswerText(side == 0 ? was : is), was != is);
                cell->setTextAlignment(Qt::AlignCenter);
                // Column 0 is the item number, then come two columns per condition: the second
                // condition (1) on screen (side 1) goes to 1 + 2 + 1 = 4.
                AnswersTable->setItem(position, 1 + condition * 2 + side, cell);
            }
        }
    }
    RestoreButton->setEnabled(true);
}

void TfmSubjectVersions::RestoreButtonClick() {
    // Enter in the list gets here without the button, so its disabled state is no guard and the
    // row is checked again.
    const std::optional<int> row = ChosenRow();
    if (!row) return;
    try {
        // The dialog closes only when restore_ returns true; after a cancel or an error it stays
        // open with the same choice.
        if (restore_(RecordOfVersion(versions_[static_cast<std::size_t>(*row)]))) accept();
    } catch (const std::exception& error) {
        prompts_.ShowError(error.what());
    }
}

bool TfmSubjectVersions::eventFilter(QObject* watched, QEvent* event) {
    if (watched == VersionsTable && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Key_Return is the main key and Key_Enter the one on the number pad. Returning true stops
        // the key here, so neither the table nor the dialog acts on it too.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            RestoreButtonClick();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
