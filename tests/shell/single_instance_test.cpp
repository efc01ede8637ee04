// The real program started twice: a second copy is refused while the first runs, never after it died;
// a file given to the refused copy is named in its message.
#include "shell/single_instance.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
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
    std::unique_ptr<QProcess> Launch(const QStringList& arguments = {}) {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_RUNTIME_DIR", runtime_.path());
        env.insert("QT_QPA_PLATFORM", "offscreen");
        process->setProcessEnvironment(env);
        process->setWorkingDirectory(start_.path());
        process->start(KESTO_GUI_PATH, arguments);
        EXPECT_TRUE(process->waitForStarted(10000));
        return process;
    }

    QString LockPath() const { return runtime_.path() + "/KESTO2Mutex"; }

    // True once the lock file names the process: written whole, not only created.
    bool LockNames(const QProcess& process) const {
        QFile lock(LockPath());
        return lock.open(QIODevice::ReadOnly) &&
               lock.readLine().trimmed() == QByteArray::number(process.processId());
    }

    // Starts the first copy and waits until it holds the lock. A lock that exists but is not yet
    // written is one a copy killed then would leave empty, which refuses a start for a while.
    QProcess& LaunchFirst() {
        running_.push_back(Launch());
        QProcess& first = *running_.back();
        EXPECT_TRUE(QTest::qWaitFor([&] { return LockNames(first); }, 30000));
        EXPECT_EQ(first.state(), QProcess::Running);
        return first;
    }

    // A second copy ends with exit code 1 and the refusal; returns what it wrote to stderr.
    QString ExpectRefused(const QStringList& arguments = {}) {
        auto second = Launch(arguments);
        EXPECT_TRUE(second->waitForFinished(30000)) << "the second copy kept running";
        EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(second->exitCode(), 1);
        QString error = QString::fromLocal8Bit(second->readAllStandardError());
        EXPECT_TRUE(error.startsWith("The program is already running.")) << error.toStdString();
        return error;
    }

    QTemporaryDir runtime_, start_;
    std::vector<std::unique_ptr<QProcess>> running_;
};

TEST_F(SingleInstanceTest, ASecondCopyIsRefusedWithExitCodeOne) {
    QProcess& first = LaunchFirst();
    ExpectRefused();
    EXPECT_EQ(first.state(), QProcess::Running);  // the first copy is not disturbed
}

TEST_F(SingleInstanceTest, ASecondCopyGivenAFileNamesItAndSaysWhereToOpenIt) {
    LaunchFirst();
    QFile subject(start_.filePath("Lindgren.KSQ"));
    ASSERT_TRUE(subject.open(QIODevice::WriteOnly));
    subject.close();
    const QString absolute = QDir::toNativeSeparators(subject.fileName());
    // As a file manager passes it (absolute) and as typed in the start folder (relative).
    for (const QString& argument : {absolute, QString("Lindgren.KSQ")}) {
        SCOPED_TRACE(argument.toStdString());
        const QString error = ExpectRefused({argument});
        EXPECT_TRUE(error.contains(absolute + " was not opened.")) << error.toStdString();
        EXPECT_TRUE(error.contains("choose Load File in the File menu of the running program"))
            << error.toStdString();
    }
    // Without a file the refusal is the plain one.
    EXPECT_EQ(ExpectRefused().trimmed(), AlreadyRunningText);
}

TEST_F(SingleInstanceTest, ALockBackDatedByMinutesStillRefusesWhileItsCopyRuns) {
    LaunchFirst();
    QFile lock(LockPath());
    ASSERT_TRUE(lock.open(QIODevice::ReadWrite));
    const QDateTime old = QDateTime::currentDateTime().addSecs(qint64{-15} * 60);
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
    EXPECT_TRUE(QTest::qWaitFor([&] { return LockNames(next); }, 30000));
    EXPECT_EQ(next.state(), QProcess::Running);
}

// A copy killed between creating its lock file and writing into it leaves an empty lock: once it has
// stood for a while it blocks no later start, while a just-created one is still respected.
TEST_F(SingleInstanceTest, AnEmptyLockLeftByAKilledCopyIsTakenOverOnceItIsOld) {
    {
        // Dated a little ahead, so that it is still young when the second copy looks at it however
        // slowly a busy machine starts that copy.
        QFile lock(LockPath());
        ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
        ASSERT_TRUE(
            lock.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime));
        lock.close();
    }
    ExpectRefused();  // written just now: possibly a copy still writing it

    QFile lock(LockPath());
    ASSERT_TRUE(lock.open(QIODevice::ReadWrite));
    ASSERT_TRUE(
        lock.setFileTime(QDateTime::currentDateTime().addSecs(-60), QFileDevice::FileModificationTime));
    lock.close();
    running_.push_back(Launch());
    QProcess& next = *running_.back();
    EXPECT_TRUE(QTest::qWaitFor([&] { return LockNames(next); }, 30000));
    EXPECT_EQ(next.state(), QProcess::Running);
}

}  // namespace
