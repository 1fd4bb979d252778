// What every game test boots: the application made after the game's process-wide objects were
// put back as a fresh process has them, so no test sees what an earlier one left behind.
#pragma once

#include <memory>

#include "engine/Application.h"

namespace gametest {

// The application factory for engine::Harness in game tests.
std::unique_ptr<engine::Application> freshGame();

}  // namespace gametest
