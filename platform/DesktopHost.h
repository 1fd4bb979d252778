// The desktop's host side: the host activity's static methods registered on the HostBridge.
// Internet: the backend host answers a TCP connect within 1 s. Installed apps: the package id is
// listed in "installed-apps.txt" in the writable folder. Links and rating go to LinkOpener; alerts
// to AlertBox. `installDesktopPlatform()` calls `install()` at start-up.
#pragma once

#include <string>

namespace platform {

class DesktopHost {
public:
    // Registers isInternetAvailable, isAppInstalled, openLink, rateApp and showAlert.
    static void install();

    // True when a TCP connection to the host and port of `url` opens within `timeoutMs`.
    static bool canReach(const std::string& url, int timeoutMs = 1000);
    // True when `packageId` is a line of "installed-apps.txt" in the writable folder.
    static bool isAppInstalled(const std::string& packageId);
};

}  // namespace platform
