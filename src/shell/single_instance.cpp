// The single-instance guard over QLockFile: only a dead owner's lock is taken over, however old a live one
// is.
#include "shell/single_instance.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

QString SingleInstanceGuard::LockPath() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation)).filePath("KESTO2Mutex");
}

bool SingleInstanceGuard::Acquire() {
    lock_ = std::make_unique<QLockFile>(LockPath());
    // 0: never stale by age; QLockFile still removes a lock whose process is gone.
    lock_->setStaleLockTime(0);
    if (lock_->tryLock(0)) return true;
    // A copy killed between creating its lock file and writing its process into it leaves a lock that
    // names nobody; with no age limit it would refuse every later start. Writing takes microseconds, so
    // such a lock that has stood for seconds belongs to no running copy.
    qint64 pid = 0;
    QString host, application;
    if (lock_->error() != QLockFile::LockFailedError || lock_->getLockInfo(&pid, &host, &application))
        return false;
    const QDateTime written = QFileInfo(LockPath()).lastModified();
    if (!written.isValid() || written.msecsTo(QDateTime::currentDateTime()) < UnwrittenLockAgeMs)
        return false;
    return lock_->removeStaleLockFile() && lock_->tryLock(0);
}

QString AlreadyRunningMessage(const QString& fileArgument) {
    QString text = AlreadyRunningText;
    if (fileArgument.isEmpty()) return text;
    const QString file = QDir::toNativeSeparators(QFileInfo(fileArgument).absoluteFilePath());
    return text + "\n\n" + file +
           " was not opened. To open it, choose Load File in the File menu of the running program.";
}
