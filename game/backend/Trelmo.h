// The backend client and the game's ad rules. Holds the two ad timers and decides, at the fixed
// ad points of the screens, whether an interstitial, the banner or a rewarded video is shown
// through the ads plug-in. Time comes from the engine clock, so the spacing rules follow headless
// time. Reached through the lazily made singleton `Trelmo::GI()`.
#pragma once

// Placement names as the ads plug-in's configuration knows them ("interestial" is spelled so there).
extern const char* const kAdBanner;
extern const char* const kAdInterstitial;
extern const char* const kAdReward;

class Trelmo {
public:
    // The one client, made on first use and never destroyed.
    static Trelmo* GI();

    // Shows an interstitial when a 1..10 draw is below `chance`, one is loaded, and the last one
    // is at least 40 s old (unless `ignoreSpacing`); a shown one restarts the 40 s.
    void showAdmob(int chance, bool ignoreSpacing);
    // Shows the banner when the plug-in has one ready.
    void showBanner();
    // Shows a rewarded video when one is loaded and the last one is at least 120 s old.
    bool showAdreward();
    // Whether showAdreward() would show a video now.
    bool canShowAdreward();

    // Seconds since the epoch of the last interstitial / video shown in this run (0 = none yet).
    double lastInterstitialTime = 0;
    double lastRewardTime = 0;

private:
    Trelmo() = default;
};
