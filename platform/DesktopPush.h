// Desktop push notifications, with our own server as the push service: a device id made once
// (random, kept in "push-device-id.txt" in the writable folder) and reported through
// onIdsAvailable after start; a long poll of the backend's push channel that delivers each queued
// notification once (onNotification, and the top banner whose tap is onNotificationOpened),
// acknowledged only once its banner has been shown its full time or opened, so that a game
// killed before that shows it again on its next start; and a
// notification handed in with `--notification FILE`, delivered as opened once the first scene runs.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>

#include "engine/Node.h"
#include "platform/Deferred.h"
#include "platform/PushAnswer.h"
#include "platform/PushBanner.h"
#include "platform/PushPlugin.h"

namespace engine {
struct HttpResponse;
}

namespace platform {

class DesktopPush : public PushPlugin {
public:
    // Seconds the server may hold a poll open when nothing is queued (its upper bound); it stays
    // well under the HTTP client's abort after 15 s without a byte.
    static constexpr int kPollWaitSeconds = 10;
    // Waits after failed polls: 2 s, doubled after each further failure, at most 60 s.
    static constexpr double kFirstRetrySeconds = 2;
    static constexpr double kMaxRetrySeconds = 60;

    // `notificationFile`: a JSON notification to deliver as opened (empty: none); a relative path
    // is taken from the working folder. `backendUrl`: the server that is the push service (empty:
    // no push channel, as in builds without a backend).
    explicit DesktopPush(std::string notificationFile = "", std::string backendUrl = "");
    ~DesktopPush() override;

    void init() override;
    void setListener(PushListener* listener) override;
    PushListener* listener() const override { return listener_; }
    void idsAvailable() override;
    void sendTag(const std::string& key, const std::string& value) override;
    void getTags() override;
    void setSubscription(bool enabled) override;

    // The device id (empty before init).
    const std::string& deviceId() const { return deviceId_; }
    // Called once the first scene runs: hands the pending notification to the listener as opened.
    // Later calls do nothing.
    void deliverPendingNotification();
    // True while a notification waits for delivery.
    bool hasPendingNotification() const { return !pendingNotification_.empty(); }

    // The push channel, for tests and the README's story of it.
    // True while a poll is on its way or held by the server.
    bool isPollInFlight() const { return inFlight_; }
    // Polls sent since start.
    size_t pollsSent() const { return pollsSent_; }
    // Seconds of the wait before the next poll after failures (0: none is waiting).
    double retryDelay() const { return retryDelay_; }
    // The id of the last notification delivered and not yet acknowledged to the server (0: none).
    uint64_t pendingAck() const { return ack_; }
    // The notification whose banner is up or waiting: not delivered until the player has had it
    // (shown its full time, or opened), so the channel holds the next poll meanwhile (0: none).
    uint64_t awaitingBanner() const { return awaiting_; }
    // The banner of arriving notifications.
    PushBanner& banner() { return banner_; }

private:
    void loadOrMakeDeviceId();
    void loadNotificationFile();
    void reportIds();
    void waitForFirstScene();
    void onFirstScene();

    // The poll loop: one request at a time; after an answer the next at once, after a failure
    // a growing wait; none in the background, one at once on the way back.
    void poll();
    void onPollAnswer(const engine::HttpResponse& response, uint64_t ackSent);
    void pollFailed(const std::string& why);
    void scheduleRetry(double seconds);
    void cancelRetry();
    void onBackground();
    void onForeground();
    // A received notification: shown (acknowledged once its banner has been seen), or
    // acknowledged and dropped when it is skipped or notifications are off.
    void receive(const PushAnswer& answer);
    // The player has had notification `id`: acknowledged from now on, and the channel goes on.
    void delivered(uint64_t id);
    void loadAck();
    void storeAck(uint64_t id);
    bool seenBefore(uint64_t id) const;

    std::string notificationFile_;
    std::string backendUrl_;
    PushListener* listener_ = nullptr;
    std::string deviceId_;
    std::string pendingNotification_;
    std::map<std::string, std::string> tags_;
    bool started_ = false;
    bool subscribed_ = true;
    bool delivered_ = false;
    bool firstSceneSeen_ = false;

    bool inFlight_ = false;
    bool background_ = false;
    int failures_ = 0;
    size_t pollsSent_ = 0;
    double retryDelay_ = 0;
    uint64_t ack_ = 0;
    uint64_t awaiting_ = 0;
    std::deque<uint64_t> recentIds_;  // ids delivered in this run, newest last
    // A notification that arrived while the game was in the background: taken in on return, so
    // that quitting from the background loses nothing (its id was never acknowledged).
    std::unique_ptr<PushAnswer> held_;
    // An invisible overlay node the retry timer runs on (the scheduler times nodes).
    engine::RefPtr<engine::Node> timer_;

    PushBanner banner_;
    std::shared_ptr<bool> alive_;
    Deferred deferred_;
};

}  // namespace platform
