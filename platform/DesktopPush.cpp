#include "platform/DesktopPush.h"

#include <unistd.h>

#include <random>

#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/Json.h"
#include "engine/Log.h"
#include "platform/TextUtil.h"
#include "rapidjson/document.h"
#include "rapidjson/stringbuffer.h"
#include "rapidjson/writer.h"

namespace platform {
namespace {

const char kDeviceIdFile[] = "push-device-id.txt";
const size_t kMaxNotificationBytes = 1 << 20;

// A stored id is 8-4-4-4-12 lower-case hex digits.
bool isDeviceId(const std::string& s) {
    if (s.size() != 36) return false;
    for (size_t i = 0; i < s.size(); ++i) {
        bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        char c = s[i];
        if (dash ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

// A random (version 4) UUID.
std::string makeDeviceId() {
    std::random_device rd;
    std::uniform_int_distribution<int> nibble(0, 15);
    static const char kHex[] = "0123456789abcdef";
    std::string id;
    for (int i = 0; i < 32; ++i) {
        int v = nibble(rd);
        if (i == 12) v = 4;
        if (i == 16) v = 8 | (v & 3);
        id += kHex[v];
        if (i == 7 || i == 11 || i == 15 || i == 19) id += '-';
    }
    return id;
}

// The file named on the command line, relative to the working folder; the engine's file helpers
// would take a relative name for a resource.
std::string fromWorkingFolder(const std::string& file) {
    if (file.empty() || file[0] == '/') return file;
    char cwd[4096];
    if (!::getcwd(cwd, sizeof cwd)) return file;
    return std::string(cwd) + "/" + file;
}

}  // namespace

DesktopPush::DesktopPush(std::string notificationFile) : notificationFile_(fromWorkingFolder(notificationFile)) {}

void DesktopPush::init() {
    // The launch order starts the plug-in twice; the second start changes nothing.
    if (started_) return;
    started_ = true;
    loadOrMakeDeviceId();
    loadNotificationFile();
    if (listener_) reportIds();
}

void DesktopPush::loadOrMakeDeviceId() {
    engine::FileUtils& files = engine::FileUtils::getInstance();
    std::string path = writablePath(kDeviceIdFile);
    if (files.fileExists(path)) {
        bool ok = false;
        std::string stored = trim(files.readText(path, &ok));
        if (ok && isDeviceId(stored)) {
            deviceId_ = stored;
            return;
        }
        engine::log("push: %s does not hold a device id; making a new one", path.c_str());
    }
    deviceId_ = makeDeviceId();
    std::string text = deviceId_ + "\n";
    if (!files.writeFileAtomically(path, text.data(), text.size()))
        engine::log("push: cannot write %s; the device id lasts for this run only", path.c_str());
    else
        engine::log("push: made device id %s", deviceId_.c_str());
}

void DesktopPush::loadNotificationFile() {
    if (notificationFile_.empty()) return;
    engine::FileUtils& files = engine::FileUtils::getInstance();
    bool ok = false;
    std::string text = files.readText(notificationFile_, &ok);
    if (!ok) {
        engine::log("push: cannot read notification file %s; no notification delivered", notificationFile_.c_str());
        return;
    }
    if (text.size() > kMaxNotificationBytes) {
        engine::log("push: notification file %s is larger than %zu bytes; ignored", notificationFile_.c_str(),
                    kMaxNotificationBytes);
        return;
    }
    rapidjson::Document doc;
    std::string why;
    if (!engine::parseJson(doc, text, &why) || !doc.IsObject()) {
        engine::log("push: notification file %s is not a JSON object (%s); ignored", notificationFile_.c_str(),
                    why.empty() ? "another JSON type" : why.c_str());
        return;
    }
    pendingNotification_ = text;
    engine::log("push: notification from %s waits for the first scene", notificationFile_.c_str());
    waitForFirstScene();
}

void DesktopPush::waitForFirstScene() {
    // Checked once a frame: the notification opens the game the way a tap on it would, so it
    // must find the first scene running.
    deferred_.post([this] {
        if (delivered_) return;
        if (engine::Director::getInstance().runningScene())
            deliverPendingNotification();
        else
            waitForFirstScene();
    });
}

void DesktopPush::setListener(PushListener* listener) {
    listener_ = listener;
    if (listener_ && started_) reportIds();
}

void DesktopPush::reportIds() {
    deferred_.post([this] {
        // No push channel on desktop, hence no token.
        if (listener_) listener_->onIdsAvailable(deviceId_, "");
    });
}

void DesktopPush::idsAvailable() {
    if (started_) reportIds();
}

void DesktopPush::sendTag(const std::string& key, const std::string& value) {
    tags_[key] = value;
    deferred_.post([this, key] {
        if (listener_) listener_->onSendTag(true, key, "tag kept on this device");
    });
}

void DesktopPush::getTags() {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
    w.StartObject();
    for (const auto& [k, v] : tags_) {
        std::string key = toValidUtf8(k), value = toValidUtf8(v);
        w.Key(key.c_str(), static_cast<rapidjson::SizeType>(key.size()));
        w.String(value.c_str(), static_cast<rapidjson::SizeType>(value.size()));
    }
    w.EndObject();
    std::string json(buffer.GetString(), buffer.GetSize());
    deferred_.post([this, json] {
        if (listener_) listener_->onGetTags(json);
    });
}

void DesktopPush::setSubscription(bool enabled) {
    subscribed_ = enabled;
    engine::log("push: notifications %s", enabled ? "on" : "off");
}

void DesktopPush::deliverPendingNotification() {
    if (delivered_ || pendingNotification_.empty()) return;
    delivered_ = true;
    std::string json;
    json.swap(pendingNotification_);
    if (!subscribed_) {
        engine::log("push: notifications are off; the notification from %s is dropped", notificationFile_.c_str());
        return;
    }
    engine::log("push: delivering the notification from %s as opened", notificationFile_.c_str());
    deferred_.post([this, json] {
        if (listener_) listener_->onNotificationOpened(json);
    });
}

}  // namespace platform
