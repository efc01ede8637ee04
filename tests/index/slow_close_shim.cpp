// Preloaded into kesto-cli by the tests (LD_PRELOAD) to slow a reader down: closing a file whose path
// begins with $KESTO_SLOW_CLOSE_PATH waits $KESTO_SLOW_CLOSE_MS milliseconds first, so that a test can
// replace the file while a reader holds what it read and has not yet looked at the file again.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

void PauseIfSlowFile(int fd) {
    const char* slow = std::getenv("KESTO_SLOW_CLOSE_PATH");
    const char* ms = std::getenv("KESTO_SLOW_CLOSE_MS");
    if (slow == nullptr || ms == nullptr || fd < 0) return;
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[4096];
    const ssize_t n = readlink(link, target, sizeof target - 1);
    if (n <= 0) return;
    target[n] = '\0';
    // A file replaced by a rename meanwhile reads "PATH (deleted)".
    if (std::strncmp(target, slow, std::strlen(slow)) == 0)
        usleep(static_cast<useconds_t>(std::atoi(ms)) * 1000);
}

}  // namespace

extern "C" int close(int fd) {
    using Close = int (*)(int);
    static const auto next = reinterpret_cast<Close>(dlsym(RTLD_NEXT, "close"));
    PauseIfSlowFile(fd);
    return next(fd);
}

extern "C" int fclose(FILE* stream) {
    using Fclose = int (*)(FILE*);
    static const auto next = reinterpret_cast<Fclose>(dlsym(RTLD_NEXT, "fclose"));
    if (stream != nullptr) PauseIfSlowFile(fileno(stream));
    return next(stream);
}
