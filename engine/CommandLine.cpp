#include "engine/CommandLine.h"

#include <getopt.h>

#include <cstring>
#include <mutex>

namespace engine {

const std::vector<OptionSpec>& hostOptionSpecs() {
    static const std::vector<OptionSpec> specs = {
        {"data-dir", true, "--data-dir DIR          the player's folder (default $XDG_DATA_HOME/<app> or ~/.local/share/<app>)"},
        {"resources", true, "--resources DIR         the resource folder"},
        {"window", true, "--window WxH            window size in pixels (the game is laid out on 720x1280)"},
        {"fullscreen", false, "--fullscreen            start in desktop fullscreen (F11 or Alt+Enter toggles it)"},
        {"clock", true, "--clock EPOCH_SECONDS   wall clock at start"},
        {"tz", true, "--tz ZONE               local time zone, e.g. Europe/Paris"},
        {"seed", true, "--seed N                seed of the shared random engine"},
        {"verbose", false, "--verbose               also log debug lines", 'v'},
        {"headless", false, "--headless --script FILE\n"
                            "                          play a script with no window and no sound (needs --data-dir)"},
        {"script", true, ""},
    };
    return specs;
}

ParsedCommandLine parseCommandLine(int argc, char** argv, const std::vector<OptionSpec>& specs,
                                   const std::string& program) {
    ParsedCommandLine result;
    std::vector<option> table;
    std::string shortOpts = ":";  // a leading ':' tells a missing value apart from an unknown option
    for (size_t i = 0; i < specs.size(); ++i) {
        table.push_back({specs[i].name, specs[i].takesValue ? required_argument : no_argument, nullptr,
                         int(256 + i)});
        if (specs[i].shortName) {
            shortOpts += specs[i].shortName;
            if (specs[i].takesValue) shortOpts += ':';
        }
    }
    table.push_back({nullptr, 0, nullptr, 0});
    auto fail = [&](const std::string& message) {
        result.outcome = ParsedCommandLine::Outcome::Error;
        result.error = program + ": " + message;
        return result;
    };
    auto specOfShort = [&](int c) -> const OptionSpec* {
        for (const OptionSpec& s : specs)
            if (s.shortName && s.shortName == c) return &s;
        return nullptr;
    };

    // getopt_long keeps its state in globals; one parse at a time, from the start.
    static std::mutex parseMutex;
    std::lock_guard<std::mutex> lock(parseMutex);
    std::vector<char*> args(argv, argv + argc);
    args.push_back(nullptr);
    optind = 0;  // 0 re-initialises glibc's getopt
    opterr = 0;
    bool help = false, version = false;
    for (;;) {
        int index = -1;
        int c = getopt_long(argc, args.data(), shortOpts.c_str(), table.data(), &index);
        if (c == -1) break;
        const OptionSpec* spec = nullptr;
        if (c >= 256 && size_t(c - 256) < specs.size()) spec = &specs[size_t(c - 256)];
        else if (c != '?' && c != ':') spec = specOfShort(c);
        if (c == ':') {
            std::string given = args[size_t(optind - 1)];
            if (optopt && given.rfind("--", 0) != 0) given = std::string("-") + char(optopt);
            return fail("option '" + given + "' needs a value");
        }
        if (c == '?' || !spec) {
            std::string given = (optind > 0 && optind <= argc && args[size_t(optind - 1)]) ? args[size_t(optind - 1)] : "";
            if (optopt && given.rfind("--", 0) != 0) given = std::string("-") + char(optopt);
            return fail("unknown option '" + given + "'");
        }
        if (std::strcmp(spec->name, "help") == 0) help = true;
        else if (std::strcmp(spec->name, "version") == 0) version = true;
        result.options.set(spec->name, spec->takesValue && optarg ? optarg : "");
    }
    if (optind < argc) return fail("unexpected argument '" + std::string(args[size_t(optind)]) + "'");
    if (help) result.outcome = ParsedCommandLine::Outcome::Help;
    else if (version) result.outcome = ParsedCommandLine::Outcome::Version;
    return result;
}

namespace {
// Help texts say "<app>" where the program's name goes.
std::string withProgram(std::string text, const std::string& program) {
    for (size_t at = text.find("<app>"); at != std::string::npos; at = text.find("<app>", at + program.size()))
        text.replace(at, 5, program);
    return text;
}
}  // namespace

std::string usageLine(const std::string& program) {
    return "usage: " + program + " [options] (" + program + " --help lists them)";
}

std::string usageText(const std::string& program, const std::vector<OptionSpec>& specs) {
    std::string text = "usage: " + program + " [options]\n";
    for (const OptionSpec& s : specs)
        if (s.help && s.help[0]) text += "  " + withProgram(s.help, program) + "\n";
    return text;
}

}  // namespace engine
