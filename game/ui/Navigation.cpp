/*
 * Routes screen changes through one process-wide implementation held in a function-local static.
 * Each step asks the installed object for a scene and hands it to a shared helper, which either
 * fades to it or logs and reports false. With nothing installed, or a factory that returns null,
 * the running screen stays.
 */
#include "game/ui/Navigation.h"

#include "engine/Director.h"
#include "engine/Log.h"

namespace {
const float kFadeSeconds = 0.5f;
const engine::Color3B kFadeColour(0, 255, 255);

std::unique_ptr<Navigation>& slot() {
    static std::unique_ptr<Navigation> navigation;
    return navigation;
}

bool replaceWith(engine::RefPtr<engine::Scene> scene, const char* what) {
    if (!scene) {
        engine::log("%s is not available yet; staying on this screen", what);
        return false;
    }
    Navigation::fadeTo(scene);
    return true;
}
}  // namespace

Navigation::~Navigation() = default;

// Null here makes goToLoadingScene log and return false until a subclass overrides it.
engine::RefPtr<engine::Scene> Navigation::makeLoadingScene() { return nullptr; }

engine::RefPtr<engine::Scene> Navigation::makeTheme() { return nullptr; }

// The previous implementation is destroyed here, so a pointer kept from installed() dies with it.
void Navigation::install(std::unique_ptr<Navigation> navigation) { slot() = std::move(navigation); }

Navigation* Navigation::installed() { return slot().get(); }

void Navigation::fadeTo(engine::RefPtr<engine::Scene> scene) {
    if (scene) engine::Director::getInstance().replaceScene(scene, kFadeSeconds, kFadeColour);
}

bool Navigation::goToMainMenu() {
    Navigation* n = installed();
    return replaceWith(n ? n->makeMainMenu() : nullptr, "the main menu");
}

bool Navigation::goToLevelSelection(int interstitialChance) {
    Navigation* n = installed();
    return replaceWith(n ? n->makeLevelSelection(interstitialChance) : nullptr, "the level selection");
}

bool Navigation::goToLoadingScene() {
    Navigation* n = installed();
    return replaceWith(n ? n->makeLoadingScene() : nullptr, "the loading scene");
}

bool Navigation::goToTheme() {
    Navigation* n = installed();
    return replaceWith(n ? n->makeTheme() : nullptr, "the theme scene");
}
