// The tablet window: starts the HTTPS session for the subject on show and follows it.
#include "shell/tablet_window.h"

#include "core/questionnaire.h"
#include "core/subject_record.h"
#include "tablet/qr_code.h"
#include "tablet/tablet_answers.h"
#include "tablet/tablet_certificate.h"
#include "tablet/tablet_server.h"
#include "tablet/tablet_settings.h"

#include <QCloseEvent>
#include <QFont>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <stdexcept>

namespace {

// Edge of one QR module in screen pixels; every position and size in QrPixmap is a multiple of it.
constexpr int ModulePixels = 6;
// Width of the white margin on each side, in modules. Scanners need this margin to find the code's
// edge.
constexpr int QuietModules = 4;

// Draws the code as black squares on a white image. Only dark modules are painted, so light
// modules and the margin come from the fill.
QPixmap QrPixmap(const std::string& text) {
    const QrCode code = EncodeQrCode(text);
    // The margin counts twice, once for each side: a code of 25 modules gives (25 + 8) * 6 = 198
    // pixels.
    const int side = (code.Size + 2 * QuietModules) * ModulePixels;
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    // Module coordinates leave out the margin, so it is added before scaling: module (0, 0) is
    // painted at pixel (24, 24).
    for (int y = 0; y < code.Size; ++y)
        for (int x = 0; x < code.Size; ++x)
            if (code.Dark(x, y))
                painter.fillRect((x + QuietModules) * ModulePixels, (y + QuietModules) * ModulePixels,
                                 ModulePixels, ModulePixels, Qt::black);
    // Painting has to end before the image is converted; the painter would otherwise stay active
    // on it until the function returns.
    painter.end();
    return QPixmap::fromImage(image);
}

TabletServerOptions OptionsOf(const TabletSettings& settings) {
    TabletServerOptions options;
    options.Host = TabletHost(settings);
    // An empty listen address means listening on all network interfaces; otherwise the text is
    // parsed as one address.
    options.ListenAddress = settings.ListenAddress.empty()
                                ? QHostAddress(QHostAddress::Any)
                                : QHostAddress(QString::fromStdString(settings.ListenAddress));
    options.ListenPort = static_cast<quint16>(settings.ListenPort);
    options.ShowFirstName = settings.ShowFirstName;
    options.IdleLimit = std::chrono::minutes(settings.IdleMinutes);
    return options;
}

}  // namespace

// The server is created first, the labels and signal connections follow, and the session starts
// last, so an early signal finds its labels in place. An exception from loading the credentials or
// from starting leaves no window behind.
TabletWindow::TabletWindow(const TabletSettings& settings, QWidget* parent)
    : QDialog(parent), idleMinutes_(settings.IdleMinutes) {
    setObjectName("TabletWindow");
    setWindowTitle("Answer on a Tablet");
    // close() also deletes the window, so it must be created with new and its owner must watch for
    // its destruction, as TabletCommand does.
    setAttribute(Qt::WA_DeleteOnClose);
    const TabletServerOptions options = OptionsOf(settings);
    // The credentials are loaded for the same host that the server gets in its options, so both
    // work from one name.
    server_ = std::make_unique<TabletServer>(CurrentSubjectRecord,
                                             LoadTabletCredentials(settings, options.Host), options);

    auto* layout = new QVBoxLayout(this);
    auto* intro =
        new QLabel("Scan this code with the tablet's camera, or type the address into its browser.", this);
    intro->setWordWrap(true);
    layout->addWidget(intro);
    QrCodeLabel = new QLabel(this);
    QrCodeLabel->setObjectName("QrCodeLabel");
    QrCodeLabel->setAlignment(Qt::AlignCenter);
    layout->addWidget(QrCodeLabel);
    AddressLabel = new QLabel(this);
    AddressLabel->setObjectName("AddressLabel");
    AddressLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    AddressLabel->setAlignment(Qt::AlignCenter);
    // The style hint lets Qt choose another fixed-width font where Liberation Mono is not
    // installed.
    QFont mono("Liberation Mono");
    mono.setStyleHint(QFont::Monospace);
    AddressLabel->setFont(mono);
    layout->addWidget(AddressLabel);
    FingerprintLabel = new QLabel(this);
    FingerprintLabel->setObjectName("FingerprintLabel");
    FingerprintLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    FingerprintLabel->setWordWrap(true);
    layout->addWidget(FingerprintLabel);
    StatusLabel = new QLabel(this);
    StatusLabel->setObjectName("StatusLabel");
    QFont bold = StatusLabel->font();
    bold.setBold(true);
    bold.setPointSize(bold.pointSize() + 2);
    StatusLabel->setFont(bold);
    layout->addWidget(StatusLabel);
    auto* buttons = new QHBoxLayout;
    NewCodeButton = new QPushButton("&New code", this);
    NewCodeButton->setObjectName("NewCodeButton");
    CloseButton = new QPushButton("&Close", this);
    CloseButton->setObjectName("CloseButton");
    buttons->addWidget(NewCodeButton);
    buttons->addStretch();
    buttons->addWidget(CloseButton);
    layout->addLayout(buttons);
    connect(NewCodeButton, &QPushButton::clicked, this, [this] { NewCode(); });
    connect(CloseButton, &QPushButton::clicked, this, [this] { close(); });

    // OnAnswer is tested when the signal arrives, because the opener assigns it only after this
    // constructor has returned. Calling an empty std::function would throw.
    connect(server_.get(), &TabletServer::answerStored, this, [this](int position) {
        if (OnAnswer) OnAnswer(position);
    });
    connect(server_.get(), &TabletServer::statusChanged, this, [this] { ShowStatus(); });
    // Follows the tablet between requests too (a connection that went quiet).
    auto* poll = new QTimer(this);
    connect(poll, &QTimer::timeout, this, [this] { ShowStatus(); });
    poll->start(1000);

    server_->Start();
    // The address is read after Start(), here as in NewCode(), because each session has its own.
    ShowAddress();
    ShowStatus();
}

// Defined here, where TabletServer is a complete type: the header only declares it, and unique_ptr
// needs the full type to delete it.
TabletWindow::~TabletWindow() = default;

// Takes the QR code and the readable address from one string, so they cannot differ. Call it after
// each Start().
void TabletWindow::ShowAddress() {
    const std::string address = server_->Address();
    QrCodeLabel->setPixmap(QrPixmap(address));
    AddressLabel->setText(QString::fromStdString(address));
    const TabletCredentials& credentials = server_->Credentials();
    // The two-argument arg() fills both places in one pass, so a path that itself contains "%2" is
    // left as it is.
    FingerprintLabel->setText(
        QString("Certificate: %1\nSHA-256 fingerprint (the same as the tablet shows for it):\n%2")
            .arg(QString::fromStdString(credentials.CertificatePath),
                 QString::fromStdString(CertificateFingerprint(credentials.Certificate))));
}

// Asks the server for its present state instead of keeping a copy, so the signal, the timer and
// NewCode() can all call it at any time.
void TabletWindow::ShowStatus() {
    QString text;
    switch (server_->CurrentStatus()) {
        case TabletServer::Status::Waiting:
            text = "Waiting for the tablet";
            break;
        case TabletServer::Status::Answering:
            // Position() counts from 0 and the display from 1: position 0 reads "Item 1".
            text = QString("Item %1 of %2").arg(server_->Position() + 1).arg(ItemCount);
            break;
        case TabletServer::Status::ConnectionLost:
            text = "Connection lost, waiting";
            break;
        case TabletServer::Status::Finished:
            text = "Finished";
            break;
        case TabletServer::Status::TimedOut:
            text =
                QString("Ended after %1 minutes without the tablet; New code starts again").arg(idleMinutes_);
            break;
        case TabletServer::Status::Ended:
            text = "Ended";
            break;
    }
    // The timer comes here once a second; unchanged text is not set again, which saves needless
    // updates of the label.
    if (StatusLabel->text() != text) StatusLabel->setText(text);
}

// The old session ends before the new one starts, then the labels are filled again, since the QR
// code and address on show belong to the ended session.
void TabletWindow::NewCode() {
    server_->End();
    server_->Start();
    ShowAddress();
    ShowStatus();
}

void TabletWindow::EndSession() {
    server_->End();
}

// Closing the window by its button or its frame ends the session too. After TabletCommand::End()
// this is a second End() in a row, which the server has to accept.
void TabletWindow::closeEvent(QCloseEvent* event) {
    server_->End();
    event->accept();
}

TabletCommand::TabletCommand(QWidget* parent, TabletCommandHost host)
    : parent_(parent), host_(std::move(host)) {}

TabletCommand::~TabletCommand() {
    // The main window is going: the window goes with the session, the pages need nothing back.
    QObject::disconnect(destroyed_);
    // Deleting null does nothing when no window is open. The disconnect has to come first: the
    // deletion emits destroyed, whose handler would call back into the host.
    delete window_;
}

// Nothing is recorded in window_ until the new window has been built, so when a check or the
// constructor throws, the command still counts as closed and can be tried again.
void TabletCommand::Open() {
    if (window_) {
        window_->raise();
        window_->activateWindow();
        return;
    }
    // Comes before the check below because it stores the page on show: a condition just switched
    // on there must already be in the record.
    host_.ShowPatientPage();
    if (!HasEnabledCondition(CurrentSubjectRecord))
        throw std::runtime_error(
            "This subject cannot be answered on a tablet: neither listening condition is switched on. Switch "
            "on the conditions to be tested on the demographics page first.");
    auto* window = new TabletWindow(ReadTabletSettings(host_.IniPath()), parent_);
    window->setWindowFlag(Qt::Window);
    window_ = window;
    host_.SetAnswersFromTablet(true);
    // The answer reaches the record through the server and not through the page, so the change is
    // marked here, before the page shows the item.
    window->OnAnswer = [this](int position) {
        MarkModified();
        host_.ShowAnswerAt(position);
    };
    // This connection has no receiver object that would end it, so its handle is kept for the
    // destructor to disconnect.
    destroyed_ = QObject::connect(window, &QObject::destroyed, [this] {
        window_ = nullptr;
        host_.SetAnswersFromTablet(false);
    });
    window->show();
}

void TabletCommand::End() {
    if (!window_) return;
    window_->EndSession();
    window_->close();  // deleted on close; its destruction hands the page back
}
