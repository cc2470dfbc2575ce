// timed-run: runs one command with its standard output discarded and prints its wall time
// in seconds and its peak resident set in bytes. A runner this small keeps its own memory
// out of the child's peak, which on Linux also counts the process image before exec.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

extern char** environ;

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("usage: timed-run COMMAND [ARGUMENT...]\n", stderr);
        return 2;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);

    const auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    if (posix_spawnp(&child, argv[1], &actions, nullptr, argv + 1, environ) != 0) {
        std::perror(argv[1]);
        return 2;
    }
    int status = 0;
    struct rusage usage {};
    if (wait4(child, &status, 0, &usage) != child) {
        std::perror("wait4");
        return 2;
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    posix_spawn_file_actions_destroy(&actions);

#ifdef __APPLE__
    const long long peakBytes = usage.ru_maxrss;
#else
    const long long peakBytes = usage.ru_maxrss * 1024LL;
#endif
    std::printf("%.9f %lld\n", elapsed.count(), peakBytes);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "timed-run: %s failed with status %d\n", argv[1], status);
        return 1;
    }
    return 0;
}
