// kesto-cli tablet run for real on 127.0.0.1: answers reach the file as they are given, and the exit
// code tells a finished session from a time-out, a file changed meanwhile and a refused start.
#include "core/questionnaire.h"
#include "core/scoring.h"
#include "core/subject_record.h"
#include "files/subject_file.h"
#include "support/process_run.h"
#include "support/process_state.h"
#include "tablet/https_client.h"
#include "tablet/tablet_answers.h"
#include "tablet/tablet_certificate.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QTcpServer>

#include <algorithm>
#include <cstring>
#include <fstream>

namespace {

namespace fs = std::filesystem;

// Runs the tablet command as a separate process, plays the tablet against it over HTTPS, and
// judges the exit code, the messages and the subject file. A test writes the subject, calls
// Launch, posts answers and ends with Wait. Launch has to come before any post, because it learns
// the port, path, certificate and cookie that the requests need. Refused starts go through Cli
// instead, since there the command ends by itself. Expected records are computed in this process
// with ApplyTabletAnswer and compared byte for byte.
class TabletCliTest : public CliTest {
  protected:
    void SetUp() override {
        CliTest::SetUp();
        ResetProcessState({2024, 5, 6});
        WriteTextField(CurrentSubjectRecord.FirstName, "Ann");
        subject = (Dir / "s.KSQ").string();
        ini = (Dir / "KESTO2.INI").string();
        std::ofstream(ini) << "[Tablet]\nHost=127.0.0.1\n";
    }
    void TearDown() override {
        // A failed ASSERT leaves the test body while the command is still serving, so it is
        // stopped before the base class tears down.
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
        CliTest::TearDown();
    }

    // Saves what CurrentSubjectRecord holds at this moment, so a test must make its changes to the
    // record first.
    void WriteSubject() { WriteSubjectFile(subject, CurrentSubjectRecord); }

    // Starts the command and reads the address from its first line.
    void Launch(const std::vector<std::string>& extra = {}) {
        // Port 0 lets the system pick a free port, so the real one is known only from the address
        // the command prints.
        QStringList arguments = {"tablet",   QString::fromStdString(subject),
                                 "--ini",    QString::fromStdString(ini),
                                 "--listen", "127.0.0.1:0"};
        for (const std::string& a : extra) arguments << QString::fromStdString(a);
        process.start(KESTO_CLI_PATH, arguments);
        ASSERT_TRUE(process.waitForStarted(10000));
        // Output can arrive in pieces, so wait for a whole line. The loop also ends when the
        // process exits or stays silent for 10 seconds, and the prefix check then fails with the
        // error output.
        while (!process.canReadLine() && process.waitForReadyRead(10000)) {
        }
        const std::string line = process.readLine().trimmed().toStdString();
        const std::string prefix = "https://127.0.0.1:";
        ASSERT_EQ(line.rfind(prefix, 0), 0u) << line << process.readAllStandardError().toStdString();
        // The search starts behind the prefix, past the slashes of the scheme. From "50123/a/..."
        // the port becomes 50123 and the path starts at "/a/".
        const std::size_t slash = line.find('/', prefix.size());
        port = static_cast<quint16>(std::stoi(line.substr(prefix.size(), slash - prefix.size())));
        host = "127.0.0.1:" + std::to_string(port);
        path = line.substr(slash);
        // The path is "/a/" and a token of 32 characters.
        ASSERT_EQ(path.size(), std::string("/a/").size() + 32);
        // SendBlocking trusts this certificate alone. A missing or unreadable file gives a null
        // one here, which the next assertion catches before any request is tried.
        certificate =
            QSslCertificate::fromPath(QString::fromStdString((Dir / "KESTO2-tablet.crt").string())).value(0);
        ASSERT_FALSE(certificate.isNull());
        // The page has to be fetched once before answering, as its reply sets the session cookie.
        // Blocking this thread is fine because the server runs in another process.
        const HttpsReply page = SendBlocking(port, certificate, RequestText("GET", path, host));
        ASSERT_EQ(page.Status, 200);
        const std::string setCookie = page.Header("set-cookie").value_or("");
        // Keeps the name and value only: "a=b; Path=/" becomes "a=b". Without the header the
        // cookie stays empty.
        cookie = setCookie.substr(0, setCookie.find(';'));
    }

    // Returns the HTTP status, or 0 when the connection failed or no valid reply came, so
    // comparing with 204 covers those failures too.
    int Post(const std::string& what, const std::string& body) {
        return SendBlocking(port, certificate,
                            RequestText("POST", path + "/" + what, host,
                                        {{"Cookie", cookie},
                                         {"Origin", "https://" + host},
                                         {"Content-Type", "application/json"}},
                                        body))
            .Status;
    }
    int Answer(int position, int condition, char letter) {
        return Post("answer", "{\"position\":" + std::to_string(position) + ",\"condition\":" +
                                  std::to_string(condition) + ",\"letter\":\"" + letter + "\"}");
    }
    ProcessRun Wait() {
        EXPECT_TRUE(process.waitForFinished(60000));
        ProcessRun run;
        // A crash or a kill becomes -1, so it cannot pass for one of the command's own exit codes.
        run.Exit = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        // The address line is not in here, because Launch has already read it.
        run.Out = process.readAllStandardOutput().toStdString();
        run.Err = process.readAllStandardError().toStdString();
        return run;
    }
    static char Letter(int position, int condition) {
        // Position 3, condition 1 gives (6 + 3) % 7 = 2, the letter C.
        return static_cast<char>('A' + (position * 2 + condition * 3) % 7);
    }
    // The record the answers leave, by the answers' own rules.
    SubjectRecord Expected(SubjectRecord record, int positions) const {
        // Counts positions, not answers: 4 means positions 0 to 3 in both conditions, eight
        // answers in all.
        for (int p = 0; p < positions; ++p)
            for (int c = 0; c < 2; ++c) ApplyTabletAnswer(record, {p, c, Letter(p, c)});
        return record;
    }
    static bool Same(const SubjectRecord& a, const SubjectRecord& b) {
        return std::memcmp(&a, &b, sizeof a) == 0;
    }

    std::string subject, ini, host, path, cookie;
    quint16 port = 0;
    QSslCertificate certificate;
    QProcess process;
};

TEST_F(TabletCliTest, FinishedSessionExitsZeroWithEveryAnswerInTheFile) {
    WriteSubject();
    const SubjectRecord start = CurrentSubjectRecord;
    Launch();
    for (int p = 0; p < ItemCount; ++p) {
        ASSERT_EQ(Answer(p, 0, Letter(p, 0)), 204);
        ASSERT_EQ(Answer(p, 1, Letter(p, 1)), 204);
        // Checked in the middle of the session, so a command that saved only at the end would
        // fail.
        if (p == 3) {
            // In the file as soon as the tablet heard it was kept.
            EXPECT_TRUE(Same(LoadSubjectFile(subject), Expected(start, 4)));
        }
    }
    EXPECT_EQ(Post("finish", "{}"), 204);
    const ProcessRun run = Wait();
    EXPECT_EQ(run.Exit, 0) << run.Err;
    // The certificate it made at first use: its key readable by its owner only.
    EXPECT_EQ(fs::status(Dir / "KESTO2-tablet.key").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_NE(run.Err.find("KESTO2-tablet.crt"), std::string::npos) << run.Err;
    const SubjectRecord saved = LoadSubjectFile(subject);
    EXPECT_TRUE(Same(saved, Expected(start, ItemCount)));
    const ScoreTable rescored = ComputeScores(saved);
    EXPECT_EQ(std::memcmp(&saved.Scores, &rescored, sizeof rescored), 0);
    // Dropping the first three characters, "/a/", leaves the bare token.
    EXPECT_EQ(run.Err.find(path.substr(3)), std::string::npos) << "no token in a message";
    // The session is one version of kind "tablet" in the index beside the settings.
    const ProcessRun versions = Cli({"versions", subject, "--ini", ini});
    EXPECT_EQ(versions.Exit, 0) << versions.Err;
    EXPECT_NE(versions.Out.find("\ttablet\t"), std::string::npos) << versions.Out;
    // One newline means one version, although two answers were posted for each position.
    EXPECT_EQ(std::count(versions.Out.begin(), versions.Out.end(), '\n'), 1) << versions.Out;
    EXPECT_EQ(run.Out.find("Ann"), std::string::npos);
}

TEST_F(TabletCliTest, TimeOutExitsOneAndKeepsTheAnswersGiven) {
    WriteSubject();
    const SubjectRecord start = CurrentSubjectRecord;
    // The limit has to outlast the two posts below and still end the process within the 60 seconds
    // that Wait allows.
    Launch({"--timeout", "0.1"});
    ASSERT_EQ(Answer(0, 0, Letter(0, 0)), 204);
    ASSERT_EQ(Answer(0, 1, Letter(0, 1)), 204);
    const ProcessRun run = Wait();
    EXPECT_EQ(run.Exit, 1);
    EXPECT_NE(run.Err.find("s.KSQ"), std::string::npos) << run.Err;
    EXPECT_TRUE(Same(LoadSubjectFile(subject), Expected(start, 1)));
}

TEST_F(TabletCliTest, FileChangedMeanwhileIsLeftAloneAndTheAnswersGoBesideIt) {
    WriteSubject();
    const SubjectRecord start = CurrentSubjectRecord;
    Launch();
    ASSERT_EQ(Answer(0, 0, Letter(0, 0)), 204);
    // The clinician saves the same subject from the program meanwhile.
    SubjectRecord changed = LoadSubjectFile(subject);
    // The loaded record already holds the first answer, so the comment is what tells the desk's
    // file from the session's record.
    WriteTextField(changed.Comments, "Saved at the desk");
    WriteSubjectFile(subject, changed);
    // Position 0, condition 0 is sent a second time with the same letter. It and the answers after
    // the conflict must still get 204, so the patient can go on to the end.
    for (int p = 0; p < ItemCount; ++p)
        for (int c = 0; c < 2; ++c) ASSERT_EQ(Answer(p, c, Letter(p, c)), 204);
    EXPECT_EQ(Post("finish", "{}"), 204);
    const ProcessRun run = Wait();
    // The tablet's finish succeeded, but the exit code reports that the answers did not go into
    // the subject file.
    EXPECT_EQ(run.Exit, 1);
    EXPECT_TRUE(Same(LoadSubjectFile(subject), changed)) << "not overwritten";
    const std::string beside = (Dir / "s-tablet.KSQ").string();
    EXPECT_NE(run.Err.find("s-tablet.KSQ"), std::string::npos) << run.Err;
    // Built from the record before the desk's change, so the file beside must not contain the
    // comment.
    EXPECT_TRUE(Same(LoadSubjectFile(beside), Expected(start, ItemCount)));
}

TEST_F(TabletCliTest, RefusedStartsExitOneWithAMessage) {
    // Holds its port until the test ends, so the case that listens on the same address cannot bind
    // to it.
    QTcpServer occupant;
    ASSERT_TRUE(occupant.listen(QHostAddress::LocalHost, 0));
    // Arrange spoils one thing for the case, Args is added to the command line, and Named is text
    // the error output must contain.
    struct Refused {
        const char* What;
        std::function<void()> Arrange;
        std::vector<std::string> Args;
        std::string Named;
    };
    const std::string occupied = "127.0.0.1:" + std::to_string(occupant.serverPort());
    const Refused cases[] = {
        {"no enabled condition",
         [&] {
             CurrentSubjectRecord.FirstEnabled = 0;
             CurrentSubjectRecord.SecondEnabled = 0;
         },
         {"--listen", "127.0.0.1:0"},
         "nothing to answer"},
        {"address in use", [] {}, {"--listen", occupied}, std::to_string(occupant.serverPort())},
        {"a key others may read",
         [&] {
             // A matching pair made for the occasion, which leaves the key's permissions as the
             // reason for refusal.
             const PemPair pem = MakeSelfSignedCertificate("127.0.0.1", "localhost");
             std::ofstream(Dir / "clinic.crt") << pem.Certificate;
             std::ofstream(Dir / "clinic.key") << pem.Key;
             fs::permissions(Dir / "clinic.key", fs::perms::owner_read | fs::perms::owner_write |
                                                     fs::perms::group_read | fs::perms::others_read);
             // Opening the file again replaces the whole ini, and the temporary stream closes at
             // the end of the statement, so the text is written before the command starts.
             std::ofstream(ini) << "[Tablet]\nHost=127.0.0.1\nCertificateFile="
                                << (Dir / "clinic.crt").string()
                                << "\nKeyFile=" << (Dir / "clinic.key").string() << "\n";
         },
         {"--listen", "127.0.0.1:0"},
         "clinic.key\" may be read by other users"},
        {"no certificate",
         [&] {
             std::ofstream(ini)
                 << "[Tablet]\nHost=127.0.0.1\nCertificateFile=missing.crt\nKeyFile=missing.key\n";
         },
         {"--listen", "127.0.0.1:0"},
         "missing.crt"},
    };
    for (const Refused& c : cases) {
        SCOPED_TRACE(c.What);
        // The order matters: the reset and the plain ini undo the previous case, Arrange then
        // spoils one thing, and the subject is written last because Arrange may change the record.
        ResetProcessState({2024, 5, 6});
        std::ofstream(ini) << "[Tablet]\nHost=127.0.0.1\n";
        c.Arrange();
        WriteSubject();
        const std::string before = FileContents(subject);
        std::vector<std::string> args = {"tablet", subject, "--ini", ini};
        args.insert(args.end(), c.Args.begin(), c.Args.end());
        const ProcessRun run = Cli(args);
        EXPECT_EQ(run.Exit, 1);
        EXPECT_NE(run.Err.find(c.Named), std::string::npos) << run.Err;
        EXPECT_EQ(run.Out, "") << "no address printed";
        EXPECT_EQ(FileContents(subject), before);
    }
    // A time-out that is not a number is a usage error with code 2, while an unusable listen
    // address is a refused start with code 1.
    EXPECT_EQ(Cli({"tablet", subject, "--timeout", "soon"}).Exit, 2);
    EXPECT_EQ(Cli({"tablet", subject, "--listen", "nowhere"}).Exit, 1);
}

}  // namespace
