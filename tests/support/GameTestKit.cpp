#include "support/GameTestKit.h"

#include "game/app/GameApplication.h"

namespace gametest {

std::unique_ptr<engine::Application> freshGame() {
    GameApplication::resetSingletons();
    return std::make_unique<GameApplication>();
}

}  // namespace gametest
