// The tablet window opened from the real main window: its QR code decodes (zbarimg) to the address it
// shows, answers from the tablet reach the record and the patient page, and closing it, a new code or
// another subject ends the session at once.
#include "shell/tablet_window.h"

#include "core/questionnaire.h"
#include "core/subject_record.h"
#include "pages/clntedit.h"
#include "pages/page1.h"
#include "shell/winmain.h"
#include "support/process_run.h"
#include "support/scripted_prompts.h"
#include "tablet/https_client.h"
#include "tablet/tablet_server.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

#include <fstream>
#include <memory>

namespace {

// Handed to the main window as its clock, so that no result depends on the day of the run.
constexpr CalendarDate Today{2024, 5, 9};

// The main window with its real tablet server, in a folder of its own. A test calls Open, then
// Connect to take the address from the window, then Claim for the cookie; Send and Answer use what
// those two found.
class TabletWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(folder_.isValid());
        // Port 0 lets the system choose, so the real port can be learnt only from the address the
        // window shows.
        std::ofstream(Start() + "KESTO2.INI") << "[Tablet]\nHost=127.0.0.1\nListen=127.0.0.1:0\n";
        window_ = std::make_unique<TfmWinMain>(prompts_, Start(), "", [] { return Today; });
        window_->show();
        QCoreApplication::processEvents();
        WriteTextField(CurrentSubjectRecord.FirstName, "Ann");
    }
    // The window goes first, while the prompts and the folder it was given still exist.
    void TearDown() override { window_.reset(); }

    std::string Start() const { return folder_.path().toStdString() + "/"; }

    // Looked up anew at each call, so it gives null as soon as the window has been deleted.
    TabletWindow* Tablet() const { return window_->findChild<TabletWindow*>("TabletWindow"); }
    // Opens the window through the File menu's entry.
    TabletWindow* Open() {
        // The result is null if the window was refused; the reason is then in prompts_.Errors.
        window_->findChild<QAction*>("AnswerOnTablet1")->trigger();
        QCoreApplication::processEvents();
        return Tablet();
    }
    // Keeps copies of the port, path and certificate, so that requests can still be sent after the
    // window is gone, to show that nobody answers. Must be called again after a new code.
    void Connect(TabletWindow& tablet) {
        const std::string address = tablet.AddressLabel->text().toStdString();
        const std::string prefix = "https://127.0.0.1:";
        const std::size_t slash = address.find('/', prefix.size());
        port_ = static_cast<quint16>(std::stoi(address.substr(prefix.size(), slash - prefix.size())));
        host_ = "127.0.0.1:" + std::to_string(port_);
        path_ = address.substr(slash);
        certificate_ = tablet.Server().Credentials().Certificate;
    }
    HttpsReply Send(const std::string& request) {
        const quint16 port = port_;
        const QSslCertificate certificate = certificate_;
        return WhileServing([=] { return SendBlocking(port, certificate, request); });
    }
    // Opens the page as the first browser and returns name=value from the cookie. It can succeed
    // once for each code.
    std::string Claim() {
        const HttpsReply page = Send(RequestText("GET", path_, host_));
        EXPECT_EQ(page.Status, 200);
        const std::string setCookie = page.Header("set-cookie").value_or("");
        return setCookie.substr(0, setCookie.find(';'));
    }
    int Answer(const std::string& cookie, int position, int condition, char letter) {
        const std::string body = "{\"position\":" + std::to_string(position) +
                                 ",\"condition\":" + std::to_string(condition) + ",\"letter\":\"" + letter +
                                 "\"}";
        return Send(RequestText("POST", path_ + "/answer", host_,
                                {{"Cookie", cookie},
                                 {"Origin", "https://" + host_},
                                 {"Content-Type", "application/json"}},
                                body))
            .Status;
    }

    // Members are destroyed in reverse order, so the folder and the prompts outlive the window.
    QTemporaryDir folder_;
    ScriptedPrompts prompts_;
    std::unique_ptr<TfmWinMain> window_;
    quint16 port_ = 0;
    std::string host_, path_;
    QSslCertificate certificate_;
};

TEST_F(TabletWindowTest, QrCodeDecodesToTheAddressShown) {
    TabletWindow* tablet = Open();
    ASSERT_NE(tablet, nullptr) << (prompts_.Errors.empty() ? "" : prompts_.Errors.front());
    // Opening the tablet window also brings up the patient page, where the answers will appear.
    EXPECT_EQ(window_->VisiblePage(), Page::PatientEntry);
    const QString address = tablet->AddressLabel->text();
    EXPECT_TRUE(address.startsWith("https://127.0.0.1:")) << address.toStdString();
    EXPECT_EQ(tablet->StatusLabel->text(), "Waiting for the tablet");
    EXPECT_TRUE(tablet->FingerprintLabel->text().contains(
        QString::fromStdString(CertificateFingerprint(tablet->Server().Credentials().Certificate))));

    // The picture on the label is read by a separate program, so the test covers what a camera
    // would see and not only the text given to the encoder. The decoder ends its output with a
    // line break, hence the trimming.
    const std::string picture = Start() + "qr.png";
    ASSERT_TRUE(tablet->QrCodeLabel->pixmap().save(QString::fromStdString(picture)));
    const ProcessRun zbar = RunProgram("zbarimg", {"--quiet", "--raw", picture});
    ASSERT_EQ(zbar.Exit, 0) << zbar.Err;
    EXPECT_EQ(QString::fromStdString(zbar.Out).trimmed(), address);

    // For the eye: the window as the clinician sees it.
    tablet->grab().save(QString(KESTO_BINARY_DIR) + "/tests/tablet/tablet-window.png");
}

TEST_F(TabletWindowTest, AnswersReachTheRecordAndThePageAndWinOverThePage) {
    TabletWindow* tablet = Open();
    ASSERT_NE(tablet, nullptr);
    Connect(*tablet);
    // Cleared after the window has opened, so that only the answers can have set it again.
    Modified = false;
    const std::string cookie = Claim();
    ASSERT_EQ(Answer(cookie, 2, 0, 'C'), 204);
    ASSERT_EQ(Answer(cookie, 2, 1, 'F'), 204);
    QCoreApplication::processEvents();
    EXPECT_EQ(CurrentSubjectRecord.Responses[0][2], 'C');
    EXPECT_EQ(CurrentSubjectRecord.Responses[1][2], 'F');
    EXPECT_TRUE(Modified);
    // Positions count from 0 and the label from 1: position 2 is item 3.
    EXPECT_EQ(tablet->StatusLabel->text(), "Item 3 of 24");
    TfmClientEdit* page = window_->PatientPage().get();
    EXPECT_EQ(page->CurrentPosition, 2);
    // The buttons follow the letters, so C is button 2 of the first condition.
    EXPECT_TRUE(page->AnswerButton(0, 'C' - 'A')->isChecked());
    EXPECT_TRUE(page->AnswerButton(1, 'F' - 'A')->isChecked());

    // A choice on the computer's page and a page change store nothing over the tablet's answer.
    page->AnswerButton(0, 0)->click();
    // Leaving the page is when it stores its choices. The click on button 0 would have stored an
    // A, but while the tablet is connected the C stays.
    window_->ShowPage(Page::Demographics);
    EXPECT_EQ(CurrentSubjectRecord.Responses[0][2], 'C');
    // The length is given because the answers are a plain array of 24 letters. No A in any of them
    // means that the click was not stored under another item either.
    EXPECT_EQ(std::string(CurrentSubjectRecord.Responses[0], 24).find('A'), std::string::npos);

    // Closed: the address stops at once, and the page stores its own choices again.
    tablet->CloseButton->click();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    // processEvents leaves deferred deletions alone when no event loop is running, so they are
    // sent by hand. Without this the closed window would still be found. The tablet pointer must
    // not be used from here on.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(Tablet(), nullptr);
    EXPECT_FALSE(Send(RequestText("GET", path_ + "/state", host_, {{"Cookie", cookie}})).Connected);
    window_->ShowPage(Page::PatientEntry);
    // Button 6 is G. The same two steps as before, a click and a page change, now do store the
    // choice.
    page->AnswerButton(0, 6)->click();
    window_->ShowPage(Page::Demographics);
    EXPECT_EQ(CurrentSubjectRecord.Responses[0][0], 'G');
}

// The lock holds back the person at the computer, not the tablet: answers must still reach the
// record and move the page behind the lock.
TEST_F(TabletWindowTest, AnswersArriveWhileThePatientLockIsOn) {
    TabletWindow* tablet = Open();
    ASSERT_NE(tablet, nullptr);
    Connect(*tablet);
    QTest::keyClick(window_.get(), Qt::Key_L, Qt::ControlModifier);
    ASSERT_TRUE(window_->Locked);
    const std::string cookie = Claim();
    ASSERT_EQ(Answer(cookie, 23, 1, 'G'), 204);
    QCoreApplication::processEvents();
    EXPECT_EQ(CurrentSubjectRecord.Responses[1][23], 'G');
    EXPECT_EQ(window_->PatientPage()->CurrentPosition, 23);
    EXPECT_EQ(tablet->StatusLabel->text(), "Item 24 of 24");
}

TEST_F(TabletWindowTest, FinishedSessionShowsFinishedAndTheAddressStops) {
    TabletWindow* tablet = Open();
    ASSERT_NE(tablet, nullptr);
    Connect(*tablet);
    const std::string cookie = Claim();
    // Both conditions are on, so 24 items need 48 answers before finishing is accepted. The
    // letters run through A to G and are shifted by one for the second condition, which therefore
    // begins B, C, D where the first begins A, B, C; a mix-up of the two would show in the last
    // check.
    for (int p = 0; p < ItemCount; ++p)
        for (int c = 0; c < 2; ++c)
            ASSERT_EQ(Answer(cookie, p, c, static_cast<char>('A' + (p + c) % 7)), 204);
    const std::map<std::string, std::string> headers = {
        {"Cookie", cookie}, {"Origin", "https://" + host_}, {"Content-Type", "application/json"}};
    EXPECT_EQ(Send(RequestText("POST", path_ + "/finish", host_, headers, "{}")).Status, 204);
    // Lets the event loop run, so that the end of the session can reach the window after the reply
    // has gone out.
    QTest::qWait(100);
    EXPECT_EQ(tablet->StatusLabel->text(), "Finished");
    EXPECT_EQ(Tablet(), tablet) << "the window stays for the clinician to see";
    EXPECT_FALSE(Send(RequestText("GET", path_ + "/state", host_, {{"Cookie", cookie}})).Connected);
    EXPECT_EQ(std::string(CurrentSubjectRecord.Responses[1], 3), "BCD");
}

TEST_F(TabletWindowTest, NewCodeEndsTheOldAddress) {
    TabletWindow* tablet = Open();
    ASSERT_NE(tablet, nullptr);
    Connect(*tablet);
    const std::string oldPath = path_;
    const std::string cookie = Claim();
    tablet->NewCodeButton->click();
    EXPECT_EQ(tablet->StatusLabel->text(), "Waiting for the tablet");
    const std::string newAddress = tablet->AddressLabel->text().toStdString();
    EXPECT_EQ(newAddress.find(oldPath), std::string::npos);
    // The new session may have another port. The old path is therefore tried on the new server,
    // which must answer 404, not on a port where nothing listens.
    Connect(*tablet);
    EXPECT_EQ(Send(RequestText("GET", oldPath + "/state", host_, {{"Cookie", cookie}})).Status, 404);
    // Sent without a cookie: the new session has not been claimed, so the first browser to come
    // gets it.
    EXPECT_EQ(Send(RequestText("GET", path_, host_)).Status, 200) << "the new code opens on another device";
}

TEST_F(TabletWindowTest, AnotherSubjectEndsTheSession) {
    TabletWindow* tablet = Open();
    ASSERT_NE(tablet, nullptr);
    Connect(*tablet);
    const std::string cookie = Claim();
    Modified = false;
    // The window and its server must go with the subject, or the answers of the patient before
    // would land in the new subject's record.
    window_->NewSubject();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(Tablet(), nullptr);
    EXPECT_FALSE(Send(RequestText("GET", path_ + "/state", host_, {{"Cookie", cookie}})).Connected);
}

TEST_F(TabletWindowTest, SubjectWithNoConditionIsRefusedWithTheReason) {
    // Both conditions switched off on the demographics page, which the page switch stores.
    window_->DemographicsPage()->CheckUnaided->setChecked(false);
    window_->DemographicsPage()->CheckAided->setChecked(false);
    // No page is switched by hand here. Opening does it, which stores the two boxes before the
    // conditions are looked at; the refusal then leaves no window and exactly one message.
    EXPECT_EQ(Open(), nullptr);
    ASSERT_EQ(prompts_.Errors.size(), 1u);
    EXPECT_NE(prompts_.Errors[0].find("neither listening condition"), std::string::npos)
        << prompts_.Errors[0];
}

}  // namespace
