#include "game/backend/Trelmo.h"

#include "engine/Clock.h"
#include "engine/Random.h"
#include "platform/Plugins.h"

const char* const kAdBanner = "banner";
const char* const kAdInterstitial = "interestial";
const char* const kAdReward = "adreward";

namespace {
const double kInterstitialSpacing = 40;
const double kRewardSpacing = 120;

// Whole wall-clock seconds, as the spacing rules count them.
double nowSeconds() { return static_cast<double>(engine::Clock::getInstance().now()); }
}  // namespace

Trelmo* Trelmo::GI() {
    static Trelmo* instance = new Trelmo();
    return instance;
}

void Trelmo::showAdmob(int chance, bool ignoreSpacing) {
    int r = engine::randomInt(1, 10);
    double now = nowSeconds();
    // Asked every time, before any test, so the plug-in sees each ad point.
    bool available = platform::ads().isAvailable(kAdInterstitial);
    if (r < chance && available && (ignoreSpacing || now - lastInterstitialTime >= kInterstitialSpacing)) {
        platform::ads().show(kAdInterstitial);
        lastInterstitialTime = now;
    }
}

void Trelmo::showBanner() {
    if (platform::ads().isAvailable(kAdBanner)) platform::ads().show(kAdBanner);
}

bool Trelmo::showAdreward() {
    if (!canShowAdreward()) return false;
    platform::ads().show(kAdReward);
    lastRewardTime = nowSeconds();
    return true;
}

bool Trelmo::canShowAdreward() {
    return platform::ads().isAvailable(kAdReward) && nowSeconds() - lastRewardTime >= kRewardSpacing;
}
