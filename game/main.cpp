// Entry point of the desktop game: the desktop platform layer stands in for the phone's SDKs and
// host activity, then the engine's host runs GameApplication (windowed, or headless with --script).
#include <cstdio>
#include <cstring>
#include <memory>

#include "engine/AppHost.h"
#include "game/app/GameApplication.h"
#include "platform/DesktopPlatform.h"

namespace {
const char* const kUsage =
    "usage: glimzo [options]\n"
    "  --data-dir DIR          the player's folder (default $XDG_DATA_HOME/glimzo or ~/.local/share/glimzo)\n"
    "  --resources DIR         the game's resource folder (default GLIMZO_RESOURCES, else Resources/\n"
    "                          beside the program, else ../share/glimzo/ from it; see glimzo(6))\n"
    "  --window WxH            window size in pixels (the game is laid out on 720x1280)\n"
    "  --clock EPOCH_SECONDS   wall clock at start\n"
    "  --tz ZONE               local time zone, e.g. Europe/Paris\n"
    "  --seed N                seed of the shared random engine\n"
    "  --backend URL           backend base address\n"
    "  --no-ads                the simulated ad network never has an ad\n"
    "  --fb-name NAME, --fb-email EMAIL\n"
    "                          the profile the desktop Facebook login answers with\n"
    "  --notification FILE     a push notification (JSON) delivered as opened at start\n"
    "  --link-opener PROGRAM   program that opens web links (default xdg-open)\n"
    "  --headless --script FILE\n"
    "                          play a script with no window and no sound (needs --data-dir)\n"
    "  --help                  this text\n";
}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
    }
    return engine::runApplication(argc, argv, [] {
        // The launch options are in place by now; the desktop layer reads its settings from them.
        platform::installDesktopPlatform();
        return std::unique_ptr<engine::Application>(std::make_unique<GameApplication>());
    });
}
