// Entry point of the desktop game: checks the command line, names the program "glimzo" (its
// data folder, resource folder and GLIMZO_RESOURCES, whatever the executable is called), lets the
// desktop platform layer stand in for the phone's SDKs and host activity, then the engine's host
// runs GameApplication (windowed, or headless with --script).
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine/AppHost.h"
#include "engine/CommandLine.h"
#include "engine/FileUtils.h"
#include "game/app/GameApplication.h"
#include "platform/Config.h"
#include "platform/DesktopPlatform.h"

#ifndef GLIMZO_VERSION
#define GLIMZO_VERSION "0"
#endif

namespace {
const char kProgram[] = "glimzo";

std::vector<engine::OptionSpec> allOptions() {
    std::vector<engine::OptionSpec> specs = engine::hostOptionSpecs();
    for (const auto& s : platform::Config::optionSpecs()) specs.push_back(s);
    specs.push_back({"help", false, "--help, -h              this text, then exit", 'h'});
    specs.push_back({"version", false, "--version               the version, then exit"});
    return specs;
}
}  // namespace

int main(int argc, char** argv) {
    engine::FileUtils::setAppName(kProgram);
    std::vector<engine::OptionSpec> specs = allOptions();
    engine::ParsedCommandLine parsed = engine::parseCommandLine(argc, argv, specs, kProgram);
    std::string usage = engine::usageText(kProgram, specs) +
                        "The resource folder is --resources, else GLIMZO_RESOURCES, else Resources/ beside\n"
                        "the program, else the installed one; see glimzo(6) for the rest.\n";
    switch (parsed.outcome) {
        case engine::ParsedCommandLine::Outcome::Error:
            std::fprintf(stderr, "%s\n%s\n", parsed.error.c_str(), engine::usageLine(kProgram).c_str());
            return 2;
        case engine::ParsedCommandLine::Outcome::Help: std::fputs(usage.c_str(), stdout); return 0;
        case engine::ParsedCommandLine::Outcome::Version: std::printf("%s %s\n", kProgram, GLIMZO_VERSION); return 0;
        case engine::ParsedCommandLine::Outcome::Run: break;
    }
    return engine::runApplication(parsed.options, [] {
        // The launch options are in place by now; the desktop layer reads its settings from them.
        platform::installDesktopPlatform();
        return std::unique_ptr<engine::Application>(std::make_unique<GameApplication>());
    });
}
