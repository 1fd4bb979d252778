// The program's command line checked against the options it knows, through getopt_long: long
// options given as "--name value" or "--name=value", unknown ones and missing values refused with
// one line naming them. The game's main lists its options (the engine's, the platform's and its
// own) and hands the checked result to the host as LaunchOptions.
#pragma once

#include <string>
#include <vector>

#include "engine/LaunchOptions.h"

namespace engine {

struct OptionSpec {
    const char* name;  // without the leading dashes
    bool takesValue;
    const char* help;  // one or more lines of the usage text; empty: not listed separately
    char shortName = 0;
};

// The options the engine's host reads (folders, window, clock, headless scripts, log level).
const std::vector<OptionSpec>& hostOptionSpecs();

struct ParsedCommandLine {
    enum class Outcome { Run, Help, Version, Error };
    Outcome outcome = Outcome::Run;
    LaunchOptions options;  // Run: the options given, "--name value" pairs
    std::string error;      // Error: the line naming the wrong option
};

// Parses argv (argv[0] is the program) against `specs`; `program` names the program in messages.
// "--help"/"-h" and "--version" are recognised when they are among the specs. Arguments that are
// not options are refused too (the game takes none).
ParsedCommandLine parseCommandLine(int argc, char** argv, const std::vector<OptionSpec>& specs,
                                   const std::string& program);

// One line for an error message: "usage: PROGRAM [options] (PROGRAM --help lists them)".
std::string usageLine(const std::string& program);
// The usage text: "usage: PROGRAM [options]" and one entry per spec with help.
std::string usageText(const std::string& program, const std::vector<OptionSpec>& specs);

}  // namespace engine
