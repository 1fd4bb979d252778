/*
 * Plays a script in a child process and reports how that child ended. Both public functions go
 * through play(), where a negative time means wait without a limit and any other value starts a
 * polling loop that kills the child when the time is up. A GameRun with neither flag set also
 * covers a failed fork or wait.
 */
#include "support/GameProcess.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>

namespace gametest {

namespace {

GameRun play(long killAfterMicroseconds, const std::string& dataDir, const std::string& scriptText,
            const std::vector<std::string>& extraArgs, const std::string& logPath) {
    GameRun run;
    // The script lands beside the data folder, not in it. The folder must already exist for ".."
    // to resolve, and runs whose data folders share a parent share this file.
    const std::string script = dataDir + "/../script.txt";
    std::ofstream(script) << scriptText;
    const char* bin = std::getenv("GLIMZO_BINARY");
    std::vector<std::string> args = {bin ? bin : "./glimzo", "--headless", "--data-dir", dataDir, "--script", script};
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    std::vector<char*> argv;
    // These pointers lead into the strings of args, so args must not change from here until execv.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    pid_t child = fork();
    if (child < 0) return run;
    if (child == 0) {
        int out = open(logPath.empty() ? "/dev/null" : logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (out >= 0) {
            dup2(out, 1);
            dup2(out, 2);
        }
        execv(argv[0], argv.data());
        // Reached only when execv failed; the caller then sees an ordinary exit with code 127.
        _exit(127);
    }
    int status = 0;
    if (killAfterMicroseconds >= 0) {
        auto start = std::chrono::steady_clock::now();
        for (;;) {
            pid_t done = waitpid(child, &status, WNOHANG);
            // Checked before the clock, so a child already seen to have ended is not reported as
            // killed.
            if (done == child) break;
            if (done < 0) return run;
            long elapsed = static_cast<long>(
                std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count());
            if (elapsed >= killAfterMicroseconds) {
                kill(child, SIGKILL);
                // The child may end by itself just before the signal lands, so the result is taken
                // from this status and not assumed to be a kill.
                if (waitpid(child, &status, 0) != child) return run;
                break;
            }
            // Sleeps 1 ms at most and less near the deadline: with 300 microseconds left it sleeps
            // 300.
            usleep(static_cast<useconds_t>(std::min(1000L, killAfterMicroseconds - elapsed)));
        }
    } else if (waitpid(child, &status, 0) != child) {
        return run;
    }
    run.exited = WIFEXITED(status);
    run.exitCode = run.exited ? WEXITSTATUS(status) : -1;
    run.killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    return run;
}

}  // namespace

GameRun runGame(const std::string& dataDir, const std::string& scriptText, const std::vector<std::string>& extraArgs,
                const std::string& logPath) {
    return play(-1, dataDir, scriptText, extraArgs, logPath);
}

GameRun runGameKilledAfter(long killAfterMicroseconds, const std::string& dataDir, const std::string& scriptText,
                           const std::vector<std::string>& extraArgs, const std::string& logPath) {
    // A negative time would mean no limit in play(), so it becomes 0, a kill at the first check
    // that finds the child running.
    return play(killAfterMicroseconds < 0 ? 0 : killAfterMicroseconds, dataDir, scriptText, extraArgs, logPath);
}

}  // namespace gametest
