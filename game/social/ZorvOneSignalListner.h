// The push plug-in's listener: records the device's push id and reports it to the backend, shows
// an alert for a notification that arrives while the game runs, and opens the quiz pack a
// notification carries when the player opens it. Registered once at launch by GameApplication.
#pragma once

#include <string>

#include "platform/PushPlugin.h"

class ZorvOneSignalListner : public platform::PushListener {
public:
    // A fresh listener for this launch. It lives until the process ends: the plug-in may keep
    // the listener of an earlier launch (tests launch many times in one process).
    static ZorvOneSignalListner* createForLaunch();

    // Stores the id (analytics user, state store, "id_onesignal") and reports it; every time.
    void onIdsAvailable(const std::string& userId, const std::string& pushToken) override;
    // The host's alert with the message and the additional data, whatever `isActive` says.
    void onNotification(bool isActive, const std::string& message, const std::string& additionalData) override;
    // Opens the quiz pack of the notification: stores it, starts its pictures and shows the
    // loading scene. Nothing happens while a puzzle screen is up or when the notification
    // carries no pack.
    void onNotificationOpened(const std::string& jsonText) override;

    // Does nothing: the game sends no notifications.
    void sendNotification(const std::string& text);


    ZorvOneSignalListner() = default;
};
