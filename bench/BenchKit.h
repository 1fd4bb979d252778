// Pieces the benchmarks share: where the resources are, a measurement run in a child process
// (so that each starts from a clean process and its peak memory is its own), and a series of
// rounds summed up as median and range.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace benchkit {

inline std::string resources() {
    const char* res = std::getenv("GLIMZO_RESOURCES");
    return res ? res : GLIMZO_SOURCE_DIR "/Resources";
}

// Runs `what` in a forked child and reads the plain struct it returns back through a pipe.
template <class Figures, class Fn>
Figures inChild(Fn what) {
    int fd[2];
    if (pipe(fd) != 0) std::exit(1);
    std::fflush(stdout);
    pid_t pid = fork();
    if (pid == 0) {
        close(fd[0]);
        Figures f = what();
        if (write(fd[1], &f, sizeof f) != sizeof f) _exit(1);
        _exit(0);
    }
    close(fd[1]);
    Figures f{};
    if (read(fd[0], &f, sizeof f) != sizeof f) {
        std::fprintf(stderr, "bench: a measurement failed\n");
        std::exit(1);
    }
    close(fd[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return f;
}

struct Series {
    std::vector<double> values;
    void add(double v) { values.push_back(v); }
    double median() const {
        std::vector<double> v = values;
        std::sort(v.begin(), v.end());
        return v.empty() ? 0 : v[v.size() / 2];
    }
    double lo() const { return values.empty() ? 0 : *std::min_element(values.begin(), values.end()); }
    double hi() const { return values.empty() ? 0 : *std::max_element(values.begin(), values.end()); }
};

}  // namespace benchkit
