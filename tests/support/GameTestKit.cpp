#include "support/GameTestKit.h"

#include "engine/FileUtils.h"
#include "game/app/GameApplication.h"

namespace {
// The game's test programs stand in for the game's own: they take its program name, so the engine
// reads the resource folder from GLIMZO_RESOURCES (which CTest sets) as it does for the game.
const bool kNamedAsTheGame = (engine::FileUtils::setAppName("glimzo"), true);
}  // namespace

namespace gametest {

std::unique_ptr<engine::Application> freshGame() {
    GameApplication::resetSingletons();
    return std::make_unique<GameApplication>();
}

}  // namespace gametest
