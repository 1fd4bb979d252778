// The push-notification plug-in contract: the device's push ids and the notifications that arrive
// or that the player opens. The game's push listener records the ids and hands opened
// notifications to the quiz-pack feature.
#pragma once

#include <string>

namespace platform {

// Callbacks of the push plug-in, in slot order. All arrive on the main thread.
class PushListener {
public:
    virtual ~PushListener() = default;

    // The player's answer to the permission prompt.
    virtual void onPromptResponse(bool accepted) { (void)accepted; }
    virtual void onSendTag(bool success, const std::string& key, const std::string& message) {
        (void)success, (void)key, (void)message;
    }
    virtual void onGetTags(const std::string& jsonText) { (void)jsonText; }
    // The device's push user id and token (the token may be empty where there is no push channel).
    virtual void onIdsAvailable(const std::string& userId, const std::string& pushToken) {
        (void)userId, (void)pushToken;
    }
    virtual void onPostNotification(bool success, const std::string& message) { (void)success, (void)message; }
    // A notification arrived while the game runs: its message and additional-data JSON text.
    virtual void onNotification(bool isActive, const std::string& message, const std::string& additionalData) {
        (void)isActive, (void)message, (void)additionalData;
    }
    // The player opened a notification: the whole notification as JSON text.
    virtual void onNotificationOpened(const std::string& jsonText) { (void)jsonText; }
    // A notification was received (whole notification as JSON text).
    virtual void onNotificationReceived(const std::string& jsonText) { (void)jsonText; }
};

class PushPlugin {
public:
    virtual ~PushPlugin() = default;

    // Starts the plug-in; may be called more than once (the launch order calls it twice).
    virtual void init() = 0;
    // The listener that receives every callback; null stops them. Not owned. Setting one reports
    // the device ids to it once they are known.
    virtual void setListener(PushListener* listener) = 0;
    virtual PushListener* listener() const = 0;
    // Asks for the ids again; onIdsAvailable follows.
    virtual void idsAvailable() = 0;
    // Tags the device; onSendTag follows.
    virtual void sendTag(const std::string& key, const std::string& value) = 0;
    // Asks for the device's tags; onGetTags follows.
    virtual void getTags() = 0;
    // Turns notifications for this device on or off.
    virtual void setSubscription(bool enabled) = 0;
};

}  // namespace platform
