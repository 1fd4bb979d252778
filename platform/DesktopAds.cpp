#include "platform/DesktopAds.h"

#include <cmath>

#include "engine/Clock.h"
#include "engine/Director.h"
#include "engine/Log.h"
#include "platform/Config.h"
#include "platform/OverlayKit.h"

namespace platform {
namespace {

using engine::Color4B;
using engine::Rect;
using engine::Vec2;

const Color4B kWhite(255, 255, 255, 255);
const Color4B kPanel(22, 27, 42, 255);
const Color4B kHeader(38, 46, 68, 255);
const Color4B kCard(250, 186, 58, 255);
const Color4B kCardText(40, 30, 10, 255);
const Color4B kAction(38, 132, 238, 255);
const Color4B kClose(92, 96, 112, 255);

std::string unitFor(DesktopAds::Kind kind) {
    const Config& c = Config::current();
    switch (kind) {
        case DesktopAds::Kind::Banner: return c.adUnitBanner;
        case DesktopAds::Kind::Interstitial: return c.adUnitInterstitial;
        case DesktopAds::Kind::Rewarded: return c.adUnitRewarded;
    }
    // Reached only by a value outside the enumerators; the switch has no default, so a compiler
    // can warn about a kind added later.
    return {};
}

}  // namespace

DesktopAds::DesktopAds(bool enabled, Timing timing)
    : enabled_(enabled), timing_(timing), alive_(std::make_shared<bool>(true)) {}

// The tap and Back handlers of the overlays capture this and are given a weak pointer to this
// flag. The posts of deferred_ are guarded by a separate flag of its own.
DesktopAds::~DesktopAds() { *alive_ = false; }

double DesktopAds::now() { return engine::Clock::getInstance().frameTime(); }

// The match is exact and case-sensitive. A null kind asks only for the yes or no, as cache does,
// and on failure nothing is written to it.
bool DesktopAds::kindOf(const std::string& name, Kind* kind) {
    Kind k;
    if (name == "banner")
        k = Kind::Banner;
    else if (name == "interestial")
        k = Kind::Interstitial;
    else if (name == "adreward")
        k = Kind::Rewarded;
    else
        return false;
    if (kind) *kind = k;
    return true;
}

void DesktopAds::init() {
    if (!enabled_) engine::log("ads: turned off; no ad will be available");
}

void DesktopAds::setListener(AdsListener* listener) { listener_ = listener; }

// listener_ is read when the post runs, not when it is made, so a listener replaced or cleared in
// between is respected. Capturing this relies on deferred_ dropping its posts once the object is
// destroyed.
void DesktopAds::notify(std::function<void(AdsListener&)> fn) {
    deferred_.post([this, fn] {
        if (listener_) fn(*listener_);
    });
}

void DesktopAds::cache(const std::string& name) {
    if (!enabled_) {
        notify([name](AdsListener& l) { l.adViewDidFailToReceiveAdWithError(name, "ads are turned off"); });
        return;
    }
    if (!kindOf(name, nullptr)) {
        engine::log("ads: no ad unit for placement \"%s\"", name.c_str());
        notify([name](AdsListener& l) { l.adViewDidFailToReceiveAdWithError(name, "no ad unit for this placement"); });
        return;
    }
    // Creates the entry as Idle on first use. Only names that passed kindOf get this far, so
    // placements_ holds known placements only.
    Placement& p = placements_[name];
    // A placement that is loading, loaded or on screen needs no second load.
    if (p.state == State::Idle) startLoading(name);
}

// Also used for the reload after a dismissal, so the state may be Showing on entry. With the
// default timing, a load begun at frame time 10.0 has readyAt 11.0 and turns Ready in the first
// tick that reaches it.
void DesktopAds::startLoading(const std::string& name) {
    Placement& p = placements_[name];
    p.state = State::Loading;
    p.readyAt = now() + timing_.loadSeconds;
    scheduleTick();
}

bool DesktopAds::isAvailable(const std::string& name) {
    if (!enabled_) return false;
    auto it = placements_.find(name);
    if (it == placements_.end()) return false;
    // A shown banner stays loaded: showing it again changes nothing.
    Kind kind;
    // The result can be ignored: a name found in placements_ has passed kindOf before, so kind is
    // set.
    kindOf(name, &kind);
    return it->second.state == State::Ready || (kind == Kind::Banner && it->second.state == State::Showing);
}

void DesktopAds::show(const std::string& name) {
    Kind kind;
    if (!enabled_ || !kindOf(name, &kind)) return;
    auto it = placements_.find(name);
    // Showing passes this test so that a repeated show is not logged as an ad that was never
    // loaded; the code below then leaves the shown ad as it is.
    if (it == placements_.end() || (it->second.state != State::Ready && it->second.state != State::Showing)) {
        engine::log("ads: show \"%s\" ignored: no ad loaded", name.c_str());
        return;
    }
    if (kind == Kind::Banner) {
        showBanner(name);
        return;
    }
    if (it->second.state != State::Ready) return;
    // The refused placement stays Ready, so it can be shown once the other ad has closed.
    if (!fullScreen_.empty()) {
        notify([name](AdsListener& l) { l.adViewDidFailToPresentWithError(name, "another ad is on screen"); });
        return;
    }
    showFullScreen(name, kind);
}

void DesktopAds::hide(const std::string& name) {
    if (name != "banner" || !banner_) return;
    // The overlay is removed while banner_ still holds the node, so the pointer passed is valid.
    engine::Director::getInstance().removeOverlay(banner_.get());
    banner_ = nullptr;
    // Ready and not Idle: the banner needs no new load and can be shown again at once.
    placements_[name].state = State::Ready;
}

// Keeps at most one tick queued, however many loads and ads ask for one. The flag is cleared
// before tick runs so that tick can queue its own successor.
void DesktopAds::scheduleTick() {
    if (tickQueued_) return;
    tickQueued_ = true;
    deferred_.post([this] {
        tickQueued_ = false;
        tick();
    });
}

// Repeats each frame while a load or a rewarded countdown is pending, then stops queuing itself.
// The listener is called directly, since this is already a deferred run. It may call cache from
// there: inserting into a std::map leaves the loop's iterator valid.
void DesktopAds::tick() {
    bool pending = false;
    double t = now();
    for (auto& [name, p] : placements_) {
        if (p.state != State::Loading) continue;
        // The 1e-9 absorbs rounding in the added times: with readyAt 11.0, a frame at
        // 10.9999999995 already counts.
        if (t + 1e-9 >= p.readyAt) {
            p.state = State::Ready;
            engine::log("ads: \"%s\" loaded", name.c_str());
            std::string placement = name;
            if (listener_) listener_->adViewDidReceiveAd(placement);
        } else {
            pending = true;
        }
    }
    // Checked after the loads, so a rewarded ad that the listener showed from the callback above
    // is handled in this same tick. An interstitial needs no tick; it stays until it is closed.
    if (!fullScreen_.empty() && fullScreenKind_ == Kind::Rewarded) {
        if (t + 1e-9 >= rewardEndsAt_) {
            closeFullScreen(true);
        } else {
            pending = true;
            if (countdownLabel_) {
                std::string text = "Reward in " + std::to_string(rewardSecondsLeft()) + " s";
                // The tick runs every frame but the text changes once a second, so the label is
                // touched only when it differs.
                if (countdownLabel_->getString() != text) countdownLabel_->setString(text);
            }
        }
    }
    // Callbacks above may have started new loads that queued their own tick.
    if (pending) scheduleTick();
}

int DesktopAds::rewardSecondsLeft() const {
    if (fullScreen_.empty() || fullScreenKind_ != Kind::Rewarded) return 0;
    double left = rewardEndsAt_ - now();
    // Rounds up, so 4.2 s left reads 5 and 0.3 s reads 1. Taking off 1e-9 first keeps 4.0000000002
    // from reading 5.
    return left <= 0 ? 0 : static_cast<int>(std::ceil(left - 1e-9));
}

void DesktopAds::showFullScreen(const std::string& name, Kind kind) {
    placements_[name].state = State::Showing;
    fullScreen_ = name;
    fullScreenKind_ = kind;
    bool rewarded = kind == Kind::Rewarded;
    engine::log("ads: showing %s \"%s\"", rewarded ? "rewarded ad" : "interstitial", name.c_str());

    auto root = makeBox(kPanel, Rect(0, 0, 720, 1280), rewarded ? "ad_rewarded" : "ad_interstitial");
    root->setFocusScope(true);
    root->addChild(makeBox(kHeader, Rect(0, 1180, 720, 100)).get());
    auto countdown = makeText(rewarded ? "Reward in " + std::to_string(static_cast<int>(std::ceil(timing_.rewardSeconds))) + " s"
                                       : "Advertisement",
                              30, Color4B(200, 206, 222, 255), Vec2(300, 1230));
    countdown->setName(rewarded ? "ad_countdown" : "ad_header");
    root->addChild(countdown.get());
    auto close = makeButton("X", Rect(616, 1192, 84, 76), kClose, "ad_close");
    root->addChild(close.get());

    auto card = makeBox(kCard, Rect(60, 360, 600, 740), "ad_content");
    card->addChild(makeText(rewarded ? "Rewarded test ad" : "Test ad", 64, kCardText, Vec2(300, 560)).get());
    card->addChild(makeText(rewarded ? "Watch to the end to earn your reward." : "A simulated full-screen ad.", 32,
                            kCardText, Vec2(300, 420), 520)
                       .get());
    card->addChild(makeText("ad unit: " + unitFor(kind), 22, Color4B(90, 70, 30, 255), Vec2(300, 60), 560).get());
    root->addChild(card.get());
    auto action = makeButton("Learn more", Rect(160, 190, 400, 100), kAction, "ad_learn_more");
    root->addChild(action.get());

    std::weak_ptr<bool> alive = alive_;
    listenForTaps(root.get(), true, {close.get(), card.get(), action.get()},
                  [this, name](int index) {
                      if (index == 0)
                          pressClose();
                      else if (index == 1 || index == 2)
                          tapAdContent(name);
                  },
                  alive);
    // Escape is Back: it closes the ad as its close button does (a rewarded ad pays nothing then).
    listenForBack(root.get(), [this] { pressClose(); }, alive);

    countdownLabel_ = rewarded ? countdown.get() : nullptr;
    rewardEndsAt_ = now() + timing_.rewardSeconds;
    panel_ = root.get();
    root->setLocalZOrder(kOverlayLayerFullScreenAds);
    engine::Director::getInstance().addOverlay(root);
    notify([name](AdsListener& l) { l.adViewWillPresentScreen(name); });
    if (rewarded) scheduleTick();
}

// Does nothing when no full-screen ad is up, so a second press cannot dismiss twice.
void DesktopAds::pressClose() {
    if (!fullScreen_.empty()) closeFullScreen(false);
}

// Counts a tap only while that ad is still on screen, and leaves the ad open.
void DesktopAds::tapAdContent(const std::string& name) {
    bool shown = (name == fullScreen_) || (name == "banner" && banner_);
    if (!shown) return;
    engine::log("ads: the player tapped the \"%s\" ad", name.c_str());
    notify([name](AdsListener& l) { l.adViewWillLeaveApplication(name); });
}

// completed is true only when tick sees the countdown end; the close button and Back pass false.
// The name is copied first because fullScreen_ is cleared before the callbacks are posted.
void DesktopAds::closeFullScreen(bool completed) {
    std::string name = fullScreen_;
    bool rewarded = fullScreenKind_ == Kind::Rewarded;
    fullScreen_.clear();
    countdownLabel_ = nullptr;
    if (panel_) engine::Director::getInstance().removeOverlay(panel_.get());
    panel_ = nullptr;
    engine::log("ads: \"%s\" closed%s", name.c_str(), rewarded ? (completed ? " after the countdown" : " early, no reward") : "");
    notify([name](AdsListener& l) { l.adViewDidDismissScreen(name); });
    notify([name](AdsListener& l) { l.adViewWillDismissScreen(name); });
    if (rewarded && completed) notify([name](AdsListener& l) { l.reward(name, "coins", 1.0); });
    // The network loads the next ad of the placement at once.
    startLoading(name);
}

void DesktopAds::showBanner(const std::string& name) {
    placements_[name].state = State::Showing;
    // banner_ decides whether a strip exists, so a repeated show keeps the one on screen.
    if (banner_) return;
    engine::log("ads: showing the banner");
    auto strip = makeBox(Color4B(246, 246, 248, 255), Rect(0, 0, 720, 100), "ad_banner");
    // Starts at 96 and is 4 high, so it forms the top edge of the 100 high strip.
    strip->addChild(makeBox(Color4B(200, 200, 208, 255), Rect(0, 96, 720, 4)).get());
    auto badge = makeBox(kCard, Rect(16, 30, 56, 40));
    badge->addChild(makeText("Ad", 24, kCardText, Vec2(28, 20)).get());
    strip->addChild(badge.get());
    strip->addChild(makeText("Test banner ad  -  " + unitFor(Kind::Banner), 26, Color4B(50, 54, 64, 255),
                             Vec2(396, 50), 620)
                        .get());
    std::weak_ptr<bool> alive = alive_;
    listenForTaps(strip.get(), false, {strip.get()},
                  [this, name](int index) {
                      if (index == 0) tapAdContent(name);
                  },
                  alive);
    banner_ = strip.get();
    engine::Director::getInstance().addOverlay(strip);
}

}  // namespace platform
