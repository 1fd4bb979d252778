// The ads plug-in contract: placements addressed by short names ("banner", "interestial",
// "adreward") that are cached, queried, shown and hidden. The game's application object is the
// listener; a phone port implements this over its ad network SDK, the desktop over a simulated one.
#pragma once

#include <string>

namespace platform {

// Callbacks of the ads plug-in, in slot order; each gets the placement name first. All arrive on
// the main thread.
class AdsListener {
public:
    virtual ~AdsListener() = default;

    // An ad for the placement has loaded and can be shown at once.
    virtual void adViewDidReceiveAd(const std::string& name) { (void)name; }
    // Loading the placement failed.
    virtual void adViewDidFailToReceiveAdWithError(const std::string& name, const std::string& error) {
        (void)name;
        (void)error;
    }
    // A full-screen ad is about to cover the game.
    virtual void adViewWillPresentScreen(const std::string& name) { (void)name; }
    // The full-screen ad has gone.
    virtual void adViewDidDismissScreen(const std::string& name) { (void)name; }
    // The full-screen ad is going.
    virtual void adViewWillDismissScreen(const std::string& name) { (void)name; }
    // The player followed the ad out of the game.
    virtual void adViewWillLeaveApplication(const std::string& name) { (void)name; }
    // A rewarded ad was watched to the end.
    virtual void reward(const std::string& name, const std::string& currency, double amount) {
        (void)name;
        (void)currency;
        (void)amount;
    }
    // A loaded ad could not be shown.
    virtual void adViewDidFailToPresentWithError(const std::string& name, const std::string& error) {
        (void)name;
        (void)error;
    }
};

class AdsPlugin {
public:
    virtual ~AdsPlugin() = default;

    // Starts the plug-in; called once at launch.
    virtual void init() = 0;
    // The listener that receives every callback; null stops them. Not owned.
    virtual void setListener(AdsListener* listener) = 0;
    virtual AdsListener* listener() const = 0;
    // Starts loading the placement; it is loaded again after each time it is shown.
    virtual void cache(const std::string& name) = 0;
    // True only when an ad of the placement is loaded and can be shown at once.
    virtual bool isAvailable(const std::string& name) = 0;
    // Shows the placement's loaded ad; does nothing when none is loaded.
    virtual void show(const std::string& name) = 0;
    // Takes a shown banner away; full-screen ads are closed by the player.
    virtual void hide(const std::string& name) = 0;
};

}  // namespace platform
