#include "support/GameTestKit.h"

#include <cstdlib>

#include "engine/FileUtils.h"
#include "engine/LaunchOptions.h"
#include "game/app/GameApplication.h"
#include "platform/Config.h"

namespace {
// The game's test programs stand in for the game's own: they take its program name, so the engine
// reads the resource folder from GLIMZO_RESOURCES (which CTest sets) as it does for the game.
const bool kNamedAsTheGame = (engine::FileUtils::setAppName("glimzo"), true);
}  // namespace

namespace gametest {

std::unique_ptr<engine::Application> freshGame() {
    GameApplication::resetSingletons();
    // The settings from the test's launch options and environment, as the game's main reads
    // them (the backend address above all: without one a test must reach no server).
    std::vector<std::string> args;
    for (const auto& [name, value] : engine::LaunchOptions::current().all()) {
        args.push_back("--" + name);
        if (!value.empty()) args.push_back(value);
    }
    platform::Config::setCurrent(platform::Config::fromArgs(args, [](const char* name) { return std::getenv(name); }));
    return std::make_unique<GameApplication>();
}

}  // namespace gametest
