// Entry point of the desktop game: the desktop platform layer stands in for the phone's SDKs and
// host activity, then the engine's host runs GameApplication (windowed, or headless with --script).
#include <memory>

#include "engine/AppHost.h"
#include "game/app/GameApplication.h"
#include "platform/DesktopPlatform.h"

int main(int argc, char** argv) {
    return engine::runApplication(argc, argv, [] {
        // The launch options are in place by now; the desktop layer reads its settings from them.
        platform::installDesktopPlatform();
        return std::unique_ptr<engine::Application>(std::make_unique<GameApplication>());
    });
}
