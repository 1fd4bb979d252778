/*
 * Forwards each call to the host activity through one shared bridge and keeps no state of its own.
 * Every signature string spells out the Java argument and result types, Z for a boolean and V for
 * no result, so it has to change together with the argument list beside it.
 */
#include "game/social/NativeAdapter.h"

#include "platform/HostBridge.h"

namespace {
platform::HostBridge& bridge() { return platform::HostBridge::instance(); }
}  // namespace

bool NativeAdapter::isConnectInternet() {
    return bridge().callBool(platform::kHostActivityClass, "isInternetAvailable", "()Z");
}

bool NativeAdapter::isAppInstalled(const std::string& packageId) {
    return bridge().callBool(platform::kHostActivityClass, "isAppInstalled", "(Ljava/lang/String;)Z",
                             {packageId});
}

void NativeAdapter::install(const std::string& link) {
    bridge().callVoid(platform::kHostActivityClass, "openLink", "(Ljava/lang/String;)V", {link});
}

void NativeAdapter::rate() { bridge().callVoid(platform::kHostActivityClass, "rateApp", "()V"); }

void NativeAdapter::showAlert(const std::string& message, const std::string& title, const std::string& link,
                              bool flag) {
    // The values follow the order of the signature: three strings, then `flag` as the Z.
    bridge().callVoid(platform::kHostActivityClass, "showAlert",
                      "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;Z)V",
                      {message, title, link, flag});
}
