// The single-instance guard: a lock file named "KESTO2Mutex" in the user's runtime folder.
#pragma once

#include <QLockFile>
#include <QString>

#include <memory>

inline constexpr const char* AlreadyRunningText = "The program is already running.";

class SingleInstanceGuard {
public:
    // The lock file's path: KESTO2Mutex in QStandardPaths' runtime location.
    static QString LockPath();
    // True when this process now holds the lock (held until the process ends).
    bool Acquire();

private:
    std::unique_ptr<QLockFile> lock_;
};
