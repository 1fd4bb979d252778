// Start-up benchmark: how long the game takes, as a process, from its start to its first frame
// saved as a PNG (a headless run of the script "shot; quit") and to its exit, beside plain SDL
// measured the same way in the same run: a process that starts SDL, makes the software
// renderer on a 720 x 1280 surface, draws the menu's background, presents, saves the PNG and
// quits. The moment the PNG is closed after writing is seen through inotify, the exit through
// waitpid. Rounds alternate the two; the median is printed with the range.
//
//   startup_bench [rounds]           (default 15; GLIMZO_BINARY=path times another build)
//
// The plain SDL process is bench/plain/startup_plain.cpp, linked with SDL alone.
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/BenchKit.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Timing {
    double firstFrameMs = 0;
    double wholeRunMs = 0;
    double cpuMs = 0;  // user and system time of the whole run, all threads
};

// Starts `argv`, and times the closing of `dir`/`shotName` after writing and the exit.
Timing timeProcess(const std::vector<std::string>& args, const std::string& dir, const std::string& shotName) {
    std::filesystem::remove(dir + shotName);
    int watch = inotify_init1(IN_CLOEXEC);
    inotify_add_watch(watch, dir.c_str(), IN_CLOSE_WRITE);
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    auto start = Clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        int devnull = open("/dev/null", O_WRONLY);
        dup2(devnull, 1);
        dup2(devnull, 2);
        execv(argv[0], argv.data());
        _exit(127);
    }
    Timing t;
    bool seen = false;
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        pollfd p{watch, POLLIN, 0};
        if (!seen && poll(&p, 1, 20) > 0) {
            ssize_t n = read(watch, buffer, sizeof buffer);
            for (ssize_t i = 0; i < n;) {
                auto* e = reinterpret_cast<inotify_event*>(buffer + i);
                if (e->len && shotName == e->name) {
                    seen = true;
                    t.firstFrameMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
                }
                i += ssize_t(sizeof(inotify_event) + e->len);
            }
        }
        int status = 0;
        rusage usage{};
        if (wait4(pid, &status, seen ? 0 : WNOHANG, &usage) == pid) {
            t.wholeRunMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            t.cpuMs = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
                      (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
            if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
                std::fprintf(stderr, "startup_bench: %s failed\n", args[0].c_str());
                std::exit(1);
            }
            break;
        }
    }
    close(watch);
    if (!seen) {
        std::fprintf(stderr, "startup_bench: %s wrote no %s\n", args[0].c_str(), shotName.c_str());
        std::exit(1);
    }
    return t;
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = argc > 1 ? std::atoi(argv[1]) : 15;
    if (rounds <= 0) rounds = 15;
    char pattern[] = "/tmp/glimzo-startup-bench-XXXXXX";
    std::string dir = std::string(mkdtemp(pattern)) + "/";
    std::string script = dir + "script.txt";
    std::ofstream(script) << "shot " << dir << "game.png\nquit\n";
    // GLIMZO_BINARY names another build of the game (to compare two builds with one benchmark).
    const char* binary = std::getenv("GLIMZO_BINARY");
    std::string game = binary ? binary : GLIMZO_BINARY_DIR "/glimzo";
    std::vector<std::string> gameArgs = {game, "--headless", "--data-dir", dir + "data", "--script", script,
                                         "--resources", benchkit::resources()};
    std::vector<std::string> plainArgs = {GLIMZO_BINARY_DIR "/bench/startup_plain", dir + "plain.png",
                                          benchkit::resources() + "/res/background.png"};
    // Wall times suffer from load elsewhere on the machine; the CPU time of the run much less.
    // One run of each first: the data folder exists from then on (a returning player), and the
    // libraries are in the page cache.
    timeProcess(gameArgs, dir, "game.png");
    timeProcess(plainArgs, dir, "plain.png");
    benchkit::Series gameFirst, gameWhole, gameCpu, plainFirst, plainWhole, plainCpu;
    for (int r = 0; r < rounds; ++r) {
        Timing p = timeProcess(plainArgs, dir, "plain.png");
        Timing g = timeProcess(gameArgs, dir, "game.png");
        plainFirst.add(p.firstFrameMs);
        plainWhole.add(p.wholeRunMs);
        gameFirst.add(g.firstFrameMs);
        gameWhole.add(g.wholeRunMs);
        plainCpu.add(p.cpuMs);
        gameCpu.add(g.cpuMs);
    }
    std::filesystem::remove_all(dir);
    auto row = [](const char* what, const benchkit::Series& game, const benchkit::Series& plain) {
        double ratio = plain.median() > 0 ? game.median() / plain.median() : 0;
        std::printf("%-12s  game %6.1f ms (%.1f-%.1f)  plain SDL %5.1f ms (%.1f-%.1f)  ratio %.2f (goal <= 2) %s\n",
                    what, game.median(), game.lo(), game.hi(), plain.median(), plain.lo(), plain.hi(), ratio,
                    ratio <= 2 ? "ok" : "MISSED");
    };
    std::printf("process start to the first frame's PNG and to exit, median of %d rounds (range):\n", rounds);
    row("first frame", gameFirst, plainFirst);
    row("whole run", gameWhole, plainWhole);
    row("CPU of it", gameCpu, plainCpu);
    return 0;
}
