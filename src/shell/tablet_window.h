// The window that hands the current subject to a tablet: its QR code, address, certificate
// fingerprint and the state of the session; and the main window's command that opens it.
#pragma once

#include <QDialog>

#include <functional>
#include <memory>
#include <string>

class QLabel;
class QPushButton;
class TabletServer;
struct TabletSettings;

class TabletWindow : public QDialog {
    Q_OBJECT
  public:
    // Starts a session for CurrentSubjectRecord with the settings given. Throws std::runtime_error
    // with a message for the clinician when it cannot (no certificate, the address in use).
    TabletWindow(const TabletSettings& settings, QWidget* parent = nullptr);
    ~TabletWindow() override;

    // After an answer changed the record (position: 0-based, in the subject's form).
    std::function<void(int position)> OnAnswer;

    // Ends the session and starts another: a new address, the old one dead at once.
    void NewCode();
    // Ends the session; the address stops working at once.
    void EndSession();
    TabletServer& Server() { return *server_; }

    QLabel* QrCodeLabel = nullptr;
    QLabel* AddressLabel = nullptr;
    QLabel* FingerprintLabel = nullptr;
    QLabel* StatusLabel = nullptr;
    QPushButton* NewCodeButton = nullptr;
    QPushButton* CloseButton = nullptr;

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void ShowAddress();
    void ShowStatus();

    std::unique_ptr<TabletServer> server_;
    int idleMinutes_ = 15;
};

// What the main window needs of its patient entry page and status while a session runs.
struct TabletCommandHost {
    std::function<void()> ShowPatientPage;  // stores the page on show, as a page switch does
    // The patient page's answers stay as the tablet gives them (true) or are stored again (false).
    std::function<void(bool fromTablet)> SetAnswersFromTablet;
    std::function<void(int position)> ShowAnswerAt;  // the patient page shows the item answered
    std::function<std::string()> IniPath;
};

// "Answer on a Tablet...": one window at a time, for the subject on show.
class TabletCommand {
  public:
    TabletCommand(QWidget* parent, TabletCommandHost host);
    ~TabletCommand();
    // Opens the window (or raises the one open). Throws std::runtime_error saying why it cannot.
    void Open();
    // Ends the session and closes the window (another subject is loaded, the program closes).
    void End();
    TabletWindow* Window() const { return window_; }

  private:
    QWidget* parent_;
    TabletCommandHost host_;
    TabletWindow* window_ = nullptr;
    QMetaObject::Connection destroyed_;
};
