// peak_rss: runs a program and writes its peak resident memory (KiB) into a file.
//
// Usage: peak_rss OUT_FILE -- PROGRAM [ARG...]
// Exits with the program's exit code. A small process of its own forks the program: the peak that the
// kernel reports for a child includes the memory of the process it was forked from, so a child forked
// straight from a large script would report the script's size.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    if (argc < 4 || std::strcmp(argv[2], "--") != 0) {
        std::fprintf(stderr, "usage: peak_rss OUT_FILE -- PROGRAM [ARG...]\n");
        return 2;
    }
    const pid_t child = fork();
    if (child == 0) {
        execvp(argv[3], argv + 3);
        std::perror("peak_rss: exec");
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (child < 0 || wait4(child, &status, 0, &usage) != child) {
        std::perror("peak_rss");
        return 2;
    }
    if (FILE* out = std::fopen(argv[1], "w")) {
        std::fprintf(out, "%ld\n", usage.ru_maxrss);
        std::fclose(out);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
