/*
 * The constructor registers five handlers on the HostBridge, and a call arriving there is first
 * written to the log and then answered from this object's fields. The handlers capture this
 * object's address, so the destructor has to take them off the bridge again.
 */
#include "platform/RecordingHost.h"

#include "platform/HostBridge.h"

namespace platform {
namespace {

// JNI method descriptors: argument types in the parentheses, then the result, with Z for boolean
// and V for void. Registering and unregistering share these constants so that both name the same
// method.
const char kIsOnline[] = "()Z";
const char kText[] = "(Ljava/lang/String;)Z";
const char kTextCommand[] = "(Ljava/lang/String;)V";
const char kCommand[] = "()V";
const char kAlert[] = "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;Z)V";

// A missing argument or one that is not a string reads as empty, so a wrongly shaped call is still
// recorded.
std::string text(const HostArgs& args, size_t i) {
    const std::string* s = i < args.size() ? std::get_if<std::string>(&args[i]) : nullptr;
    return s ? *s : std::string();
}

}  // namespace

RecordingHost::RecordingHost() {
    HostBridge& b = HostBridge::instance();
    const char* cls = kHostActivityClass;
    b.registerMethod(cls, "isInternetAvailable", kIsOnline, [this](const HostArgs&) -> HostResult {
        log.add("isInternetAvailable");
        // Read at the time of the call, so setOnline takes effect on the next query.
        return online_;
    });
    b.registerMethod(cls, "isAppInstalled", kText, [this](const HostArgs& a) -> HostResult {
        log.add("isAppInstalled", {text(a, 0)});
        return installed_.count(text(a, 0)) != 0;
    });
    b.registerMethod(cls, "openLink", kTextCommand, [this](const HostArgs& a) -> HostResult {
        log.add("openLink", {text(a, 0)});
        return {};
    });
    b.registerMethod(cls, "rateApp", kCommand, [this](const HostArgs&) -> HostResult {
        log.add("rateApp");
        return {};
    });
    b.registerMethod(cls, "showAlert", kAlert, [this](const HostArgs& a) -> HostResult {
        // The fourth argument must hold a bool; if it is absent or of another type, "0" is
        // recorded, just as for false.
        const bool* flag = a.size() > 3 ? std::get_if<bool>(&a[3]) : nullptr;
        log.add("showAlert", {text(a, 0), text(a, 1), text(a, 2), flag && *flag ? "1" : "0"});
        return {};
    });
}

RecordingHost::~RecordingHost() {
    HostBridge& b = HostBridge::instance();
    const char* cls = kHostActivityClass;
    b.unregisterMethod(cls, "isInternetAvailable", kIsOnline);
    b.unregisterMethod(cls, "isAppInstalled", kText);
    b.unregisterMethod(cls, "openLink", kTextCommand);
    b.unregisterMethod(cls, "rateApp", kCommand);
    b.unregisterMethod(cls, "showAlert", kAlert);
}

void RecordingHost::setInstalled(const std::string& packageId, bool installed) {
    if (installed)
        installed_.insert(packageId);
    else
        installed_.erase(packageId);
}

}  // namespace platform
