// Where the puzzle screens lead to screens other units build: the main menu (back, Escape, the
// quiz pack's FINISH), the level selection (level badge) and the settings dialog. Those units set
// the hooks at start-up; while a hook is empty the button keeps the player on the puzzle screen
// and logs one line, so nothing is lost or broken.
#pragma once

#include <functional>
#include <string>

#include "engine/Scene.h"

class Dialog;

struct PlayHooks {
    // A new main menu scene.
    static std::function<engine::RefPtr<engine::Scene>()> makeMainMenu;
    // A new chapter and level selection scene; it runs its interstitial with `interstitialChance`.
    static std::function<engine::RefPtr<engine::Scene>(int interstitialChance)> makeLevelSelection;
    // A new settings dialog with the panel picture `framePath`, not yet shown.
    static std::function<engine::RefPtr<Dialog>(const std::string& framePath)> makeSettingsDialog;

    // Replaces the running scene by `scene` through the game's fade (half a second through cyan);
    // nothing happens for a null scene.
    static void fadeTo(engine::RefPtr<engine::Scene> scene);
    // Replaces the running scene by the main menu through the game's fade; false when no menu exists.
    static bool goToMainMenu();
    // The same for the level selection.
    static bool goToLevelSelection(int interstitialChance);
};
