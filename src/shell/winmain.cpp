// The main window: builds its bars, hosts the four pages and runs every command through one error handler.
#include "shell/winmain.h"

#include "core/scoring.h"
#include "core/text_encoding.h"
#include "index/patient_index.h"
#include "pages/clntedit.h"
#include "pages/csearch.h"
#include "pages/grphdata.h"
#include "pages/history.h"
#include "pages/page1.h"
#include "pages/qentry1.h"
#include "pages/versions.h"
#include "shell/about.h"
#include "shell/png_picture.h"
#include "shell/settings.h"
#include "shell/tablet_window.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QWindow>

#include <exception>

namespace {

// The tool bar's pictures (":/artwork/<name>.png"), as BuildToolBar names them.
constexpr const char* ToolBarPictures[] = {"new",       "open",    "save",  "demographics",
                                           "clinician", "patient", "graph", "print"};

// The visits of one ID in the index that the start folder's "KESTO2.INI" names.
std::vector<PatientVisit> VisitsInIndex(const std::string& patientId) {
    // The index is opened anew for each question, so it follows the settings as they are at that
    // moment.
    PatientIndex index(ReadIndexSettings(IniPathInFolder(StartFolder)));
    return index.Visits(patientId);
}

}  // namespace

// Centres the window, but puts it at the top edge on screens up to 600 pixels high. On 1920 x 1080
// an 800 x 600 window goes to x = 960 - 400 = 560 and y = 540 - 300 = 240.
QPoint MainWindowPosition(QSize screen, QSize window) {
    const int x = screen.width() / 2 - window.width() / 2;
    const int y = screen.height() > 600 ? screen.height() / 2 - window.height() / 2 : 0;
    return {x, y};
}

// The page and dialog members receive builders, not finished windows. The builders capture this
// and read prompts_ or WindowPanel when they run, so they must not run before the constructor body
// has made the panel. The body's order matters as well: bars and panel first, then their names,
// then the first page, and the lock lists last, when the actions they collect exist.
TfmWinMain::TfmWinMain(Prompts& prompts, const std::string& startFolder, std::string firstArgument,
                       std::function<CalendarDate()> today, QWidget* parent)
    : QMainWindow(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                              Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      Beep([] { QApplication::beep(); }),
      AboutScreen([this] { return new TfmAboutScreen(this); }),
      BatchEntry([this] { return NewPage<TfmBatchEntry>(); }),
      ClientEdit([this] { return NewPage<TfmClientEdit>(); }),
      GraphData([this] { return NewPage<TfmGraphData>(); }),
      CSearch([this] { return new TfmCSearch(prompts_, this); }),
      History([this] {
          return new TfmPatientHistory(
              prompts_, [](const std::string& id) { return VisitsInIndex(id); },
              [this](const std::string& path) {
                  // While the patient answers on screen no other subject may be opened, from here either.
                  if (Locked) {
                      Beep();
                      return;
                  }
                  // Capturing path by reference is fine because RunCommand runs the command before
                  // it returns. It also reports a failed load itself, so the window comes to the
                  // front in either case.
                  RunCommand([this, &path] { commands_.LoadSubject(path); });
                  // The visit shows in front; the history stays open behind it.
                  raise();
                  activateWindow();
              },
              this);
      }),
      Versions([this] {
          // Returns a fresh PatientIndex on each call; the temporary goes at the end of the
          // statement that uses it, so none stays open between questions.
          const auto index = [] { return PatientIndex(ReadIndexSettings(IniPathInFolder(StartFolder))); };
          return new TfmSubjectVersions(
              prompts_, [index](const std::string& path) { return index().Versions(path); },
              [this](const SubjectRecord& record) { return commands_.TakeRestoredVersion(record); },
              QTimeZone::systemTimeZone(), this);
      }),
      prompts_(prompts),
      firstArgument_(std::move(firstArgument)),
      today_(std::move(today)),
      commands_(prompts, *this, today_) {
    StartFolder = startFolder;
    // Makes the folder end in a separator: "/opt/kesto" becomes "/opt/kesto/", while a path that
    // already ends in either kind of slash stays unchanged.
    if (StartFolder.empty() || (StartFolder.back() != '/' && StartFolder.back() != '\\')) StartFolder += '/';
    // The program gives the application its icon, which a window without one of its own shows; one made
    // without it (a test's) reads its own.
    if (QApplication::windowIcon().isNull()) setWindowIcon(PngIcon(":/artwork/icon.png"));
    setWindowTitle(QString::fromStdString(BaseTitle));
    setFixedSize(WindowWidth, WindowHeight);
    if (const QScreen* screen = this->screen()) {
        const QRect area = screen->geometry();
        // The screen's own corner is added because a second monitor does not start at 0: with its
        // left edge at 1920, an offset of 560 gives x = 2480.
        move(area.topLeft() + MainWindowPosition(area.size(), size()));
    }

    BuildMenus();
    BuildToolBar();
    BuildStatusBar();
    WindowPanel = new QWidget(this);
    setCentralWidget(WindowPanel);
    // Needs the three bars and WindowPanel, since it follows each of their pointers.
    NameControls();

    // The pages live in the page area for the whole run once built; only this one is needed at once.
    ClientInfo = NewPage<TfmClientInfo>();
    const auto index = [] { return PatientIndex(ReadIndexSettings(IniPathInFolder(StartFolder))); };
    // Answers whether the index holds at least one version of the file; the File menu asks through
    // this object each time it opens.
    versionsOnOffer_ = std::make_unique<VersionsOnOffer>(
        [index](const std::string& path) { return !index().Versions(path).empty(); });

    // The notice is posted instead of handled at once, so whoever changes the record does not
    // touch the status bar directly. Qt deletes the event after delivery, and event() checks the
    // flag again then.
    SetModifiedNotifier([this] { QCoreApplication::postEvent(this, new QEvent(ModifiedEventType)); });

    // These functions are the tablet command's whole access to the pages, in the order of the
    // TabletCommandHost fields.
    tablet_ = std::make_unique<TabletCommand>(
        this, TabletCommandHost{[this] { ShowPage(Page::PatientEntry); },
                                [this](bool fromTablet) {
                                    // IfBuilt() avoids building the page just to set a flag. When
                                    // a session starts the page already exists, because the
                                    // command shows it first.
                                    if (TfmClientEdit* page = ClientEdit.IfBuilt())
                                        page->AnswersFromElsewhere = fromTablet;
                                },
                                [this](int position) {
                                    // An answer that arrives while another page is on show leaves
                                    // the patient page alone, and the clinician is not pulled away
                                    // from the present page.
                                    if (shown_ != Page::PatientEntry) return;
                                    ClientEdit->CurrentPosition = position;
                                    ClientEdit->ShowCurrentItem();
                                },
                                [] { return IniPathInFolder(StartFolder); }});

    // The File and Help menus and the tool bar go off as a whole; of the Reports menu the exports,
    // which ask for a file. Printing the current subject stays (its dialog prints to no file then).
    for (QMenu* menu : {FileMenu, HelpMenu}) {
        // The menu's title and its present entries are both listed. An entry added to these menus
        // after this loop needs its own LockOut() call.
        LockOut(menu->menuAction());
        for (QAction* action : menu->actions()) LockOut(action);
    }
    for (QAction* action : {ExportScoresPdf1, ExportQuestionnairePdf1, ExportFhir1, ExportCsv1, SendFhir1})
        LockOut(action);
    // Functions are registered instead of pointers because these windows may not exist yet;
    // IfBuilt() then gives null, which ToggleLocked() skips.
    HideWhileLocked([this] { return History.IfBuilt(); });
    HideWhileLocked([this] { return Versions.IfBuilt(); });
    HideWhileLocked([this] { return CSearch.IfBuilt(); });
}

// Adds the action to those that ToggleLocked() switches. One registered while the lock is on is
// disabled at once, not only at the next lock.
void TfmWinMain::LockOut(QAction* command) {
    lockedOut_.push_back(command);
    if (Locked) command->setEnabled(false);
}

void TfmWinMain::HideWhileLocked(std::function<QWidget*()> window) {
    lockedWindows_.push_back({std::move(window)});
}

TfmWinMain::~TfmWinMain() {
    // The notifier holds this window's pointer, so it is removed before the window goes; a later
    // change to the record would otherwise post to a destroyed object.
    SetModifiedNotifier(nullptr);
}

// Lists the pictures that building the window reads, in step with BuildToolBar: a button picture
// added there belongs in ToolBarPictures too. The eight names and the icon make nine paths.
std::vector<QString> TfmWinMain::PicturesOfConstruction() {
    std::vector<QString> paths{":/artwork/icon.png"};
    for (const char* name : ToolBarPictures) paths.push_back(QString(":/artwork/%1.png").arg(name));
    return paths;
}

// A page in the page area, hidden until the page switch shows it.
template <typename PageForm>
PageForm* TfmWinMain::NewPage() {
    // WindowPanel becomes the parent and so owns the page; it must exist before the first page is
    // asked for.
    auto* page = new PageForm(WindowPanel);
    page->hide();
    return page;
}

// Reads the choice from the graph page without building it. Until that page has been built,
// reports and exports use the linear norms.
NormSet TfmWinMain::DisplayNorms() const {
    const TfmGraphData* page = GraphData.IfBuilt();
    return page ? page->DisplayNorms : NormSet::Linear;
}

// The actions only pass on to the command methods or to RunCommand, which reports errors. Captions
// that SetStartupCaptions() sets again must be changed in both places, or the first show puts the
// old text back.
void TfmWinMain::BuildMenus() {
    FileMenu = menuBar()->addMenu("File");
    New1 = FileMenu->addAction("New File", QKeySequence::New, this, [this] { NewSubject(); });
    Load1 =
        FileMenu->addAction("Load File", QKeySequence(Qt::CTRL | Qt::Key_O), this, [this] { LoadSubject(); });
    Save1 = FileMenu->addAction("Save File", QKeySequence(Qt::CTRL | Qt::Key_S), this,
                                [this] { SaveSubject(false); });
    SaveAs1 = FileMenu->addAction("Save as..", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S), this,
                                  [this] { SaveSubject(true); });
    ImportFhir1 = FileMenu->addAction("Import FHIR Response...", this, [this] {
        RunCommand([this] { ImportFhirResponse(commands_, prompts_, SettingsFilePath(StartFolder)); });
    });
    SubjectVersions1 =
        FileMenu->addAction("Versions of This Subject...", this, [this] { SubjectVersions(); });
    // Decided each time the menu opens, since saving or loading changes the answer. The lock is
    // part of the test, so opening the menu cannot enable the entry while the lock is on.
    connect(FileMenu, &QMenu::aboutToShow, this,
            [this] { SubjectVersions1->setEnabled(!Locked && versionsOnOffer_->For(CurrentFilePath)); });
    FindPatient1 = FileMenu->addAction("Find Patient...", this, [this] { FindPatient(); });
    PatientHistory1 = FileMenu->addAction("Patient History...", this, [this] { PatientHistory(); });
    AnswerOnTablet1 = FileMenu->addAction("Answer on a Tablet...", this, [this] { AnswerOnTablet(); });
    FileMenu->addSeparator();
    // Leaves through close(), so closeEvent() can still ask about unsaved work and refuse.
    Exit1 = FileMenu->addAction("Exit", QKeySequence(Qt::ALT | Qt::Key_X), this, [this] { close(); });

    ReportsMenu = menuBar()->addMenu("Reports");
    PrintBlankQuestionnaireFormA1 =
        ReportsMenu->addAction("Print Blank Questionnaire (Form A)", this,
                               [this] { RunReport(ReportCommand::BlankQuestionnaireA); });
    PrintBlankQuestionnaireFormB1 =
        ReportsMenu->addAction("Print Blank Questionnaire (Form B)", this,
                               [this] { RunReport(ReportCommand::BlankQuestionnaireB); });
    PrintCurrentSubjectQuestionnaire1 =
        ReportsMenu->addAction("Print Current Subject Questionnaire", this,
                               [this] { RunReport(ReportCommand::CurrentQuestionnaire); });
    PrintCurrentSubjectScores1 =
        ReportsMenu->addAction("Print Current Subject Scores", QKeySequence(Qt::CTRL | Qt::Key_P), this,
                               [this] { RunReport(ReportCommand::CurrentScores); });
    ReportsMenu->addSeparator();
    PrintPreviewCurrentSubjectScores1 = ReportsMenu->addAction(
        "Print Preview Current Subject Scores...", this, [this] { RunReport(ReportCommand::PreviewScores); });
    PrintPreviewCurrentSubjectQuestionnaire1 =
        ReportsMenu->addAction("Print Preview Current Subject Questionnaire...", this,
                               [this] { RunReport(ReportCommand::PreviewQuestionnaire); });
    ReportsMenu->addSeparator();
    ExportScoresPdf1 = ReportsMenu->addAction("Export Current Subject Scores as PDF...", this,
                                              [this] { RunReport(ReportCommand::ExportScoresPdf); });
    ExportQuestionnairePdf1 =
        ReportsMenu->addAction("Export Current Subject Questionnaire as PDF...", this,
                               [this] { RunReport(ReportCommand::ExportQuestionnairePdf); });
    ReportsMenu->addSeparator();
    ExportFhir1 = ReportsMenu->addAction("Export Current Subject as FHIR...", this,
                                         [this] { RunExport(ExportCommand::CurrentSubjectFhir); });
    ExportCsv1 = ReportsMenu->addAction("Export Subjects as CSV...", this,
                                        [this] { RunExport(ExportCommand::SubjectsCsv); });
    // In the menu only while the settings name a server: looked at each time the menu opens.
    SendFhir1 = new QAction(SendFhirTitle, this);
    connect(SendFhir1, &QAction::triggered, this, [this] {
        RunCommand([this] {
            // RefreshRecord is handed over as a function, so the sending code decides when the
            // page on show is stored.
            SendCurrentSubject(prompts_, DisplayNorms(), SettingsFilePath(StartFolder),
                               [this] { RefreshRecord(); });
        });
    });
    connect(ReportsMenu, &QMenu::aboutToShow, this, [this] {
        // Compares what the menu holds with what the settings say and acts only on a difference,
        // so repeated openings neither add the entry twice nor move it.
        const bool offered = ReportsMenu->actions().contains(SendFhir1);
        const bool serverSet = FhirServerIsSet(SettingsFilePath(StartFolder));
        if (serverSet && !offered) ReportsMenu->addAction(SendFhir1);
        if (!serverSet && offered) ReportsMenu->removeAction(SendFhir1);
    });

    HelpMenu = menuBar()->addMenu("Help");
    About1 = HelpMenu->addAction("About", this, [this] { About1Click(); });
}

void TfmWinMain::BuildToolBar() {
    ToolBar1 = new QToolBar(this);
    ToolBar1->setMovable(false);
    ToolBar1->setFloatable(false);
    ToolBar1->setFixedHeight(33);
    ToolBar1->setIconSize(QSize(20, 20));
    ToolBar1->setContextMenuPolicy(Qt::PreventContextMenu);
    addToolBar(Qt::TopToolBarArea, ToolBar1);

    // Creates one button and adds it to the bar, so the order of the calls is the order on screen.
    // Null for the icon, name or handler leaves that part out, which gives the blank spacers.
    auto button = [this](const char* icon, const char* name, const std::function<void()>& handler) {
        auto* b = new QToolButton(ToolBar1);
        // The hints stay empty; a screen reader still needs a name for a picture.
        if (name) b->setAccessibleName(name);
        if (icon) b->setIcon(PngIcon(QString(":/artwork/%1.png").arg(icon)));
        b->setFixedSize(25, 24);
        b->setAutoRaise(true);  // flat
        b->setFocusPolicy(Qt::NoFocus);
        if (handler) connect(b, &QToolButton::clicked, this, [handler] { handler(); });
        ToolBar1->addWidget(b);
        return b;
    };
    NewFileSpeedButton = button("new", "New File", [this] { NewSubject(); });
    LoadFileSpeedButton = button("open", "Load File", [this] { LoadSubject(); });
    SaveFileSpeedButton = button("save", "Save File", [this] { SaveSubject(false); });
    SpeedButton1 = button(nullptr, nullptr, nullptr);
    SpeedButton1->setEnabled(false);
    auto pageButton = [this, &button](const char* icon, const char* name, Page page) {
        // The click goes through RunCommand, so a page that cannot be left or shown gives a
        // message, and the buttons are set back to the page on show.
        QToolButton* b = button(icon, name, [this, page] { RunCommand([this, page] { ShowPage(page); }); });
        b->setCheckable(true);
        // A screen reader's Toggle action checks the button without a click: the page follows it.
        connect(b, &QToolButton::toggled, this, [this, page](bool down) {
            // A normal click comes here first and switches the page; the clicked handler then
            // finds the page shown and only syncs the buttons. The comparison with shown_ also
            // stops SyncPageButtons() from starting a page switch when it checks a button.
            if (down && shown_ != page) RunCommand([this, page] { ShowPage(page); });
        });
        return b;
    };
    ClientInfoButton = pageButton("demographics", "Demographics", Page::Demographics);
    DataEntryButton = pageButton("clinician", "Clinician Entry", Page::ClinicianEntry);
    ClientEditButton = pageButton("patient", "Patient Entry", Page::PatientEntry);
    GraphDataButton = pageButton("graph", "Graph Page", Page::Graph);
    // A button group is exclusive by default: checking one page button unchecks the one before it,
    // which SyncPageButtons() relies on.
    pageButtons_ = new QButtonGroup(this);
    for (QToolButton* b : {ClientInfoButton, DataEntryButton, ClientEditButton, GraphDataButton})
        pageButtons_->addButton(b);
    // Must stay the newest item in the bar until its action has been hidden, because that step
    // takes the last action in the list.
    SpeedButton4 = button(nullptr, nullptr, nullptr);
    SpeedButton4->setEnabled(false);
    // A hidden tool button still takes a slot in the bar; hide its action instead.
    ToolBar1->actions().back()->setVisible(false);
    PrintReportButton = button("print", "Print", [this] { RunReport(ReportCommand::CurrentScores); });
}

// Gives each listed control its member's name as object name, by which Qt can find it. The loop
// uses every pointer without a null test, so a control listed here must be created by one of the
// builders before this runs.
void TfmWinMain::NameControls() {
    const std::pair<QObject*, const char*> controls[] = {
        {ToolBar1, "ToolBar1"},
        {NewFileSpeedButton, "NewFileSpeedButton"},
        {LoadFileSpeedButton, "LoadFileSpeedButton"},
        {SaveFileSpeedButton, "SaveFileSpeedButton"},
        {SpeedButton1, "SpeedButton1"},
        {ClientInfoButton, "ClientInfoButton"},
        {DataEntryButton, "DataEntryButton"},
        {ClientEditButton, "ClientEditButton"},
        {GraphDataButton, "GraphDataButton"},
        {SpeedButton4, "SpeedButton4"},
        {PrintReportButton, "PrintReportButton"},
        {WindowPanel, "WindowPanel"},
        {StatusPanel0, "StatusPanel0"},
        {StatusPanel1, "StatusPanel1"},
        {FileMenu, "FileMenu"},
        {ReportsMenu, "ReportsMenu"},
        {HelpMenu, "HelpMenu"},
        {New1, "New1"},
        {Load1, "Load1"},
        {Save1, "Save1"},
        {SaveAs1, "SaveAs1"},
        {FindPatient1, "FindPatient1"},
        {PatientHistory1, "PatientHistory1"},
        {AnswerOnTablet1, "AnswerOnTablet1"},
        {ImportFhir1, "ImportFhir1"},
        {SendFhir1, "SendFhir1"},
        {SubjectVersions1, "SubjectVersions1"},
        {Exit1, "Exit1"},
        {PrintBlankQuestionnaireFormA1, "PrintBlankQuestionnaireFormA1"},
        {PrintBlankQuestionnaireFormB1, "PrintBlankQuestionnaireFormB1"},
        {PrintCurrentSubjectQuestionnaire1, "PrintCurrentSubjectQuestionnaire1"},
        {PrintCurrentSubjectScores1, "PrintCurrentSubjectScores1"},
        {ExportScoresPdf1, "ExportScoresPdf1"},
        {ExportQuestionnairePdf1, "ExportQuestionnairePdf1"},
        {PrintPreviewCurrentSubjectScores1, "PrintPreviewCurrentSubjectScores1"},
        {PrintPreviewCurrentSubjectQuestionnaire1, "PrintPreviewCurrentSubjectQuestionnaire1"},
        {ExportFhir1, "ExportFhir1"},
        {ExportCsv1, "ExportCsv1"},
        {About1, "About1"}};
    for (const auto& [control, name] : controls) control->setObjectName(name);
}

void TfmWinMain::BuildStatusBar() {
    auto* bar = new QStatusBar(this);
    bar->setSizeGripEnabled(false);
    bar->setFixedHeight(22);
    QFont font("MS Sans Serif");
    font.setPointSize(8);
    StatusPanel0 = new QLabel(bar);
    StatusPanel0->setFixedWidth(400);
    // Holds the "Modified" mark, written by event() and SetModifiedText().
    StatusPanel1 = new QLabel(bar);
    StatusPanel1->setMinimumWidth(50);
    for (QLabel* panel : {StatusPanel0, StatusPanel1}) {
        panel->setFont(font);
        panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        bar->addWidget(panel);
    }
    setStatusBar(bar);
}

// Sets the captions again at the first show and clears the tool tips, as a QToolButton may take
// one from its text or action.
void TfmWinMain::SetStartupCaptions() {
    FileMenu->setTitle("File");
    Exit1->setText("Exit");
    HelpMenu->setTitle("Help");
    About1->setText("About");
    New1->setText("New File");
    Load1->setText("Load File");
    Save1->setText("Save File");
    SaveAs1->setText("Save as..");
    ReportsMenu->setTitle("Reports");
    PrintBlankQuestionnaireFormA1->setText("Print Blank Questionnaire (Form A)");
    PrintBlankQuestionnaireFormB1->setText("Print Blank Questionnaire (Form B)");
    PrintCurrentSubjectQuestionnaire1->setText("Print Current Subject Questionnaire");
    PrintCurrentSubjectScores1->setText("Print Current Subject Scores");
    for (QToolButton* b : {NewFileSpeedButton, LoadFileSpeedButton, SaveFileSpeedButton, ClientInfoButton,
                           DataEntryButton, ClientEditButton, GraphDataButton, PrintReportButton})
        b->setToolTip(QString());
}

// Runs a command and turns any exception into a message, so none escapes into Qt's event handling.
// Returns whether the command ran to its end. Calls may be nested: the inner one reports its own
// error and the outer command goes on, as FirstShow() uses for the settings.
bool TfmWinMain::RunCommand(const std::function<void()>& command) {
    try {
        command();
        return true;
    } catch (const std::exception& error) {
        prompts_.ShowError(error.what());
    } catch (...) {
        prompts_.ShowError("An unexpected error stopped the command.");
    }
    // A click has already checked its button by the time the page switch fails, so the check mark
    // goes back to the page really on show.
    SyncPageButtons();
    return false;
}

// ---- pages ----

QWidget* TfmWinMain::PageWidget(Page page) const {
    switch (page) {
        case Page::Demographics:
            return ClientInfo;
        case Page::ClinicianEntry:
            return BatchEntry.get();
        case Page::PatientEntry:
            return ClientEdit.get();
        case Page::Graph:
            return GraphData.get();
    }
    return nullptr;
}

QToolButton* TfmWinMain::PageButton(Page page) const {
    switch (page) {
        case Page::Demographics:
            return ClientInfoButton;
        case Page::ClinicianEntry:
            return DataEntryButton;
        case Page::PatientEntry:
            return ClientEditButton;
        case Page::Graph:
            return GraphDataButton;
    }
    return nullptr;
}

// Checks the button of the page on show. With no page shown it leaves the buttons as they are.
void TfmWinMain::SyncPageButtons() {
    if (shown_) PageButton(*shown_)->setChecked(true);
}

// Does nothing unless this page is the one on show. The page's FormHide() runs while it is still
// visible and still recorded in shown_, so if it throws, the page stays in place and remains the
// current one.
void TfmWinMain::HidePage(Page page) {
    if (shown_ != page) return;
    switch (page) {
        case Page::Demographics:
            ClientInfo->FormHide();
            break;
        case Page::ClinicianEntry:
            BatchEntry->FormHide();
            break;
        case Page::PatientEntry:
            ClientEdit->FormHide();
            break;
        case Page::Graph:
            GraphData->FormHide();
            break;
    }
    PageWidget(page)->hide();
    shown_.reset();
}

// Hides the old page completely before the new one appears, so an error while leaving stops the
// switch. For the page already on show it only corrects the buttons and does not run FormShow()
// again.
void TfmWinMain::ShowPage(Page page) {
    if (shown_ == page) {
        SyncPageButtons();
        return;
    }
    for (Page other : {Page::Demographics, Page::ClinicianEntry, Page::PatientEntry, Page::Graph})
        if (other != page) HidePage(other);
    QWidget* widget = PageWidget(page);
    // Setting the size at each switch is enough, because the main window has a fixed size and the
    // panel does not change while a page is open.
    widget->setGeometry(WindowPanel->rect());
    widget->show();
    widget->raise();
    // Set before FormShow(): if that throws, the new page is already visible, and the buttons must
    // then point to it.
    shown_ = page;
    switch (page) {
        case Page::Demographics:
            ClientInfo->FormShow();
            break;
        case Page::ClinicianEntry:
            BatchEntry->FormShow();
            break;
        case Page::PatientEntry:
            ClientEdit->FormShow();
            break;
        case Page::Graph:
            GraphData->FormShow();
            break;
    }
    SyncPageButtons();
}

// Brings the record up to date with what is typed on the page on show. The two entry pages change
// answers, so the scores are worked out again after storing; demographics are only stored, and the
// graph page has nothing to store.
void TfmWinMain::RefreshRecord() {
    if (shown_ == Page::Demographics) {
        ClientInfo->StoreDemographicsPage();
    } else if (shown_ == Page::ClinicianEntry) {
        BatchEntry->StoreEntryPage(BatchEntry->CurrentHalf);
        ScoreSubject();
    } else if (shown_ == Page::PatientEntry) {
        ClientEdit->StoreCurrentAnswers();
        ScoreSubject();
    }
}

// ---- FileCommandHost ----

void TfmWinMain::StoreVisiblePage() {
    RefreshRecord();
}

// Leaves the demographics page alone if it is the one on show; ShowDemographicsPage() handles that
// case by loading its fields again.
void TfmWinMain::HideEntryAndGraphPages() {
    for (Page page : {Page::ClinicianEntry, Page::PatientEntry, Page::Graph}) HidePage(page);
    // Another subject is coming: the tablet's address must not reach it.
    tablet_->End();
}

void TfmWinMain::ShowDemographicsPage() {
    // ShowPage() returns early for the page already on show, which would leave the previous
    // subject's values in the fields, so they are loaded directly.
    if (shown_ == Page::Demographics)
        ClientInfo->LoadDemographicsPage();
    else
        ShowPage(Page::Demographics);
    SyncPageButtons();
}

void TfmWinMain::SetCaptionFileName(const std::string& fileName) {
    const QString base = QString::fromStdString(BaseTitle);
    // The file name is shown in capitals: "smith.dat" gives "KESTO v2.1 - SMITH.DAT". Without a
    // name the title stands alone.
    setWindowTitle(fileName.empty() ? base : base + " - " + QString::fromStdString(fileName).toUpper());
}

void TfmWinMain::SetModifiedText(const std::string& text) {
    StatusPanel1->setText(QString::fromStdString(text));
}

// Enters the saved subject in the index and tells versionsOnOffer_ how that went. On failure it
// notes false and throws the same exception on, so the command that saved can report it.
void TfmWinMain::AfterSave(const std::string& absolutePath, SaveOrigin origin) {
    try {
        RecordSavedSubject(StartFolder, absolutePath, CurrentSubjectRecord,
                           origin == SaveOrigin::Restored ? VersionKind::Restore : VersionKind::Save);
    } catch (...) {
        versionsOnOffer_->Saved(absolutePath, false);
        throw;
    }
    versionsOnOffer_->Saved(absolutePath, true);
}

// Keeps content found in the file as a version of its own, stamped as coming from the index and
// not from a save. If keeping it throws, versionsOnOffer_ is not told of a version.
void TfmWinMain::KeepContentFoundOnDisk(const std::string& absolutePath, const SubjectRecord& content) {
    PatientIndex(ReadIndexSettings(IniPathInFolder(StartFolder)))
        .KeepVersion(absolutePath, content, StampNow(VersionKind::Index));
    versionsOnOffer_->Saved(absolutePath, true);
}

// ---- commands ----

void TfmWinMain::NewSubject() {
    RunCommand([this] { commands_.NewSubject(); });
}

void TfmWinMain::LoadSubject() {
    RunCommand([this] { commands_.LoadSubject(); });
}

void TfmWinMain::SaveSubject(bool saveAs) {
    RunCommand([this, saveAs] { commands_.SaveSubject(saveAs); });
}

void TfmWinMain::AnswerOnTablet() {
    RunCommand([this] { tablet_->Open(); });
}

void TfmWinMain::FindPatient() {
    RunCommand([this] {
        // Leaving the dialog without accepting it changes nothing. After acceptance the path and
        // the ID are looked at separately, the load first; if it throws, the history is not
        // opened.
        if (CSearch->exec() != QDialog::Accepted) return;
        if (const auto path = CSearch->ChosenPath()) commands_.LoadSubject(*path);
        if (const auto id = CSearch->HistoryId()) ShowHistoryOf(*id);
    });
}

void TfmWinMain::PatientHistory() {
    RunCommand([this] {
        // What is typed on the demographics page counts, saved or not.
        RefreshRecord();
        // The record holds text in Windows-1252 while the history expects UTF-8: an "é" stored as
        // the byte E9 becomes the two bytes C3 A9.
        ShowHistoryOf(Utf8FromWindows1252(ReadTextField(CurrentSubjectRecord.SubjectId)));
    });
}

void TfmWinMain::ShowHistoryOf(const std::string& patientId) {
    // Trimming serves only this test, so an ID of spaces counts as none; the history receives the
    // ID exactly as it was given.
    if (QString::fromStdString(patientId).trimmed().isEmpty()) {
        prompts_.ShowInformation(
            "This subject has no ID, and the patient history lists the visits recorded under one ID. Type "
            "the "
            "subject's ID on the demographics page first.");
        return;
    }
    // Has to come before the next step: a window has no windowHandle() until it has been created
    // on screen.
    History->ShowPatient(patientId);
    // A window kept above the main window by the window manager would hide the visit it opens.
    if (QWindow* handle = History->windowHandle()) handle->setTransientParent(nullptr);
}

void TfmWinMain::SubjectVersions() {
    RunCommand([this] {
        // Versions are kept by file path, so a subject that has never been saved or loaded has
        // none to show.
        if (CurrentFilePath.empty()) return;
        // What is typed on the page on show counts as the record on screen, saved or not.
        RefreshRecord();
        Versions->ShowFile(CurrentFilePath, CurrentSubjectRecord);
        Versions->exec();
    });
}

// The norms are read when the command starts, and RefreshRecord is passed along for the report
// code to call.
void TfmWinMain::RunReport(ReportCommand command) {
    RunCommand([this, command] {
        RunReportCommand(
            command, prompts_, DisplayNorms(), [this] { RefreshRecord(); }, this);
    });
}

void TfmWinMain::RunExport(ExportCommand command) {
    RunCommand([this, command] {
        RunExportCommand(command, prompts_, DisplayNorms(), SettingsFilePath(StartFolder),
                         [this] { RefreshRecord(); });
    });
}

void TfmWinMain::About1Click() {
    // The box is placed anew each time it opens, so it follows a main window that has been moved.
    RunCommand([this] {
        const QRect outer = frameGeometry();
        // Before its first show the box knows no frame; assume the main window's.
        const QSize frame = frameGeometry().size() - size();
        const QSize box =
            AboutScreen->isVisible() ? AboutScreen->frameGeometry().size() : AboutScreen->size() + frame;
        // Centres by outer sizes, frames included: in an 800-pixel window with its left edge at
        // 100, a 300-pixel box goes to 100 + (800 - 300) / 2 = 350.
        AboutScreen->move(outer.left() + (outer.width() - box.width()) / 2,
                          outer.top() + (outer.height() - box.height()) / 2);
        AboutScreen->exec();
    });
}

// Turns the patient lock on or off. Locked is flipped first and all later steps read the new
// value, so both directions share one path. keyPressEvent() calls it on the patient page, and the
// disabled tool bar keeps the patient from switching to another page by its buttons.
void TfmWinMain::ToggleLocked() {
    Beep();
    Locked = !Locked;
    ToolBar1->setEnabled(!Locked);
    // Disabled actions take their shortcuts with them.
    for (QAction* action : lockedOut_) action->setEnabled(!Locked);
    for (LockedWindow& locked : lockedWindows_) {
        // Looked up at each toggle, since the window may have been built after it was registered;
        // null means there is none yet.
        QWidget* window = locked.Window();
        // Only windows visible at this moment are hidden and marked, so unlocking brings back
        // those and not ones the user had closed before.
        if (Locked && window && window->isVisible()) {
            window->hide();
            locked.HiddenByLock = true;
        } else if (!Locked && locked.HiddenByLock) {
            // Cleared before the window is shown, so each hiding is undone once and the next lock
            // starts fresh.
            locked.HiddenByLock = false;
            if (window) window->show();
        }
    }
    // The file and message prompts learn of the lock here; they have to follow each change or
    // their state would differ from the window's.
    prompts_.SetPatientLock(Locked);
    // The patient goes on answering where the lock was turned on.
    if (Locked) activateWindow();
}

// ---- events ----

bool TfmWinMain::event(QEvent* event) {
    if (event->type() == ModifiedEventType) {
        // A notice that arrives after a command already cleared the flag is stale.
        if (Modified) StatusPanel1->setText(" Modified");
        // Returning true marks the event as handled; it is the window's own type and means nothing
        // to QMainWindow.
        return true;
    }
    return QMainWindow::event(event);
}

void TfmWinMain::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Spontaneous show events come from the window system, for example after minimising, and must
    // not reset the subject.
    if (firstShown_ || event->spontaneous()) return;
    // Set before FirstShow() runs, so a further show event during start-up, perhaps while a
    // message is open, cannot start it again.
    firstShown_ = true;
    RunCommand([this] { FirstShow(); });
}

// Puts the program in its starting state: settings, captions, a blank record and the demographics
// page, in that order, so the page is filled from a record that is ready.
void TfmWinMain::FirstShow() {
    Locked = false;
    CurrentFilePath.clear();
    CurrentFileName.clear();
    // A settings file that cannot be read is reported, and start-up goes on with the start folder.
    RunCommand([] { ReadSettings(); });
    SetStartupCaptions();
    // Replaces the title given in the constructor; SetCaptionFileName() builds on this text from
    // now on, so it is set before the title and before a file is opened.
    BaseTitle = "KESTO v2.1";
    ResetSubjectRecord(today_());
    setWindowTitle(QString::fromStdString(BaseTitle));
    // Cleared after the record has been reset, so a blank new subject does not count as changed
    // work.
    Modified = false;
    StatusPanel0->setText(QString());
    StatusPanel1->setText(QString());
    ShowPage(Page::Demographics);
    // Comes last because opening a file replaces the blank record and needs the window ready. An
    // error goes to the RunCommand in showEvent(), with the demographics page already up.
    if (!firstArgument_.empty()) commands_.OpenCommandLineFile(firstArgument_);
}

void TfmWinMain::closeEvent(QCloseEvent* event) {
    // Starts from false, so a query that throws counts as a refusal.
    bool allowed = false;
    // A failing save in the close query keeps the window open and the subject in memory.
    RunCommand([this, &allowed] { allowed = commands_.CanCloseMainWindow(); });
    if (!allowed) {
        event->ignore();
        return;
    }
    // Settings that cannot be written are reported, but the window still closes, because the
    // result is not looked at.
    RunCommand([] { WriteSettings(); });
    // Free of the main window, the history would outlive it on screen.
    if (TfmPatientHistory* history = History.IfBuilt()) history->close();
    event->accept();
}

// Qt passes a key on to the window when the control with the focus has not used it, so a field
// that handles Page Up itself keeps it.
void TfmWinMain::keyPressEvent(QKeyEvent* event) {
    const bool ctrlOrAlt = event->modifiers() & (Qt::ControlModifier | Qt::AltModifier);
    if (shown_ == Page::ClinicianEntry && event->key() == Qt::Key_PageUp) {
        RunCommand([this] { BatchEntry->PrevPageButtonClick(); });
    } else if (shown_ == Page::ClinicianEntry && event->key() == Qt::Key_PageDown) {
        RunCommand([this] { BatchEntry->NextPageButtonClick(); });
    } else if (shown_ == Page::PatientEntry && ctrlOrAlt && event->key() == Qt::Key_L) {
        RunCommand([this] { ToggleLocked(); });
    } else {
        // Other keys go on to QMainWindow, so its default handling still works.
        QMainWindow::keyPressEvent(event);
    }
}
