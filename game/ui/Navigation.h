// The one way between screens. Screens and dialogs below the application (puzzle screen, result
// overlay, settings, the backend's dialogs and listeners) reach the main menu, the level selection,
// the settings dialog and the quiz-pack screens through here, never by including those scenes.
// GameApplication installs the game's implementation once at launch; tests may install a stand-in.
#pragma once

#include <memory>
#include <string>

#include "engine/Scene.h"

// Defined in game/dialogs; named here only as what makeSettingsDialog hands back.
class Dialog;

class Navigation {
public:
    virtual ~Navigation();

    // A new main menu scene.
    virtual engine::RefPtr<engine::Scene> makeMainMenu() = 0;
    // A new chapter and level selection scene; it runs its interstitial with `interstitialChance`.
    virtual engine::RefPtr<engine::Scene> makeLevelSelection(int interstitialChance) = 0;
    // A new settings dialog with the panel picture `framePath`, not yet shown or added.
    virtual engine::RefPtr<Dialog> makeSettingsDialog(const std::string& framePath) = 0;
    // The quiz-pack screens: the loading scene that waits for a pack's pictures, and the theme
    // scene that plays it. Null until those screens exist.
    virtual engine::RefPtr<engine::Scene> makeLoadingScene();
    virtual engine::RefPtr<engine::Scene> makeTheme();

    // Sets the navigation every screen uses (null: none, every step below logs and stays).
    static void install(std::unique_ptr<Navigation> navigation);
    // The installed navigation, or null.
    static Navigation* installed();

    // Replaces the running scene by `scene` through the game's fade (half a second through cyan);
    // nothing happens for a null scene.
    static void fadeTo(engine::RefPtr<engine::Scene> scene);
    // Fades to a new main menu; false (and one log line) when there is none to go to.
    static bool goToMainMenu();
    // Fades to a new level selection that runs its interstitial with `interstitialChance`.
    static bool goToLevelSelection(int interstitialChance);
    // Fades to a new loading scene of a quiz pack.
    static bool goToLoadingScene();
    // Fades to a new theme scene of the loaded quiz pack.
    static bool goToTheme();
};
