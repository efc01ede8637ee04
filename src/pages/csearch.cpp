// The patient search dialog: lays out the boxes and the grid, runs the index search, hands back a path.
#include "pages/csearch.h"

#include "core/subject_record.h"
#include "files/file_system.h"
#include "index/index_file_path.h"
#include "index/search_pages.h"

#include <QApplication>
#include <QHeaderView>
#include <QHideEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QShowEvent>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolButton>

#include <exception>
#include <filesystem>
#include <iterator>
#include <system_error>

namespace {

// Runs the patient search dialog over the index. RunPatientSearch turns the three boxes into an
// IndexSearch and hands a SearchPages to SearchResultModel, which keeps the rows read so far and
// reads further pages as the grid asks for them. Opening the dialog starts a search, and closing
// it drops any paging still open. The outcome is either chosen_, a file path, or historyId_, a
// patient ID, set just before accept(); accepting without a current row leaves both empty.
// Failures are told through prompts_.
QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, int x, int y) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->adjustSize();
    label->move(x, y);
    return label;
}

// The base colour is set on the box itself, so it stays white whatever palette the dialog
// inherits.
QLineEdit* MakeEdit(QWidget* parent, const char* name, QRect geometry) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setGeometry(geometry);
    QPalette palette = edit->palette();
    palette.setColor(QPalette::Base, Qt::white);
    edit->setPalette(palette);
    return edit;
}

// The row indicator's mark of the current row.
const QChar CurrentRowMark(0x25B8);

// The grid's row indicator: a narrow column of fixed width whose only text is the current row's
// mark. It says so as its size: a plain header measures up to 200 of its rows for its size whenever
// a mark changes, which made every key press in the grid cost a millisecond.
class RowIndicator : public QHeaderView {
  public:
    static constexpr int Width = 12;
    explicit RowIndicator(QWidget* parent) : QHeaderView(Qt::Vertical, parent) {
        setSectionsClickable(true);  // as a table's own vertical header
        setHighlightSections(true);
        // Fixed sections cannot be dragged to another height. At 18 pixels a row, the 120-pixel
        // grid shows about six rows at a time.
        setSectionResizeMode(QHeaderView::Fixed);
        setDefaultSectionSize(18);
        setFixedWidth(Width);
    }
    QSize sizeHint() const override { return {Width, defaultSectionSize()}; }
};

// Draws a cell as the style does one line of text without icon or check box, but straight: the
// style's general item painting lays each cell's text out anew, most of the cost of a key press.
class GridTextDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Paints in layers: the style's background panel, then the text, then the focus frame, each
    // over the one before.
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // A copy, because option is const and initStyleOption writes the model's text, font and
        // alignment into it.
        QStyleOptionViewItem cell = option;
        initStyleOption(&cell, index);
        const QWidget* view = cell.widget;
        QStyle* style = view ? view->style() : QApplication::style();
        // Disabled outranks the window's state; an enabled cell then takes the normal colours in
        // an active window and the inactive ones otherwise.
        const QPalette::ColorGroup group = !(cell.state & QStyle::State_Enabled) ? QPalette::Disabled
                                           : (cell.state & QStyle::State_Active) ? QPalette::Normal
                                                                                 : QPalette::Inactive;
        const bool selected = cell.state & QStyle::State_Selected;
        style->drawPrimitive(QStyle::PE_PanelItemViewItem, &cell, painter, view);
        // The margin the common style leaves beside item text: a metric of 2 gives 3 pixels on
        // each side.
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
        const QRect text = cell.rect.adjusted(margin, 0, -margin, 0);
        painter->setFont(cell.font);
        painter->setPen(cell.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
        painter->drawText(text, int(cell.displayAlignment),
                          cell.fontMetrics.elidedText(cell.text, cell.textElideMode, text.width()));
        if (cell.state & QStyle::State_HasFocus) {
            QStyleOptionFocusRect focus;
            // Takes over just the fields of the base option, such as state and palette; the
            // background colour belongs to the focus option and is set separately.
            focus.QStyleOption::operator=(cell);
            focus.rect = cell.rect;
            // Some styles draw the frame only when the focus came from the keyboard, so the flag
            // is set here to get it after a mouse click too.
            focus.state |= QStyle::State_KeyboardFocusChange | QStyle::State_Item;
            focus.backgroundColor =
                cell.palette.color(group, selected ? QPalette::Highlight : QPalette::Window);
            style->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, view);
        }
    }
};

}  // namespace

// failed receives the text of an error met while reading a later page. An error on the first page
// does not go there: Show throws it to its caller.
SearchResultModel::SearchResultModel(std::function<void(const std::string&)> failed, QObject* parent)
    : QAbstractTableModel(parent), failed_(std::move(failed)) {}

SearchResultModel::~SearchResultModel() = default;

// Replaces all rows with the first page of a new search; pages must not be null. If reading
// throws, the reset is still ended, so the grid sees a consistent, empty model before the
// exception goes on to RunPatientSearch.
void SearchResultModel::Show(std::unique_ptr<SearchPages> pages) {
    beginResetModel();
    rows_.clear();
    pages_.reset();
    marked_ = -1;
    try {
        rows_ = pages->Next(PageSize);
    } catch (...) {
        endResetModel();
        throw;
    }
    // pages_ is set exactly while more rows may follow, which is what canFetchMore reports. A
    // search that fits in its first page therefore frees its SearchPages when this method returns.
    if (!pages->AtEnd()) pages_ = std::move(pages);
    endResetModel();
}

void SearchResultModel::Clear() {
    beginResetModel();
    rows_.clear();
    pages_.reset();
    // The view's selection model resets without sending currentRowChanged, so MarkRow is not
    // called and the mark has to be dropped here.
    marked_ = -1;
    endResetModel();
}

// The rows already read stay in place and can still be used through Row; the list just stops
// growing.
void SearchResultModel::StopFetching() {
    pages_.reset();
}

// A row out of range, such as the -1 of an invalid index, removes the mark. marked_ changes before
// the signals because headerData reads it when the header repaints. Moving from row 3 to row 4
// announces just those two sections.
void SearchResultModel::MarkRow(int row) {
    const int unmarked = marked_;
    marked_ = row >= 0 && row < rowCount() ? row : -1;
    if (unmarked == marked_) return;
    if (unmarked >= 0 && unmarked < rowCount()) emit headerDataChanged(Qt::Vertical, unmarked, unmarked);
    if (marked_ >= 0) emit headerDataChanged(Qt::Vertical, marked_, marked_);
}

// The table is flat: a valid parent is a cell, and cells have no children.
int SearchResultModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows_.size());
}

int SearchResultModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 3;
}

QVariant SearchResultModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= rowCount()) return {};
    const IndexEntry& row = rows_[std::size_t(index.row())];
    switch (index.column()) {
        case 0:
            return QString::fromStdString(row.PatientId);
        case 1:
            return QString::fromStdString(row.LastName);
        case 2:
            return QString::fromStdString(row.TestDate);
        default:
            return {};
    }
}

// The vertical header's text is the mark on one row and empty elsewhere. The dialog hides the
// horizontal header, so the titles do not appear above its grid.
QVariant SearchResultModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) return {};
    if (orientation == Qt::Vertical) return section == marked_ ? QString(CurrentRowMark) : QString();
    static const char* const titles[] = {"ID", "Name", "Test Date"};
    return section >= 0 && section < 3 ? QString(titles[section]) : QString();
}

bool SearchResultModel::canFetchMore(const QModelIndex& parent) const {
    return !parent.isValid() && pages_ != nullptr;
}

void SearchResultModel::fetchMore(const QModelIndex& parent) {
    if (!canFetchMore(parent)) return;
    // The page is read before beginInsertRows, which needs the number of rows, and so that an
    // exception cannot leave an insertion half announced.
    std::vector<IndexEntry> page;
    try {
        page = pages_->Next(PageSize);
    } catch (const std::exception& e) {
        // The grid asks from inside its own scrolling or layout, which no exception may cross and no
        // message box should interrupt: the failure is told once the grid is done.
        pages_.reset();
        // The text is copied because the exception is gone by the time the queued call runs, and
        // with this as context the call is dropped if the model is destroyed first. pages_ is
        // already reset, so the grid does not ask again and raise the same error repeatedly.
        QMetaObject::invokeMethod(
            this, [this, text = std::string(e.what())] { failed_(text); }, Qt::QueuedConnection);
        return;
    }
    // Settled before the rows are announced, so that a view asking canFetchMore during the
    // insertion gets the right answer.
    if (pages_->AtEnd()) pages_.reset();
    if (page.empty()) return;
    const int first = rowCount();
    // The last row is inclusive: 100 rows and a page of 50 announce 100 to 149. An empty page
    // would give a range ending before it starts, hence the return above.
    beginInsertRows({}, first, first + int(page.size()) - 1);
    rows_.insert(rows_.end(), std::make_move_iterator(page.begin()), std::make_move_iterator(page.end()));
    endInsertRows();
}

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
    // A screen reader names each box after its label.
    for (auto [label, edit] :
         {std::pair{Label2, EditSearchID}, {Label3, EditSearchName}, {Label4, EditSearchDate}}) {
        label->setBuddy(edit);
        edit->setAccessibleName(label->text());
    }

    SearchButton = new QToolButton(this);
    SearchButton->setObjectName("SearchButton");
    SearchButton->setText("Search");
    SearchButton->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
    SearchButton->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    SearchButton->setAutoRaise(true);
    SearchButton->setGeometry(358, 37, 52, 44);
    connect(SearchButton, &QToolButton::clicked, this, &TfmCSearch::SearchButtonClick);

    results_ = new SearchResultModel([this](const std::string& text) { prompts_.ShowError(text); }, this);
    SearchResultsGrid = new QTableView(this);
    SearchResultsGrid->setObjectName("SearchResultsGrid");
    // Has to come before the column widths and the selection model's connection below: without a
    // model there are no columns to size, and setModel gives the view a new selection model.
    SearchResultsGrid->setModel(results_);
    SearchResultsGrid->setGeometry(13, 87, 397, 120);
    SearchResultsGrid->setFrameShape(QFrame::StyledPanel);
    SearchResultsGrid->setFrameShadow(QFrame::Sunken);
    SearchResultsGrid->horizontalHeader()->hide();  // no title row
    SearchResultsGrid->horizontalHeader()->setStretchLastSection(true);
    // The first two columns take 58 and 209 pixels; the date column stretches over what is left.
    SearchResultsGrid->setColumnWidth(0, 58);
    SearchResultsGrid->setColumnWidth(1, 209);
    // The vertical header is the row indicator: narrow, marking the current row.
    SearchResultsGrid->setVerticalHeader(new RowIndicator(SearchResultsGrid));
    // A view does not take ownership of its delegate, so the grid is passed as parent to have it
    // freed.
    SearchResultsGrid->setItemDelegate(new GridTextDelegate(SearchResultsGrid));
    SearchResultsGrid->setShowGrid(false);
    SearchResultsGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    SearchResultsGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    SearchResultsGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    SearchResultsGrid->setWordWrap(false);
    QPalette gridPalette = SearchResultsGrid->palette();
    gridPalette.setColor(QPalette::Base, Qt::white);
    SearchResultsGrid->setPalette(gridPalette);
    // A double click does the same as Ok on that row, including the check that the file exists.
    connect(SearchResultsGrid, &QTableView::doubleClicked, this,
            [this](const QModelIndex& index) { ChooseRow(index.row()); });
    connect(SearchResultsGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) { results_->MarkRow(current.row()); });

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
    // Otherwise History would become the default button in place of Ok while it has the focus.
    HistoryButton->setAutoDefault(false);
    HistoryButton->setEnabled(false);
    connect(HistoryButton, &QPushButton::clicked, this, &TfmCSearch::HistoryButtonClick);
}

void TfmCSearch::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A spontaneous show comes from the window system, as when a minimised window is restored; it
    // keeps the rows and the selection. Otherwise the last outcome is cleared, so callers cannot
    // read an earlier choice, and the search runs with whatever the boxes still hold.
    if (!event->spontaneous()) {
        chosen_.reset();
        historyId_.reset();
        RunPatientSearch();
    }
}

void TfmCSearch::hideEvent(QHideEvent* event) {
    QDialog::hideEvent(event);
    // A closed dialog scrolls no further: the search's snapshot is let go at once.
    if (!event->spontaneous()) results_->StopFetching();
}

bool TfmCSearch::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && qobject_cast<QLineEdit*>(watched)) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Key_Return is the main key and Key_Enter the one on the keypad. Returning true below
        // ends the event here, before the dialog can pass it to its default button.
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

// The old rows and History go first, so a search that fails leaves an empty grid instead of
// results that do not match the boxes. The index settings are read again for each search.
void TfmCSearch::RunPatientSearch() {
    results_->Clear();
    HistoryButton->setEnabled(false);
    try {
        const IndexSearch search{EditSearchID->text().toStdString(), EditSearchName->text().toStdString(),
                                 EditSearchDate->text().toStdString()};
        results_->Show(
            std::make_unique<SearchPages>(ReadIndexSettings(IniPathInFolder(StartFolder)), search));
    } catch (const std::exception& e) {
        prompts_.ShowError(e.what());
        return;
    }
    if (results_->rowCount() == 0) return;
    // Lets Ok and History work at once on the first row; the change of current row also sets its
    // mark through MarkRow.
    SearchResultsGrid->setCurrentIndex(results_->index(0, 0));
    HistoryButton->setEnabled(true);
}

int TfmCSearch::CurrentRow() const {
    const QModelIndex current = SearchResultsGrid->currentIndex();
    return current.isValid() ? current.row() : -1;
}

// With no current row, as after a search that found nothing, the dialog is still accepted, but
// without a path.
void TfmCSearch::OkButtonClick() {
    const int row = CurrentRow();
    if (row < 0) {
        chosen_.reset();
        accept();
        return;
    }
    ChooseRow(row);
}

// Closes the dialog asking for every visit of the current row's ID.
void TfmCSearch::HistoryButtonClick() {
    const int row = CurrentRow();
    // The range check guards Row, which is given the number as an index.
    if (row < 0 || row >= results_->rowCount()) return;
    chosen_.reset();
    historyId_ = results_->Row(row).PatientId;
    accept();
}

// The shared end of Ok and a double click. When the file is missing the dialog stays open, so
// another row can be chosen.
void TfmCSearch::ChooseRow(int row) {
    if (row < 0 || row >= results_->rowCount()) return;
    const std::string& path = results_->Row(row).FilePath;
    // The path as the file system's bytes: a name that is not UTF-8 would not survive a QString.
    std::error_code error;
    // The overload with an error code does not throw for a path it cannot examine; it returns
    // false, and the row is treated like one whose file is gone.
    if (!std::filesystem::is_regular_file(PathFromUtf8(path), error)) {
        prompts_.ShowError(
            "The subject file \"" + PathForDisplay(path) +
            "\" is no longer there: it was moved, renamed or deleted after it was last saved.");
        return;
    }
    chosen_ = path;
    accept();
}
