// The patient search dialog: lays out the boxes and the grid, runs the index search, hands back a path.
#include "pages/csearch.h"

#include "core/subject_record.h"

#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QStyle>
#include <QTableWidget>
#include <QToolButton>

#include <exception>

namespace {

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, int x, int y) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->adjustSize();
    label->move(x, y);
    return label;
}

QLineEdit* MakeEdit(QWidget* parent, const char* name, QRect geometry) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setGeometry(geometry);
    QPalette palette = edit->palette();
    palette.setColor(QPalette::Base, Qt::white);
    edit->setPalette(palette);
    return edit;
}

QTableWidgetItem* ReadOnlyItem(const std::string& text) {
    auto* item = new QTableWidgetItem(QString::fromStdString(text));
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    return item;
}

}  // namespace

TfmCSearch::TfmCSearch(Prompts& prompts, QWidget* parent) : QDialog(parent), prompts_(prompts) {
    setObjectName("fmCSearch");
    setWindowTitle("Patient Search Form");
    setFont(QFont("MS Sans Serif", 8));
    setFixedSize(426, 251);

    Label1 = MakeLabel(this, "Label1", "Search on fields", 18, 16);
    Label1->setFont(QFont("MS Sans Serif", 12));
    Label1->resize(114, 20);
    Label2 = MakeLabel(this, "Label2", "ID", 19, 41);
    Label3 = MakeLabel(this, "Label3", "Last Name", 101, 41);
    Label4 = MakeLabel(this, "Label4", "Test Date", 271, 42);

    EditSearchID = MakeEdit(this, "EditSearchID", {15, 59, 81, 21});
    EditSearchName = MakeEdit(this, "EditSearchName", {103, 59, 160, 21});
    EditSearchDate = MakeEdit(this, "EditSearchDate", {271, 59, 75, 21});

    SearchButton = new QToolButton(this);
    SearchButton->setObjectName("SearchButton");
    SearchButton->setText("Search");
    SearchButton->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
    SearchButton->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    SearchButton->setAutoRaise(true);
    SearchButton->setGeometry(358, 37, 52, 44);
    connect(SearchButton, &QToolButton::clicked, this, &TfmCSearch::SearchButtonClick);

    SearchResultsGrid = new QTableWidget(0, 3, this);
    SearchResultsGrid->setObjectName("SearchResultsGrid");
    SearchResultsGrid->setGeometry(13, 87, 397, 120);
    SearchResultsGrid->setFrameShape(QFrame::StyledPanel);
    SearchResultsGrid->setFrameShadow(QFrame::Sunken);
    SearchResultsGrid->setHorizontalHeaderLabels({"ID", "Name", "Test Date"});
    SearchResultsGrid->horizontalHeader()->hide();  // no title row
    SearchResultsGrid->horizontalHeader()->setStretchLastSection(true);
    SearchResultsGrid->setColumnWidth(0, 58);
    SearchResultsGrid->setColumnWidth(1, 209);
    // The vertical header is the row indicator: narrow, marking the current row.
    SearchResultsGrid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    SearchResultsGrid->verticalHeader()->setDefaultSectionSize(18);
    SearchResultsGrid->verticalHeader()->setFixedWidth(12);
    SearchResultsGrid->setShowGrid(false);
    SearchResultsGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    SearchResultsGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    SearchResultsGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    SearchResultsGrid->setWordWrap(false);
    QPalette gridPalette = SearchResultsGrid->palette();
    gridPalette.setColor(QPalette::Base, Qt::white);
    SearchResultsGrid->setPalette(gridPalette);
    connect(SearchResultsGrid, &QTableWidget::cellDoubleClicked, this,
            [this](int row, int) { ChooseRow(row); });
    connect(SearchResultsGrid, &QTableWidget::currentCellChanged, this,
            [this](int row, int, int, int) { MarkCurrentRow(row); });

    // Enter in a search box searches: letting it reach the default OK button would open whichever row
    // the previous search had highlighted instead of the subject just typed.
    for (QLineEdit* edit : {EditSearchID, EditSearchName, EditSearchDate}) edit->installEventFilter(this);

    OkButton = new QPushButton("&Ok", this);
    OkButton->setObjectName("OkButton");
    OkButton->setGeometry(173, 217, 75, 25);
    OkButton->setDefault(true);
    OkButton->setAutoDefault(true);
    connect(OkButton, &QPushButton::clicked, this, &TfmCSearch::OkButtonClick);

    HistoryButton = new QPushButton("&History", this);
    HistoryButton->setObjectName("HistoryButton");
    HistoryButton->setGeometry(335, 217, 75, 25);
    HistoryButton->setAutoDefault(false);
    HistoryButton->setEnabled(false);
    connect(HistoryButton, &QPushButton::clicked, this, &TfmCSearch::HistoryButtonClick);
}

void TfmCSearch::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous()) {
        chosen_.reset();
        historyId_.reset();
        RunPatientSearch();
    }
}

bool TfmCSearch::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && qobject_cast<QLineEdit*>(watched)) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            RunPatientSearch();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TfmCSearch::SearchButtonClick() {
    RunPatientSearch();
}

void TfmCSearch::RunPatientSearch() {
    SearchResultsGrid->setRowCount(0);
    rows_.clear();
    try {
        const IndexSearch search{EditSearchID->text().toStdString(), EditSearchName->text().toStdString(),
                                 EditSearchDate->text().toStdString()};
        const PatientIndex index(ReadIndexSettings(IniPathInFolder(StartFolder)));
        rows_ = index.Search(search);
    } catch (const std::exception& e) {
        rows_.clear();
        prompts_.ShowError(e.what());
        HistoryButton->setEnabled(false);
        return;
    }
    SearchResultsGrid->setRowCount(int(rows_.size()));
    for (int r = 0; r < int(rows_.size()); ++r) {
        SearchResultsGrid->setVerticalHeaderItem(r, new QTableWidgetItem(QString()));
        SearchResultsGrid->setItem(r, 0, ReadOnlyItem(rows_[r].PatientId));
        SearchResultsGrid->setItem(r, 1, ReadOnlyItem(rows_[r].LastName));
        SearchResultsGrid->setItem(r, 2, ReadOnlyItem(rows_[r].TestDate));
    }
    if (!rows_.empty()) SearchResultsGrid->setCurrentCell(0, 0);
    HistoryButton->setEnabled(!rows_.empty());
}

void TfmCSearch::MarkCurrentRow(int row) {
    for (int r = 0; r < SearchResultsGrid->rowCount(); ++r)
        if (QTableWidgetItem* mark = SearchResultsGrid->verticalHeaderItem(r))
            mark->setText(r == row ? QString(QChar(0x25B8)) : QString());
}

void TfmCSearch::OkButtonClick() {
    const int row = SearchResultsGrid->currentRow();
    if (row < 0) {
        chosen_.reset();
        accept();
        return;
    }
    ChooseRow(row);
}

// Closes the dialog asking for every visit of the current row's ID.
void TfmCSearch::HistoryButtonClick() {
    const int row = SearchResultsGrid->currentRow();
    if (row < 0 || row >= int(rows_.size())) return;
    chosen_.reset();
    historyId_ = rows_[size_t(row)].PatientId;
    accept();
}

void TfmCSearch::ChooseRow(int row) {
    if (row < 0 || row >= int(rows_.size())) return;
    const std::string& path = rows_[size_t(row)].FilePath;
    if (!QFileInfo(QString::fromStdString(path)).isFile()) {
        prompts_.ShowError(
            "The subject file \"" + path +
            "\" is no longer there: it was moved, renamed or deleted after it was last saved.");
        return;
    }
    chosen_ = path;
    accept();
}
