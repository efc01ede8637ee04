// The real program started twice: a second copy is refused while the first runs, never after it died.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

class SingleInstanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(runtime_.isValid());
        ASSERT_TRUE(start_.isValid());
        QFile::setPermissions(runtime_.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    void TearDown() override {
        for (auto& p : running_) {
            p->kill();
            p->waitForFinished(10000);
        }
    }

    // A copy of the program with its own runtime folder (where the lock lives) and start folder.
    std::unique_ptr<QProcess> Launch() {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_RUNTIME_DIR", runtime_.path());
        env.insert("QT_QPA_PLATFORM", "offscreen");
        process->setProcessEnvironment(env);
        process->setWorkingDirectory(start_.path());
        process->start(KESTO_GUI_PATH, {});
        EXPECT_TRUE(process->waitForStarted(10000));
        return process;
    }

    QString LockPath() const { return runtime_.path() + "/KESTO2Mutex"; }

    // Starts the first copy and waits until it holds the lock.
    QProcess& LaunchFirst() {
        running_.push_back(Launch());
        QProcess& first = *running_.back();
        EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(LockPath()); }, 30000));
        EXPECT_EQ(first.state(), QProcess::Running);
        return first;
    }

    void ExpectRefused() {
        auto second = Launch();
        ASSERT_TRUE(second->waitForFinished(30000)) << "the second copy kept running";
        EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(second->exitCode(), 1);
        EXPECT_TRUE(second->readAllStandardError().contains("The program is already running."));
    }

    QTemporaryDir runtime_, start_;
    std::vector<std::unique_ptr<QProcess>> running_;
};

TEST_F(SingleInstanceTest, ASecondCopyIsRefusedWithExitCodeOne) {
    QProcess& first = LaunchFirst();
    ExpectRefused();
    EXPECT_EQ(first.state(), QProcess::Running);  // the first copy is not disturbed
}

TEST_F(SingleInstanceTest, ALockBackDatedByMinutesStillRefusesWhileItsCopyRuns) {
    LaunchFirst();
    QFile lock(LockPath());
    ASSERT_TRUE(lock.open(QIODevice::ReadWrite));
    const QDateTime old = QDateTime::currentDateTime().addSecs(-15 * 60);
    ASSERT_TRUE(lock.setFileTime(old, QFileDevice::FileModificationTime));
    lock.close();
    ExpectRefused();
}

TEST_F(SingleInstanceTest, AStartAfterAKilledCopySucceeds) {
    QProcess& first = LaunchFirst();
    first.kill();  // no chance to remove its lock
    ASSERT_TRUE(first.waitForFinished(10000));
    ASSERT_TRUE(QFile::exists(LockPath()));

    running_.push_back(Launch());
    QProcess& next = *running_.back();
    // The new copy takes the lock over: the file names its process.
    const QByteArray pid = QByteArray::number(next.processId());
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            QFile lock(LockPath());
            return lock.open(QIODevice::ReadOnly) && lock.readLine().trimmed() == pid;
        },
        30000));
    EXPECT_EQ(next.state(), QProcess::Running);
}

}  // namespace
