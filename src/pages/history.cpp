// The patient history window: the visits table, the chart with its view buttons, the disagreement
// warning, opening a visit, printing and PDF export.
#include "pages/history.h"

#include "canvas/qt/qt_canvas.h"
#include "core/norms.h"
#include "core/number_format.h"
#include "core/questionnaire.h"
#include "core/real_date.h"
#include "core/subject_record.h"
#include "files/file_system.h"
#include "index/index_file_path.h"
#include "pages/page_fonts.h"
#include "printing/pdf/pdf_output.h"
#include "printing/pdf/report_locale.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <exception>
#include <filesystem>

namespace {

constexpr const char* NotRecordedText = "not recorded";
constexpr const char* FileMissingText = "file missing";
constexpr const char* NoDateText = "no date";

QString Q(const std::string& utf8) {
    // fromStdString decodes UTF-8 and toStdString encodes it again, so text can pass through
    // QString for trimming or case folding and come back intact.
    return QString::fromStdString(utf8);
}

// The locale's decimal separator as one byte; '.' when it is not a single ASCII character.
char LocaleDecimalSeparator() {
    // The result is passed on as a single char, so a longer or non-ASCII separator cannot be used
    // and becomes '.'.
    const QString point = QLocale().decimalPoint();
    if (point.size() == 1 && point.at(0).unicode() < 0x80) return static_cast<char>(point.at(0).unicode());
    return '.';
}

bool RowTested(const PatientVisit& visit, int row) {
    // Rows 0 and 1 are the two conditions and row 2 is the change between them, which needs both.
    // With only the first enabled, row 0 shows scores while rows 1 and 2 stay blank. A flag with a
    // value other than 1 counts as not tested.
    const bool first = visit.FirstEnabled == 1, second = visit.SecondEnabled == 1;
    return row == 0 ? first : row == 1 ? second : first && second;
}

std::string FileNameOf(const std::string& pathBytes) {
    return PathForDisplay(Utf8FromPath(PathFromUtf8(pathBytes).filename()));
}

bool FileIsThere(const std::string& pathBytes) {
    std::error_code error;
    // The error_code overload reports failure by returning false instead of throwing, so a path
    // that cannot be examined counts as a file that is not there.
    return std::filesystem::is_regular_file(PathFromUtf8(pathBytes), error);
}

// "Last, First" as the pages show a name.
std::string DisplayName(const PatientVisit& visit) {
    // The comma goes with the last name: without one, the first name stands alone.
    return visit.LastName + (visit.LastName.empty() ? "" : ", ") + visit.FirstName;
}

// The text, and the key it is compared by: folded case, or the calendar day of a real date.
struct Compared {
    std::string Shown;
    QString Key;
};
std::optional<Compared> ComparedField(const std::string& typed, bool date) {
    // Blank or all-space input yields nothing, which callers take as no statement about the
    // patient, not as a value that differs.
    const QString text = Q(typed).trimmed();
    if (text.isEmpty()) return std::nullopt;
    if (date) {
        // Two spellings of one calendar day get the same key, while Shown keeps what was typed. A
        // date that IsoDateOf cannot resolve falls through and is compared as plain text, ignoring
        // case.
        if (const auto day = IsoDateOf(text.toStdString(), DateRole::Birth, LocalToday()))
            return Compared{text.toStdString(), Q(*day)};
    }
    return Compared{text.toStdString(), text.toCaseFolded()};
}

std::string Joined(const std::vector<std::string>& parts, const std::string& between,
                   const std::string& last) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        // The last separator stands before the final part only: a, b, c with ", " and " and " give
        // "a, b and c", and two parts give "a and b". A single part gets no separator.
        if (i > 0) out += i + 1 == parts.size() ? last : between;
        out += parts[i];
    }
    return out;
}

// A file name made from an ID: characters a file system may refuse become "_".
std::string SafeForFileName(const std::string& id) {
    QString name = Q(id).trimmed();
    // Letters and digits of other scripts are kept, since the test is Unicode's and not ASCII's.
    // The ID "12/7 b" becomes "12_7_b".
    for (QChar& ch : name)
        if (!ch.isLetterOrNumber() && ch != '-' && ch != '_' && ch != '.') ch = '_';
    return name.toStdString();
}

QTableWidgetItem* Cell(const std::string& text) {
    auto* item = new QTableWidgetItem(Q(text));
    // Leaving out the editable flag makes the cell read-only but still selectable. The caller owns
    // the item until it hands it to the table.
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    return item;
}

}  // namespace

std::vector<HistoryColumn> HistoryTableColumns() {
    // This order is a contract with HistoryTableRow, which adds its cells by position: 4 leading
    // columns, 3 score rows of 5 (global and four subscales), and the file, 20 in all. FillTable
    // also addresses some columns by number. A column added or moved here must be changed in both.
    std::vector<HistoryColumn> columns = {{"", "Test date", false, false},
                                          {"", "Form", false, false},
                                          {"", "Type", false, false},
                                          {"", "Clinician", false, true}};
    for (std::string_view row : ScoreRowNames) {
        const std::string group(row);
        columns.push_back({group, "GBL", true, false});
        for (std::string_view name : SubscaleNames)
            columns.push_back({group, std::string(name), true, false});
    }
    columns.push_back({"", "File", false, true});
    return columns;
}

HistoryRow HistoryTableRow(const PatientVisit& visit, char decimalSeparator) {
    HistoryRow row;
    // The date is shown as the visit holds it, not in its ISO form; an empty one gets a text so
    // that the cell does not look unfilled.
    row.Cells.push_back(visit.TestDate.empty() ? NoDateText : visit.TestDate);
    if (visit.Recorded) {
        row.Cells.push_back(std::string(1, visit.Form));
        row.Cells.push_back(visit.TestType == 0 ? "U/A" : "H1/H2");
        row.Cells.push_back(visit.Clinician);
        // The cells follow the headings' order, global score first and then the four subscales,
        // for each of the three rows. An untested row still adds its five cells, as empty text, so
        // that a missing score cannot be taken for zero and later columns do not shift.
        for (int r = 0; r < 3; ++r) {
            const bool tested = RowTested(visit, r);
            row.Cells.push_back(tested ? FormatOneDecimal(visit.Scores.Global[r], decimalSeparator) : "");
            for (int s = 0; s < 4; ++s)
                row.Cells.push_back(
                    tested ? FormatOneDecimal(static_cast<float>(visit.Scores.Mean[r][s]), decimalSeparator)
                           : "");
        }
    } else {
        // Form and Type stay blank and the notice takes the Clinician column. The 15 blanks stand
        // for the 3 × 5 scores, so the file cell still lands at index 19, under its heading.
        row.Cells.insert(row.Cells.end(), {"", "", NotRecordedText});
        row.Cells.insert(row.Cells.end(), 15, "");
    }
    // A missing file replaces only the file name and greys the row; the other cells keep what the
    // visit holds.
    row.Cells.push_back(visit.FileMissing ? FileMissingText : FileNameOf(visit.FilePath));
    row.Greyed = visit.FileMissing;
    return row;
}

std::string VisitsDisagreement(const std::vector<PatientVisit>& visits) {
    // The pointer to member lets one loop handle all three fields; Date selects comparison by
    // calendar day instead of by folded text.
    struct Field {
        const char* Name;
        std::string PatientVisit::*Text;
        bool Date;
    };
    const Field fields[] = {{"last name", &PatientVisit::LastName, false},
                            {"first name", &PatientVisit::FirstName, false},
                            {"birth date", &PatientVisit::BirthDate, true}};
    std::vector<std::string> disagreements;
    for (const Field& field : fields) {
        std::vector<Compared> distinct;
        for (const PatientVisit& visit : visits) {
            const auto value = ComparedField(visit.*field.Text, field.Date);
            // A visit with the field left blank neither agrees nor disagrees, so it cannot raise
            // the warning.
            if (!value) continue;
            // Searching the list in turn, instead of sorting, keeps the values in order of first
            // appearance and in their first spelling. "Smith", "SMITH", "Jones" give two values,
            // shown as "Smith, Jones".
            const bool seen = std::any_of(distinct.begin(), distinct.end(),
                                          [&](const Compared& c) { return c.Key == value->Key; });
            if (!seen) distinct.push_back(*value);
        }
        // A disagreement needs two different values; a field that is blank throughout or the same
        // in each visit is passed over.
        if (distinct.size() < 2) continue;
        std::vector<std::string> shown;
        shown.reserve(distinct.size());
        for (const Compared& c : distinct) shown.push_back(c.Shown);
        disagreements.push_back(std::string("the ") + field.Name + " (" + Joined(shown, ", ", ", ") + ")");
    }
    // An empty result means agreement, and ShowPatient hides the warning label on it.
    if (disagreements.empty()) return {};
    return "These visits disagree on " + Joined(disagreements, ", ", " and ") +
           ": check that this ID was not given to two people.";
}

HistoryChartBox::HistoryChartBox(TfmPatientHistory& window) : QWidget(&window), window_(window) {
    setObjectName("ChartBox");
    // Qt leaves the background to paintEvent, which therefore fills the whole box with white
    // before drawing the chart.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The layout takes this minimum into the window's minimumSizeHint, which FitTheScreen respects
    // as far as the screen allows.
    setMinimumSize(420, 260);
}

void HistoryChartBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    QtCanvas canvas(painter, width(), height());
    window_.PaintChart(canvas);
}

TfmPatientHistory::TfmPatientHistory(Prompts& prompts, VisitSource visits,
                                     std::function<void(const std::string& path)> openFile, QWidget* parent)
    : QDialog(parent), prompts_(prompts), source_(std::move(visits)), openFile_(std::move(openFile)) {
    setObjectName("fmPatientHistory");
    setWindowTitle("Patient History");
    setFont(QFont(PageFontFace, PageFontSize));
    setSizeGripEnabled(true);

    PatientLabel = new QLabel(this);
    PatientLabel->setObjectName("PatientLabel");
    // A QLabel otherwise guesses whether its text is rich text; names and IDs containing markup
    // characters must appear as typed. The warning label needs the same, since it quotes names.
    PatientLabel->setTextFormat(Qt::PlainText);
    QFont patientFont = PatientLabel->font();
    patientFont.setPointSize(HistoryPatientFontSize);
    patientFont.setBold(true);
    PatientLabel->setFont(patientFont);

    WarningLabel = new QLabel(this);
    WarningLabel->setObjectName("WarningLabel");
    WarningLabel->setTextFormat(Qt::PlainText);
    WarningLabel->setWordWrap(true);
    QPalette warningPalette = WarningLabel->palette();
    warningPalette.setColor(QPalette::WindowText, PageColor(HistoryWarningText));
    WarningLabel->setPalette(warningPalette);
    QFont warningFont = WarningLabel->font();
    warningFont.setBold(true);
    WarningLabel->setFont(warningFont);
    // A hidden widget takes no room in the layout, so the table moves up until ShowPatient finds
    // something to warn about.
    WarningLabel->hide();

    // The column count and headings come from the same list that FillTable and the printed report
    // use, which keeps them in step.
    const std::vector<HistoryColumn> columns = HistoryTableColumns();
    VisitsTable = new QTableWidget(0, static_cast<int>(columns.size()), this);
    VisitsTable->setObjectName("VisitsTable");
    QStringList headings;
    for (const HistoryColumn& column : columns)
        headings << (column.Group.empty() ? Q(column.Heading) : Q(column.Group + "\n" + column.Heading));
    VisitsTable->setHorizontalHeaderLabels(headings);
    VisitsTable->verticalHeader()->hide();
    VisitsTable->verticalHeader()->setDefaultSectionSize(18);
    VisitsTable->horizontalHeader()->setStretchLastSection(true);
    VisitsTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    VisitsTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    VisitsTable->setSelectionMode(QAbstractItemView::SingleSelection);
    VisitsTable->setWordWrap(false);
    VisitsTable->setMinimumHeight(160);
    // Tab goes on to the next control; the arrow keys move within the table.
    VisitsTable->setTabKeyNavigation(false);
    // The filter sees a key before the table does, which lets Enter open the current visit. A
    // double-click ends in the same OpenVisit.
    VisitsTable->installEventFilter(this);
    connect(VisitsTable, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { OpenVisit(row); });

    ChartBox = new HistoryChartBox(*this);
    auto makeViewButton = [this](const char* name, const char* caption, const char* tip,
                                 HistoryChartView view) {
        auto* button = new QToolButton(this);
        button->setObjectName(name);
        button->setText(caption);
        button->setToolTip(tip);
        button->setCheckable(true);
        button->setAutoRaise(true);
        button->setFixedSize(81, 22);
        // The view is captured by value because the lambda outlives this call. clicked is not
        // emitted by setChecked, so SetView can press the button without being called again.
        connect(button, &QToolButton::clicked, this, [this, view] { SetView(view); });
        return button;
    };
    FirstButton = makeViewButton("FirstButton", "First", "Problem scores without aids, or with hearing aid 1",
                                 HistoryChartView::First);
    SecondButton = makeViewButton("SecondButton", "Second", "Problem scores with aids, or with hearing aid 2",
                                  HistoryChartView::Second);
    ChangeButton =
        makeViewButton("ChangeButton", "Change", "Benefit of the aids, or the difference between two aids",
                       HistoryChartView::Change);
    viewGroup_ = new QButtonGroup(this);
    for (QToolButton* b : {FirstButton, SecondButton, ChangeButton}) viewGroup_->addButton(b);
    FirstButton->setChecked(true);

    PrintButton = new QPushButton("&Print...", this);
    PrintButton->setObjectName("PrintButton");
    ExportPdfButton = new QPushButton("&Export History as PDF...", this);
    ExportPdfButton->setObjectName("ExportPdfButton");
    CloseButton = new QPushButton("&Close", this);
    CloseButton->setObjectName("CloseButton");
    // Enter belongs to the table (it opens the visit), so no button takes it as the default.
    for (QPushButton* b : {PrintButton, ExportPdfButton, CloseButton}) {
        // Push buttons in a QDialog are auto-default unless told otherwise, so clearing the
        // default alone would not be enough.
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    connect(PrintButton, &QPushButton::clicked, this, &TfmPatientHistory::PrintButtonClick);
    connect(ExportPdfButton, &QPushButton::clicked, this, &TfmPatientHistory::ExportPdfButtonClick);
    connect(CloseButton, &QPushButton::clicked, this, &QDialog::close);

    auto* viewButtons = new QVBoxLayout;
    auto* viewCaption = new QLabel("Chart", this);
    viewCaption->setFont(patientFont);
    viewButtons->addWidget(viewCaption);
    for (QToolButton* b : {FirstButton, SecondButton, ChangeButton}) viewButtons->addWidget(b);
    viewButtons->addStretch();
    auto* chartRow = new QHBoxLayout;
    chartRow->addWidget(ChartBox, 1);
    chartRow->addLayout(viewButtons);
    auto* buttonRow = new QHBoxLayout;
    buttonRow->addWidget(PrintButton);
    buttonRow->addWidget(ExportPdfButton);
    buttonRow->addStretch();
    buttonRow->addWidget(CloseButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PatientLabel);
    layout->addWidget(WarningLabel);
    // The stretch factors share spare height between table and chart in the ratio 2 to 3.
    layout->addWidget(VisitsTable, 2);
    layout->addLayout(chartRow, 3);
    layout->addLayout(buttonRow);

    resize(980, 720);
}

void TfmPatientHistory::FitTheScreen() {
    // The parent's screen is preferred, so with several monitors the window opens where the user
    // is already working.
    const QScreen* screen = parentWidget() ? parentWidget()->screen() : this->screen();
    if (!screen) return;
    const QRect area = screen->availableGeometry();
    // The frame is known once the window has been shown; before that, room for a title bar.
    const QSize frame = isVisible() ? frameGeometry().size() - size() : QSize(16, 40);
    const QSize fits(std::min(980, area.width() - frame.width()),
                     std::min(720, area.height() - frame.height()));
    // The order matters: the size first grows to what the layout needs and is then cut to the
    // screen, so the screen wins when both cannot be met.
    resize(fits.expandedTo(minimumSizeHint()).boundedTo(area.size() - frame));
    QRect placed = frameGeometry();
    placed.moveCenter(area.center());
    // Centring a window larger than the area would put its corner outside; the lower limits keep
    // the title bar and left edge within reach.
    move(std::max(area.left(), placed.left()), std::max(area.top(), placed.top()));
}

void TfmPatientHistory::Guarded(const std::function<void()>& handler) {
    // Qt does not support exceptions that leave a handler called from its event loop, so commands
    // run through here and a failure ends in a message instead of ending the program.
    try {
        handler();
    } catch (const std::exception& error) {
        prompts_.ShowError(error.what());
    } catch (...) {
        prompts_.ShowError("An unexpected error stopped the command.");
    }
}

void TfmPatientHistory::ShowPatient(const std::string& patientId) {
    patientId_ = patientId;
    // Clearing first means that a failed read leaves no visits of the previous patient under the
    // new ID.
    visits_.clear();
    bool read = true;
    try {
        visits_ = source_(patientId);
    } catch (const std::exception& error) {
        // After a failure the method goes on with an empty list, so a window already open is
        // updated too; the flag only prevents an unopened one from being shown.
        read = false;
        prompts_.ShowError(error.what());
    }
    // The chart draws from this derived list, so it has to be rebuilt whenever visits_ changes.
    chartVisits_ = HistoryChartVisits(visits_);
    setWindowTitle(Q("Patient History - " + patientId));
    std::string line = PatientLine();
    line += visits_.size() == 1 ? "    1 visit" : "    " + std::to_string(visits_.size()) + " visits";
    // The remark is added only after a successful read, because a failed one does not show that
    // the patient has no visits.
    if (visits_.empty() && read) line += ": none are recorded in the patient index under this ID";
    PatientLabel->setText(Q(line));
    const std::string warning = VisitsDisagreement(visits_);
    WarningLabel->setText(Q(warning));
    WarningLabel->setVisible(!warning.empty());
    FillTable();
    ChartBox->update();
    if (!read) return;
    // Size and place are set only while the window is hidden, so showing another patient leaves a
    // window where the user put it.
    if (!isVisible()) FitTheScreen();
    show();
    // show() alone does not bring forward a window that is already open behind others.
    raise();
    activateWindow();
}

std::string TfmPatientHistory::PatientLine() const {
    std::string line = "ID: " + patientId_;
    if (visits_.empty()) return line;
    // The latest dated visit names the patient (visits without a date come last, unplaced in time); a
    // disagreement shows in the warning line.
    const auto dated = std::find_if(visits_.rbegin(), visits_.rend(),
                                    [](const PatientVisit& v) { return v.TestDateIso.has_value(); });
    // When no visit has a date, the last in the list supplies the name.
    line += "    NAME: " + DisplayName(dated != visits_.rend() ? *dated : visits_.back());
    // The birth date is searched separately from the end, so a latest visit with the field blank
    // does not hide one given earlier; it may thus come from another visit than the name.
    for (auto it = visits_.rbegin(); it != visits_.rend(); ++it) {
        const std::string birth = Q(it->BirthDate).trimmed().toStdString();
        if (birth.empty()) continue;
        line += "    BIRTH DATE: " + birth;
        break;
    }
    return line;
}

void TfmPatientHistory::FillTable() {
    const std::vector<HistoryColumn> columns = HistoryTableColumns();
    const char separator = LocaleDecimalSeparator();
    // clearContents deletes the old items, so no cell or tooltip of the previous patient survives
    // in a row that is used again.
    VisitsTable->clearContents();
    VisitsTable->setRowCount(static_cast<int>(visits_.size()));
    for (int r = 0; r < static_cast<int>(visits_.size()); ++r) {
        const PatientVisit& visit = visits_[static_cast<std::size_t>(r)];
        const HistoryRow row = HistoryTableRow(visit, separator);
        for (int k = 0; k < static_cast<int>(row.Cells.size()); ++k) {
            QTableWidgetItem* item = Cell(row.Cells[static_cast<std::size_t>(k)]);
            if (columns[static_cast<std::size_t>(k)].Numeric)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            if (row.Greyed) item->setForeground(PageColor(HistoryMissingText));
            // setItem passes ownership of the item to the table. It must come before the tooltips
            // below, which fetch the items back by position.
            VisitsTable->setItem(r, k, item);
        }
        const QString path = Q(PathForDisplay(visit.FilePath));
        // These numbers repeat the order of HistoryTableColumns: Type is third, Clinician fourth
        // and File last.
        const int typeColumn = 2, clinicianColumn = 3, fileColumn = static_cast<int>(columns.size()) - 1;
        // The tooltip goes where the cell needs explaining: on the short type code of a recorded
        // visit, or on the notice in the Clinician column of one that was not recorded.
        if (visit.Recorded)
            VisitsTable->item(r, typeColumn)
                ->setToolTip(visit.TestType == 0 ? "Unaided and aided" : "Two hearing aids");
        else
            VisitsTable->item(r, clinicianColumn)
                ->setToolTip(
                    "The index never held this visit's test and scores, and its file cannot be read now.");
        VisitsTable->item(r, fileColumn)
            ->setToolTip(visit.FileMissing
                             ? "No longer there: " + path + "\nThe row shows what the index kept."
                             : path);
    }
    // Widths are measured from the contents, so this has to follow the filling.
    VisitsTable->resizeColumnsToContents();
    // The last row becomes current, so Enter works at once; an empty table has no row to select.
    if (!visits_.empty()) VisitsTable->setCurrentCell(static_cast<int>(visits_.size()) - 1, 0);
}

void TfmPatientHistory::SetView(HistoryChartView view) {
    view_ = view;
    QToolButton* const buttons[] = {FirstButton, SecondButton, ChangeButton};
    // The view's value is the index, so the array must follow the order of HistoryChartView.
    // Pressing the button here keeps it right even when the call did not come from a click.
    buttons[static_cast<int>(view)]->setChecked(true);
    ChartBox->update();
}

void TfmPatientHistory::PaintChart(Canvas& canvas) const {
    // No rectangle is passed here, unlike in the report, where the chart shares the page with the
    // table.
    PaintHistoryChart(canvas, chartVisits_, view_);
}

HistoryReportInputs TfmPatientHistory::PrintInputs() const {
    // Only the date text and the decimal separator are taken from this result.
    const ReportInputs system = SystemReportInputs(NormSet::Linear, "");
    HistoryReportInputs in;
    in.PatientLine = PrintableText(PatientLine());
    in.TodayText = system.TodayText;
    in.Warning = PrintableText(VisitsDisagreement(visits_));
    // The column is copied, since its texts are rewritten for the printer before being stored.
    for (HistoryColumn column : HistoryTableColumns()) {
        column.Group = PrintableText(column.Group);
        column.Heading = PrintableText(column.Heading);
        in.Columns.push_back(column);
    }
    for (const PatientVisit& visit : visits_) {
        // The rows are built again from the visits and not read from the table widget, so the
        // report uses its own decimal separator and depends on no widget state.
        HistoryRow row = HistoryTableRow(visit, system.DecimalSeparator);
        for (std::string& cell : row.Cells) cell = PrintableText(cell);
        in.Rows.push_back(row);
    }
    // Visits and view are captured by value, so the drawing function does not depend on the window
    // or on a later change of patient or view.
    in.DrawChart = [visits = chartVisits_, view = view_](Canvas& c, int left, int top, int right,
                                                         int bottom) {
        PaintHistoryChart(c, visits, view, {left, top, right, bottom});
    };
    return in;
}

void TfmPatientHistory::OpenVisit(int row) {
    Guarded([this, row] {
        // currentRow() is -1 when the table has no current cell, for instance when it is empty, so
        // Enter there does nothing.
        if (row < 0 || row >= static_cast<int>(visits_.size())) return;
        const PatientVisit& visit = visits_[static_cast<std::size_t>(row)];
        // FileMissing was set when the visits were read; the second test catches a file that has
        // vanished while the window was open.
        if (visit.FileMissing || !FileIsThere(visit.FilePath)) {
            prompts_.ShowError(
                "The subject file \"" + PathForDisplay(visit.FilePath) +
                "\" is no longer there: it was moved, renamed or deleted after it was last saved.");
            return;
        }
        openFile_(visit.FilePath);
    });
}

void TfmPatientHistory::PrintButtonClick() {
    Guarded([this] {
        const std::unique_ptr<PrintJobs> jobs = prompts_.AskPrinter();
        // Without a printer choice there are no jobs, and the command ends silently.
        if (!jobs) return;
        for (int copy = 0; copy < jobs->Copies(); ++copy) {
            // Each copy is dated when it is drawn, as the score report's copies are.
            const HistoryReportInputs in = PrintInputs();
            // Each copy is a job of its own, so a failure while printing one ends the loop, with
            // the copies before it already run.
            jobs->Run(HistoryReportJobTitle, [&in](Canvas& canvas) { DrawHistoryReport(canvas, in); });
        }
    });
}

void TfmPatientHistory::ExportPdfButtonClick() {
    Guarded([this] {
        // The ID is cleaned before it becomes part of the path, since a slash in it would name a
        // folder: "12/7" suggests "KESTO history 12_7.pdf". The user may still change the name.
        const std::string suggested = DataPath + "KESTO history " + SafeForFileName(patientId_) + ".pdf";
        const auto path = prompts_.AskSaveFile("Export History as PDF", "", suggested, FileKind::Pdf);
        if (!path) return;
        // The inputs are collected after the file dialog closes, so a cancelled export does no
        // work. An exception from here or from writing is shown by Guarded.
        const HistoryReportInputs in = PrintInputs();
        WritePdf(*path, HistoryReportJobTitle, [&in](Canvas& canvas) { DrawHistoryReport(canvas, in); });
    });
}

bool TfmPatientHistory::eventFilter(QObject* watched, QEvent* event) {
    if (watched == VisitsTable && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Qt reports the main key as Key_Return and the keypad's as Key_Enter, so both are tested.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            OpenVisit(VisitsTable->currentRow());
            // Returning true ends the handling here, so neither the table nor the dialog acts on
            // the same key press; other events go on to the base class.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
