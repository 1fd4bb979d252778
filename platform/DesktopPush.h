// Desktop push notifications: a device id made once (random, kept in "push-device-id.txt" in the
// writable folder) and reported through onIdsAvailable after start, and a notification handed in
// with `--notification FILE`, delivered as opened once the first scene runs.
#pragma once

#include <map>
#include <string>

#include "platform/Deferred.h"
#include "platform/PushPlugin.h"

namespace platform {

class DesktopPush : public PushPlugin {
public:
    // `notificationFile`: a JSON notification to deliver as opened (empty: none); a relative path
    // is taken from the working folder.
    explicit DesktopPush(std::string notificationFile = "");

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

private:
    void loadOrMakeDeviceId();
    void loadNotificationFile();
    void reportIds();
    void waitForFirstScene();

    std::string notificationFile_;
    PushListener* listener_ = nullptr;
    std::string deviceId_;
    std::string pendingNotification_;
    std::map<std::string, std::string> tags_;
    bool started_ = false;
    bool subscribed_ = true;
    bool delivered_ = false;
    Deferred deferred_;
};

}  // namespace platform
