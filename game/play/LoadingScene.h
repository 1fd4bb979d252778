// The screen between opening a quiz pack and playing it: shows the share of the pack's pictures
// saved, as the run tells it of each, and moves on to the theme screen once as many are in as the
// pack has questions and the screen has stood for half a second (so it never only flashes). A pack that does not get there in 20 s (or has no question at all) is given
// up with a message and the menu comes back; Escape and the back button leave at any time. The
// push listener opens it.
#pragma once

#include "engine/EventDispatcher.h"
#include "engine/Label.h"
#include "engine/Scene.h"
#include "game/state/QuizPackRun.h"

class LoadingScene : public engine::Scene, public QuizPackRun::Watcher {
public:
    // The loading screen of the pack just opened.
    static engine::RefPtr<LoadingScene> create();

    // A picture of the pack was saved: the percentage, and the move on when it is time.
    void pictureSaved(int saved) override;
    // Back to the main menu, leaving the pack.
    void leave();
    // On the stage: the screen watches the run (what came in before shows at once). Off the
    // stage: a pack left before it was played is emptied.
    void onEnter() override;
    void onExit() override;
    ~LoadingScene() override;

    engine::Label* progressLabel = nullptr;
    // Questions of the notification's own pack at the moment the screen was built.
    int expectedCount = 0;

    // The shortest time the screen stands, and how long a pack with no question to play shows
    // before its message.
    static constexpr float kShortestSeconds = 0.5f;
    // How long the pack may take to reach 100 %.
    static constexpr float kGiveUpSeconds = 20;
    // How long the give-up message stands before the menu comes back.
    static constexpr float kMessageSeconds = 3;

private:
    LoadingScene() = default;
    bool init();
    // Puts the share of `saved` pictures on the label, and moves on at 100 %.
    void showProgress(int saved);
    void giveUp();

    engine::Label* message_ = nullptr;
    engine::RefPtr<engine::KeyboardListener> keyboard_;
    int run_ = 0;
    bool finished_ = false;  // moved on, gave up or left: a saved picture changes nothing more
    bool movingOn_ = false;  // the pack goes on to the theme screen
    bool left_ = false;
    bool stood_ = false;  // the shortest time is over
};
