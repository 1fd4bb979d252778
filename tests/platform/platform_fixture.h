// Shared set-up for the platform tests: a fresh writable folder per test, a manual clock, the
// build's settings, an empty plug-in registry and main-thread queue, plus listeners that record
// every callback they get so tests can check callback order.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "engine/Clock.h"
#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/MainThread.h"
#include "platform/AdsPlugin.h"
#include "platform/CallLog.h"
#include "platform/Config.h"
#include "platform/FacebookPlugin.h"
#include "platform/HostBridge.h"
#include "platform/Plugins.h"
#include "platform/PushPlugin.h"
#include "platform/SharePlugin.h"

namespace engine {
class Harness;
}

namespace platform_test {

std::string makeTempDir();
void removeTree(const std::string& path);
std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& text);
// The colour a headless run shows at design point (x, y), origin bottom-left.
engine::Color4B framePixel(engine::Harness& harness, float x, float y);

class PlatformTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Advances the clock by `seconds` in 1/60 s frames, running the main-thread queue each frame.
    void pump(double seconds);
    // One queue pass without moving time.
    void drain() { engine::drainMainThreadQueue(); }
    // Settings with one change, made current.
    template <class F>
    void configure(F change) {
        platform::Config c = platform::Config::defaults();
        change(c);
        platform::Config::setCurrent(c);
    }
    std::string path(const std::string& name) const { return dir_ + name; }

    std::string dir_;  // the writable folder, ending in '/'
};

// Listeners that record each callback as "name" plus its arguments.
struct AdsEvents : platform::AdsListener {
    platform::CallLog log;
    void adViewDidReceiveAd(const std::string& n) override { log.add("received", {n}); }
    void adViewDidFailToReceiveAdWithError(const std::string& n, const std::string& e) override {
        log.add("failed", {n, e});
    }
    void adViewWillPresentScreen(const std::string& n) override { log.add("willPresent", {n}); }
    void adViewDidDismissScreen(const std::string& n) override { log.add("didDismiss", {n}); }
    void adViewWillDismissScreen(const std::string& n) override { log.add("willDismiss", {n}); }
    void adViewWillLeaveApplication(const std::string& n) override { log.add("willLeave", {n}); }
    void reward(const std::string& n, const std::string& c, double a) override {
        log.add("reward", {n, c, std::to_string(a)});
    }
    void adViewDidFailToPresentWithError(const std::string& n, const std::string& e) override {
        log.add("failedToPresent", {n, e});
    }
};

struct FacebookEvents : platform::FacebookListener {
    platform::CallLog log;
    void onLogin(bool ok, const std::string& m) override { log.add("login", {ok ? "1" : "0", m}); }
    void onSharedSuccess(const std::string& m) override { log.add("sharedSuccess", {m}); }
    void onSharedFailed(const std::string& m) override { log.add("sharedFailed", {m}); }
    void onAPI(const std::string& tag, const std::string& json) override { log.add("api", {tag, json}); }
    void onPermission(bool ok, const std::string& m) override { log.add("permission", {ok ? "1" : "0", m}); }
    void onRequestInvitableFriends(const std::vector<platform::FacebookUser>& f) override {
        log.add("invitable", {std::to_string(f.size())});
    }
    void onInviteFriendsWithInviteIdsResult(bool ok, const std::string& m) override {
        log.add("invited", {ok ? "1" : "0", m});
    }
};

struct PushEvents : platform::PushListener {
    platform::CallLog log;
    void onIdsAvailable(const std::string& id, const std::string& token) override { log.add("ids", {id, token}); }
    void onNotificationOpened(const std::string& json) override { log.add("opened", {json}); }
    void onNotification(bool active, const std::string& m, const std::string& d) override {
        log.add("notification", {active ? "1" : "0", m, d});
    }
};

struct ShareEvents : platform::ShareListener {
    platform::CallLog log;
    void onShareState(const platform::ShareResponse& r) override {
        log.add(platform::shareStateName(r.state), {r.error});
    }
};

}  // namespace platform_test
