// Desktop ads: a simulated ad network drawn above the running scene as director overlays.
// `cache` makes a placement available after a short load (1 s of frame time); an interstitial
// covers the window with an ad panel and a close button; a rewarded ad counts down 5 s and then
// pays; the banner is a 720 x 100 strip at the bottom. With ads off nothing is ever available.
// Placement names map to the ad units of the build settings; other names fail to load.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "engine/Label.h"
#include "engine/Node.h"
#include "platform/AdsPlugin.h"
#include "platform/Deferred.h"

namespace platform {

class DesktopAds : public AdsPlugin {
public:
    enum class Kind { Banner, Interstitial, Rewarded };
    struct Timing {
        double loadSeconds = 1.0;    // from cache (or a dismissal) to available
        double rewardSeconds = 5.0;  // countdown of a rewarded ad
    };

    DesktopAds(bool enabled, Timing timing);
    explicit DesktopAds(bool enabled = true) : DesktopAds(enabled, Timing{}) {}
    ~DesktopAds() override;

    void init() override;
    void setListener(AdsListener* listener) override;
    AdsListener* listener() const override { return listener_; }
    void cache(const std::string& name) override;
    bool isAvailable(const std::string& name) override;
    void show(const std::string& name) override;
    void hide(const std::string& name) override;

    // What the player can do with a shown ad, for tests and scripts that do not tap.
    // Presses the full-screen ad's close button (a rewarded ad closed early pays nothing).
    void pressClose();
    // Taps the ad's own content (the advertiser's link): the will-leave callback.
    void tapAdContent(const std::string& name);

    // The placement's kind, or false for a name no ad unit is configured for.
    static bool kindOf(const std::string& name, Kind* kind);
    // Whether a full-screen ad is on screen, and which placement.
    bool isFullScreenShowing() const { return !fullScreen_.empty(); }
    const std::string& fullScreenPlacement() const { return fullScreen_; }
    bool isBannerShowing() const { return banner_ != nullptr; }
    // Whole seconds left on the rewarded countdown (0 when none runs).
    int rewardSecondsLeft() const;

private:
    enum class State { Idle, Loading, Ready, Showing };
    struct Placement {
        State state = State::Idle;
        double readyAt = 0;
    };

    void startLoading(const std::string& name);
    void scheduleTick();
    void tick();
    void showFullScreen(const std::string& name, Kind kind);
    void closeFullScreen(bool completed);
    void showBanner(const std::string& name);
    // Runs `fn` on the listener at the next frame.
    void notify(std::function<void(AdsListener&)> fn);
    static double now();

    bool enabled_;
    Timing timing_;
    AdsListener* listener_ = nullptr;
    std::map<std::string, Placement> placements_;
    std::string fullScreen_;
    Kind fullScreenKind_ = Kind::Interstitial;
    double rewardEndsAt_ = 0;
    engine::RefPtr<engine::Node> panel_;
    engine::Label* countdownLabel_ = nullptr;
    engine::RefPtr<engine::Node> banner_;
    bool tickQueued_ = false;
    std::shared_ptr<bool> alive_;
    Deferred deferred_;
};

}  // namespace platform
