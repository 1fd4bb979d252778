#include "game/state/BackendSwitches.h"

#include "platform/Config.h"

BackendSwitches& BackendSwitches::get() {
    static BackendSwitches* switches = new BackendSwitches();
    return *switches;
}

void BackendSwitches::startLaunch() {
    showAd_ = 0;
    eventId_ = -1;
    isReview_ = false;
}

void BackendSwitches::reset() {
    startLaunch();
    pushId_.clear();
    shareLink_ = platform::Config::current().webUrl;
}
