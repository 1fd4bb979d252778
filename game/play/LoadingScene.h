// The screen between opening a quiz pack and playing it: counts the pack's saved pictures every
// half second and moves on to the theme screen once as many are in as the pack has questions.
// A pack that does not get there in 20 s (or has no question at all) is given up with a message
// and the menu comes back; Escape and the back button leave at any time. The push listener opens it.
#pragma once

#include "engine/EventDispatcher.h"
#include "engine/Label.h"
#include "engine/Scene.h"

class LoadingScene : public engine::Scene {
public:
    // The loading screen of the pack just opened.
    static engine::RefPtr<LoadingScene> create();

    // The half-second tick: the percentage, and the move on (or the give-up) when it is time.
    void update(float dt) override;
    // Back to the main menu, leaving the pack.
    void leave();
    // Off the stage: a pack left before it was played is emptied.
    void onEnter() override;
    void onExit() override;

    engine::Label* progressLabel = nullptr;
    // Questions of the notification's own pack at the moment the screen was built.
    int expectedCount = 0;

    static constexpr float kTickSeconds = 0.5f;
    // How long the pack may take to reach 100 %.
    static constexpr float kGiveUpSeconds = 20;
    // How long the give-up message stands before the menu comes back.
    static constexpr float kMessageSeconds = 3;

private:
    LoadingScene() = default;
    bool init();
    // Puts the share of pictures saved on the label and returns it.
    int showProgress();
    void giveUp();

    engine::Label* message_ = nullptr;
    engine::RefPtr<engine::KeyboardListener> keyboard_;
    int ticks_ = 0;
    int run_ = 0;
    bool finished_ = false;  // moved on, gave up or left: the tick does nothing more
    bool movingOn_ = false;  // the pack goes on to the theme screen
    bool left_ = false;
};
