// The main menu: the first scene after launch and the one the other screens' home and back
// buttons return to. It shows the coin balance, the play and settings buttons and a row of
// Facebook-page, daily-bonus and rate buttons. Each build decides whether to open the daily
// bonus, checks a pending promotion install, runs the entry ads and, from level 10 on, may offer
// a one-time reward for sharing the game. It also plays the daily bonus's coin fly-in.
#pragma once

#include <functional>

#include "engine/EventDispatcher.h"
#include "engine/Label.h"
#include "engine/Scene.h"
#include "engine/widgets/Button.h"
#include "game/dialogs/DialogDailyBonus.h"

class Dialog;

class HelloWorld : public engine::Scene, public DailyBonusOwner {
public:
    // A new menu: marks the menu as the current screen and builds it; null when the build fails.
    static engine::RefPtr<HelloWorld> createScene();

    // Pays a pending promotion install when the promoted game is now installed.
    void checkInstallEvent();
    // Credits `amount` coins at once and flies a coin with "+amount" from `position` to the coin bar.
    void onEffectGetDailyBonus(const engine::Vec2& position, int amount) override;
    // The fly-in's end: the coin goes and the label shows the balance as a plain number.
    void callBackBonus(engine::Node* node);
    // "event_update_coin": the label shows the stored balance in the grouped form.
    void onEventUpdateCoin(void* sender);
    // Escape on the menu: closes the top dialog, else asks before quitting.
    void onBackKey();

    void onEnter() override;

    // The promotion branch of the entry ads: the stored event's banner while the event is open
    // (its picture downloaded first), else the backend's house ad.
    void promotionStep();

    engine::Label* lbCoin = nullptr;
    DialogDailyBonus* dailyBonus = nullptr;
    Dialog* shareDialog = nullptr;
    // The quit question of the Escape key, made on first use.
    Dialog* quitDialog = nullptr;

protected:
    HelloWorld() = default;
    bool init();

private:
    engine::RefPtr<engine::Button> makeButton(const char* picture, const char* name,
                                              const engine::Vec2& position, std::function<void()> action);
    void decideDailyBonus();
    void runEntryAds();
    void offerShare();
    void onShare();

    engine::RefPtr<engine::KeyboardListener> keyboard_;
};
