// The single-instance guard: a lock file named "KESTO2Mutex" in the user's runtime folder.
#pragma once

#include <QLockFile>
#include <QString>

#include <memory>

inline constexpr const char* AlreadyRunningText = "The program is already running.";
// How long a lock file that names no process must have stood before a start takes it over.
inline constexpr int UnwrittenLockAgeMs = 2000;

// What a refused second start shows. Given a file (the first argument, as a file manager passes it),
// it also names that file and says where to open it, so the user knows why it did not open.
QString AlreadyRunningMessage(const QString& fileArgument);

class SingleInstanceGuard {
  public:
    // The lock file's path: KESTO2Mutex in QStandardPaths' runtime location.
    static QString LockPath();
    // True when this process now holds the lock (held until the process ends).
    bool Acquire();

  private:
    std::unique_ptr<QLockFile> lock_;
};
