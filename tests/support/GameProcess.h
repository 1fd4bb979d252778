// Runs the real glimzo binary headlessly as a child process, for tests that must see what a
// real process leaves behind: a kill in the middle of a flow, or a whole scenario played from a
// script against a server on loopback. The binary comes from GLIMZO_BINARY (set by CTest).
#pragma once

#include <string>
#include <vector>

namespace gametest {

struct GameRun {
    bool exited = false;  // ended by itself, with `exitCode`
    int exitCode = -1;
    bool killed = false;  // ended by SIGKILL
};

// Plays `scriptText` on `dataDir` with `extraArgs`; stderr and stdout go to `logPath` when given.
// Waits for the child to end (scripts end by themselves: every command is bounded).
GameRun runGame(const std::string& dataDir, const std::string& scriptText,
                const std::vector<std::string>& extraArgs = {}, const std::string& logPath = "");

// The same, but the child gets SIGKILL once `killAfterMicroseconds` have passed, unless it ended
// before (then `killed` is false). For kill tests: any moment must leave a sound state, so the
// outcome checked never depends on when the kill lands.
GameRun runGameKilledAfter(long killAfterMicroseconds, const std::string& dataDir, const std::string& scriptText,
                           const std::vector<std::string>& extraArgs = {}, const std::string& logPath = "");

}  // namespace gametest
