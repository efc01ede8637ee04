// The main window TfmWinMain: menus, toolbar, status bar, the page area and the routing of every command.
#pragma once

#include "core/norms.h"
#include "core/subject_record.h"
#include "files/file_commands.h"
#include "shell/built_on_first_use.h"
#include "shell/export_commands.h"
#include "shell/fhir_commands.h"
#include "shell/print_commands.h"

#include <QEvent>
#include <QMainWindow>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QAction;
class QButtonGroup;
class QLabel;
class QMenu;
class QToolBar;
class QToolButton;
class TfmAboutScreen;
class TfmBatchEntry;
class TfmClientEdit;
class TfmClientInfo;
class TfmCSearch;
class TfmGraphData;
class TfmPatientHistory;
class TfmSubjectVersions;
class TabletCommand;
class VersionsOnOffer;

enum class Page { Demographics, ClinicianEntry, PatientEntry, Graph };

// Where the fixed-size window goes: centred, or at the top edge on a screen at most 600 pixels high.
QPoint MainWindowPosition(QSize screen, QSize window);

class TfmWinMain : public QMainWindow, private FileCommandHost {
    Q_OBJECT
  public:
    // What MarkModified posts; handled after the posting handler has returned.
    static constexpr QEvent::Type ModifiedEventType = static_cast<QEvent::Type>(QEvent::User + 1025);
    static constexpr int WindowWidth = 800;
    static constexpr int WindowHeight = 572;

    // startFolder: the working folder at start-up (holds KESTO2.INI); firstArgument: the first
    // command-line argument, loaded when the window is first shown; today: the date a new subject gets.
    TfmWinMain(Prompts& prompts, const std::string& startFolder, std::string firstArgument,
               std::function<CalendarDate()> today, QWidget* parent = nullptr);
    ~TfmWinMain() override;

    // The pictures the window reads while it is built (its icon and the tool bar's), for a PicturePreload.
    static std::vector<QString> PicturesOfConstruction();

    void ShowPage(Page page);
    std::optional<Page> VisiblePage() const { return shown_; }

    // Runs one command; an error it raises is shown in a box captioned "KESTO" and the program goes on.
    // False when it raised.
    bool RunCommand(const std::function<void()>& command);

    // The handlers, each run through RunCommand.
    void NewSubject();
    void LoadSubject();
    void SaveSubject(bool saveAs);
    void FindPatient();
    // File menu "Answer on a Tablet...": the subject on show answered in a browser on the clinic's network.
    void AnswerOnTablet();
    // File menu "Patient History...": the visits of the current subject's ID.
    void PatientHistory();
    // The history window for an ID (a clear message when it is empty).
    void ShowHistoryOf(const std::string& patientId);
    // The versions dialog of the current file (offered only when the index holds versions of it).
    void SubjectVersions();
    void RunReport(ReportCommand command);
    void RunExport(ExportCommand command);
    void About1Click();

    // Stores the visible page into the record and rescores when it holds answers (before printing).
    void RefreshRecord();

    std::string BaseTitle = "KESTO v2.1";
    // The patient lock: the patient answers on screen, and no way may lead to other subjects' data or
    // to the file system. Toggled with Ctrl+L or Alt+L on the patient entry page.
    bool Locked = false;
    // What the lock covers. A command joins with LockOut: it is off while Locked (its menu item greyed,
    // its shortcut quiet). A window that shows other subjects joins with HideWhileLocked: hidden while
    // Locked and shown again when the lock is lifted; `window` gives it, or nullptr while it does not
    // exist. Every command or window added later that reaches either (sending, importing, tablets)
    // joins here.
    void LockOut(QAction* command);
    void HideWhileLocked(std::function<QWidget*()> window);
    // The warning beep of the lock toggle (a test may listen).
    std::function<void()> Beep;

    // The pages and windows, for the tests that drive them; asking for one that is built on first use
    // builds it.
    TfmClientInfo* DemographicsPage() const { return ClientInfo; }
    const BuiltOnFirstUse<TfmBatchEntry>& ClinicianPage() const { return BatchEntry; }
    const BuiltOnFirstUse<TfmClientEdit>& PatientPage() const { return ClientEdit; }
    const BuiltOnFirstUse<TfmGraphData>& GraphPage() const { return GraphData; }
    const BuiltOnFirstUse<TfmCSearch>& SearchDialog() const { return CSearch; }
    const BuiltOnFirstUse<TfmPatientHistory>& HistoryWindow() const { return History; }
    const BuiltOnFirstUse<TfmSubjectVersions>& VersionsWindow() const { return Versions; }
    const BuiltOnFirstUse<TfmAboutScreen>& AboutBox() const { return AboutScreen; }
    // The bars' controls carry their names as object names, so a test finds them with findChild.

    // The norm set chosen on the graph page, which reports and exports use; Linear, as the page
    // starts, while the page has not been built.
    NormSet DisplayNorms() const;

  protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void BuildMenus();
    void BuildToolBar();
    void BuildStatusBar();
    void NameControls();
    void SetStartupCaptions();
    void FirstShow();
    void ToggleLocked();
    QWidget* PageWidget(Page page) const;
    QToolButton* PageButton(Page page) const;
    void HidePage(Page page);
    void SyncPageButtons();
    template <typename PageForm>
    PageForm* NewPage();

    // FileCommandHost
    void StoreVisiblePage() override;
    void HideEntryAndGraphPages() override;
    void ShowDemographicsPage() override;
    void SetCaptionFileName(const std::string& fileName) override;
    void SetModifiedText(const std::string& text) override;
    void AfterSave(const std::string& absolutePath, SaveOrigin origin) override;
    void KeepContentFoundOnDisk(const std::string& absolutePath, const SubjectRecord& content) override;

    // Controls, named as their object names.
    QToolBar* ToolBar1;
    QToolButton* NewFileSpeedButton;
    QToolButton* LoadFileSpeedButton;
    QToolButton* SaveFileSpeedButton;
    QToolButton* SpeedButton1;
    QToolButton* ClientInfoButton;
    QToolButton* DataEntryButton;
    QToolButton* ClientEditButton;
    QToolButton* GraphDataButton;
    QToolButton* SpeedButton4;
    QToolButton* PrintReportButton;
    QWidget* WindowPanel;
    QLabel* StatusPanel0;
    QLabel* StatusPanel1;
    QMenu* FileMenu;
    QMenu* ReportsMenu;
    QMenu* HelpMenu;
    QAction* New1;
    QAction* Load1;
    QAction* Save1;
    QAction* SaveAs1;
    QAction* FindPatient1;
    QAction* PatientHistory1;
    QAction* AnswerOnTablet1;
    QAction* SubjectVersions1;
    QAction* Exit1;
    QAction* PrintBlankQuestionnaireFormA1;
    QAction* PrintBlankQuestionnaireFormB1;
    QAction* PrintCurrentSubjectQuestionnaire1;
    QAction* PrintCurrentSubjectScores1;
    QAction* ExportScoresPdf1;
    QAction* ExportQuestionnairePdf1;
    QAction* PrintPreviewCurrentSubjectScores1;
    QAction* PrintPreviewCurrentSubjectQuestionnaire1;
    QAction* ExportFhir1;
    QAction* SendFhir1;    // shown when the settings name a FHIR server
    QAction* ImportFhir1;  // File menu "Import FHIR Response..."
    QAction* ExportCsv1;
    QAction* About1;

    // The demographics page, built with the window: the first screen shows it.
    TfmClientInfo* ClientInfo;
    // The rest are built on first use, so that start-up makes only what the first screen needs.
    BuiltOnFirstUse<TfmAboutScreen> AboutScreen;
    BuiltOnFirstUse<TfmBatchEntry> BatchEntry;
    BuiltOnFirstUse<TfmClientEdit> ClientEdit;
    BuiltOnFirstUse<TfmGraphData> GraphData;
    BuiltOnFirstUse<TfmCSearch> CSearch;
    BuiltOnFirstUse<TfmPatientHistory> History;
    BuiltOnFirstUse<TfmSubjectVersions> Versions;

    Prompts& prompts_;
    std::string firstArgument_;
    std::function<CalendarDate()> today_;
    FileCommands commands_;
    QButtonGroup* pageButtons_;
    std::optional<Page> shown_;
    bool firstShown_ = false;
    std::unique_ptr<VersionsOnOffer> versionsOnOffer_;
    std::unique_ptr<TabletCommand> tablet_;
    std::vector<QAction*> lockedOut_;
    struct LockedWindow {
        std::function<QWidget*()> Window;
        bool HiddenByLock = false;
    };
    std::vector<LockedWindow> lockedWindows_;
};
