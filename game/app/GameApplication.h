// The game's application object: the engine calls it once the process has launched and when the
// application goes to the background and comes back. At launch it starts the plug-ins, sets up
// the view, loads the game state, starts the music and runs the first scene. It is also the ads
// plug-in's listener: banner on load, game paused under interstitials, video reward paid.
#pragma once

#include <string>

#include "engine/Application.h"
#include "platform/AdsPlugin.h"

class GameApplication : public engine::Application, public platform::AdsListener {
public:
    GameApplication();
    ~GameApplication() override;

    // 8-bit colour channels, 24-bit depth, 8-bit stencil.
    void requestContextAttributes(engine::ContextAttributes& attributes) override;
    // The launch sequence; always true.
    bool onLaunched() override;
    // Stops drawing and saves the current promotion event.
    void onEnterBackground() override;
    // Starts drawing again.
    void onEnterForeground() override;
    // The desktop window is remembered under "window_width", "window_height", "window_x",
    // "window_y" and "window_fullscreen"; its icon is the game's.
    std::string windowSettingsPrefix() const override { return "window_"; }
    std::string windowIconFile() const override { return "res/icon.png"; }

    // Ads plug-in callbacks.
    // A loaded banner is shown at once.
    void adViewDidReceiveAd(const std::string& name) override;
    void adViewDidFailToReceiveAdWithError(const std::string& name, const std::string& error) override;
    // An interstitial pauses the game until it is dismissed.
    void adViewWillPresentScreen(const std::string& name) override;
    void adViewDidDismissScreen(const std::string& name) override;
    void adViewWillDismissScreen(const std::string& name) override;
    void adViewWillLeaveApplication(const std::string& name) override;
    // A watched video pays 20 coins half a second later, whatever the placement or amount.
    void reward(const std::string& name, const std::string& currency, double amount) override;

    // Puts the game's process-wide objects (state store, ad timers, the Facebook listener's
    // pending action, the backend hooks, the navigation) back as a process that has not launched
    // yet has them. The game launches once per process; tests boot it many times, each after this.
    static void resetSingletons();

private:
    void startPlugins();
    // Connects the units below the backend client to it, for this launch.
    void connectBackend();
};
