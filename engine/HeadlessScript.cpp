// Plays a headless script: one command per line, `#` at the start of a word begins a comment.
// The whole file is checked before anything runs, so a bad line stops the run before it starts.
#include <strings.h>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/FileUtils.h"
#include "engine/AppHost.h"
#include "engine/Director.h"

namespace engine {
namespace {

// Longest accepted wait: ten days of frames.
constexpr double kMaxWait = 10 * 24 * 3600.0;

struct Command {
    int line = 0;
    std::string name;
    std::vector<double> numbers;
    std::string argument;  // the rest of the line for key, text, shot and dump
};

std::string trim(const std::string& s) {
    size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos) return "";
    size_t b = s.find_last_not_of(" \t\r\n");
    return s.substr(a, b - a + 1);
}

std::string stripComment(const std::string& line) {
    for (size_t i = 0; i < line.size(); ++i)
        if (line[i] == '#' && (i == 0 || line[i - 1] == ' ' || line[i - 1] == '\t')) return line.substr(0, i);
    return line;
}

bool parseNumber(const std::string& token, double& out) {
    if (token.empty()) return false;
    char* end = nullptr;
    out = std::strtod(token.c_str(), &end);
    return end && *end == '\0' && std::isfinite(out);
}

// Empty on success, else what is wrong with the line.
std::string parseLine(const std::string& raw, Command& cmd) {
    std::string line = trim(stripComment(raw));
    if (line.empty()) return "";
    size_t space = line.find_first_of(" \t");
    cmd.name = line.substr(0, space);
    std::string rest = space == std::string::npos ? "" : trim(line.substr(space));
    const std::string& n = cmd.name;
    if (n == "tap" || n == "press" || n == "move" || n == "release" || n == "wait") {
        std::istringstream in(rest);
        std::string tok;
        while (in >> tok) {
            double v;
            if (!parseNumber(tok, v)) return "'" + tok + "' is not a number";
            cmd.numbers.push_back(v);
        }
        size_t want = n == "wait" ? 1 : 2;
        if (cmd.numbers.size() != want)
            return n + (want == 1 ? " needs one number (seconds)" : " needs two numbers (X Y)");
        if (n == "wait" && (cmd.numbers[0] < 0 || cmd.numbers[0] > kMaxWait))
            return "wait needs seconds from 0 to " + std::to_string(int(kMaxWait));
        return "";
    }
    if (n == "key" || n == "text" || n == "shot" || n == "windowshot" || n == "dump") {
        // Text keeps its inner spacing; the other arguments are trimmed names.
        cmd.argument = n == "text" ? trim(raw.substr(raw.find("text") + 4)) : rest;
        if (n == "text") {
            // `#` comments still end a text line, except where the # is part of a word.
            cmd.argument = trim(stripComment(cmd.argument));
        }
        if (cmd.argument.empty())
            return n + (n == "key" ? " needs a key name" : n == "text" ? " needs the text to type" : " needs a file name");
        // A misspelt key would otherwise press nothing and the run would still succeed.
        bool shifted = cmd.argument.size() > 6 && strncasecmp(cmd.argument.c_str(), "shift+", 6) == 0;
        if (n == "key" && AppHost::canonicalKeyName(shifted ? cmd.argument.substr(6) : cmd.argument).empty())
            return "no key is named '" + cmd.argument + "' (SDL key names: Return, Escape, Backspace, A, ...)";
        return "";
    }
    if (n == "background" || n == "foreground" || n == "quit" || n == "kill") {
        if (!rest.empty()) return n + " takes no arguments";
        return "";
    }
    return "unknown command '" + n + "'";
}

}  // namespace

std::string checkScriptLine(const std::string& line) {
    Command cmd;
    return parseLine(line, cmd);
}

int runScript(AppHost& host, const std::string& scriptPath) {
    std::ifstream in(scriptPath);
    if (!in) {
        std::fprintf(stderr, "%s: cannot read the script \"%s\"\n", FileUtils::appName().c_str(), scriptPath.c_str());
        return 2;
    }
    std::vector<Command> commands;
    std::string raw;
    int lineNo = 0;
    while (std::getline(in, raw)) {
        ++lineNo;
        Command cmd;
        cmd.line = lineNo;
        std::string error = parseLine(raw, cmd);
        if (!error.empty()) {
            std::fprintf(stderr, "%s: %s line %d: %s\n", FileUtils::appName().c_str(), scriptPath.c_str(), lineNo, error.c_str());
            return 2;
        }
        if (!cmd.name.empty()) commands.push_back(std::move(cmd));
    }

    using Phase = EventDispatcher::Phase;
    for (const Command& c : commands) {
        const std::string& n = c.name;
        if (n == "tap") {
            host.tap(Vec2(float(c.numbers[0]), float(c.numbers[1])));
        } else if (n == "press") {
            host.touch(Phase::Began, Vec2(float(c.numbers[0]), float(c.numbers[1])));
        } else if (n == "move") {
            host.touch(Phase::Moved, Vec2(float(c.numbers[0]), float(c.numbers[1])));
        } else if (n == "release") {
            host.touch(Phase::Ended, Vec2(float(c.numbers[0]), float(c.numbers[1])));
        } else if (n == "wait") {
            host.advance(c.numbers[0]);
        } else if (n == "key") {
            host.key(c.argument);
        } else if (n == "text") {
            host.text(c.argument);
        } else if (n == "background") {
            host.enterBackground();
        } else if (n == "foreground") {
            host.enterForeground();
        } else if (n == "shot") {
            if (!host.screenshot(c.argument)) {
                std::fprintf(stderr, "%s: %s line %d: cannot write the picture \"%s\"\n", FileUtils::appName().c_str(), scriptPath.c_str(),
                             c.line, c.argument.c_str());
                return 3;
            }
        } else if (n == "windowshot") {
            if (!host.windowScreenshot(c.argument)) {
                std::fprintf(stderr, "%s: %s line %d: cannot write the picture \"%s\"\n", FileUtils::appName().c_str(),
                             scriptPath.c_str(), c.line, c.argument.c_str());
                return 3;
            }
        } else if (n == "dump") {
            if (!host.writeDump(c.argument)) {
                std::fprintf(stderr, "%s: %s line %d: cannot write the dump \"%s\"\n", FileUtils::appName().c_str(), scriptPath.c_str(), c.line,
                             c.argument.c_str());
                return 3;
            }
        } else if (n == "quit") {
            return 0;
        } else if (n == "kill") {
            // As the system kills an app: no background step, no clean-up, nothing flushed.
            std::fflush(stderr);
            raise(SIGKILL);
        }
        if (Director::getInstance().isQuitRequested()) return 0;
    }
    return 0;
}

}  // namespace engine
