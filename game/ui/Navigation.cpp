#include "game/play/PlayHooks.h"

#include "engine/Director.h"
#include "engine/Log.h"
#include "game/dialogs/Dialog.h"

namespace {
const float kFadeSeconds = 0.5f;
const engine::Color3B kFadeColour(0, 255, 255);

bool replaceWith(engine::RefPtr<engine::Scene> scene, const char* what) {
    if (!scene) {
        engine::log("%s is not available yet; staying on this screen", what);
        return false;
    }
    PlayHooks::fadeTo(scene);
    return true;
}
}  // namespace

void PlayHooks::fadeTo(engine::RefPtr<engine::Scene> scene) {
    if (scene) engine::Director::getInstance().replaceScene(scene, kFadeSeconds, kFadeColour);
}

std::function<engine::RefPtr<engine::Scene>()> PlayHooks::makeMainMenu;
std::function<engine::RefPtr<engine::Scene>(int)> PlayHooks::makeLevelSelection;
std::function<engine::RefPtr<Dialog>(const std::string&)> PlayHooks::makeSettingsDialog;

bool PlayHooks::goToMainMenu() {
    return replaceWith(makeMainMenu ? makeMainMenu() : nullptr, "the main menu");
}

bool PlayHooks::goToLevelSelection(int interstitialChance) {
    return replaceWith(makeLevelSelection ? makeLevelSelection(interstitialChance) : nullptr, "the level selection");
}
