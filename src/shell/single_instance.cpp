// The single-instance guard over QLockFile: only a dead owner's lock is taken over, however old a live one
// is.
#include "shell/single_instance.h"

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
    return lock_->tryLock(0);
}

QString AlreadyRunningMessage(const QString& fileArgument) {
    QString text = AlreadyRunningText;
    if (fileArgument.isEmpty()) return text;
    const QString file = QDir::toNativeSeparators(QFileInfo(fileArgument).absoluteFilePath());
    return text + "\n\n" + file +
           " was not opened. To open it, choose Load File in the File menu of the running program.";
}
