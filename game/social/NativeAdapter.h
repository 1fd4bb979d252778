// The game's calls into the host application's own side: internet availability, installed-app
// check, opening a link, the rating page and a native alert. Each looks up a static method of the
// host activity by name and signature; a method the host does not provide answers false or does
// nothing. Used by the settings, the backend client, house ads, promotion events and push alerts.
#pragma once

#include <string>

class NativeAdapter {
public:
    // True when the device is online; false also when the host cannot tell.
    static bool isConnectInternet();
    // True when an app with this package id is installed; false also when the host cannot tell.
    static bool isAppInstalled(const std::string& packageId);
    // Opens the link outside the game (store or web page).
    static void install(const std::string& link);
    // The host's rate-this-app action.
    static void rate();
    // A native alert box; `flag` is true for plain information, false for the update alert.
    static void showAlert(const std::string& message, const std::string& title, const std::string& link,
                          bool flag);
};
