#include "platform/DesktopPush.h"

#include <unistd.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <random>

#include "engine/Application.h"
#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/HttpClient.h"
#include "engine/Json.h"
#include "engine/Log.h"
#include "engine/NotificationCenter.h"
#include "platform/TextUtil.h"
#include "protocol/Codes.h"
#include "rapidjson/document.h"
#include "rapidjson/stringbuffer.h"
#include "rapidjson/writer.h"

namespace platform {
namespace {

const char kDeviceIdFile[] = "push-device-id.txt";
const char kAckFile[] = "push-ack.txt";
const char kPollPath[] = "/glimzo/push/poll";
const char kRetryKey[] = "push_retry";
// How many delivered ids the plug-in remembers to drop a notification that comes again.
const size_t kRecentIds = 64;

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

// The backend address and a path, with exactly one slash between them.
std::string joinUrl(std::string base, const char* path) {
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base + path;
}

// A stored acknowledgement: decimal digits of a positive 64-bit id.
bool parseAck(const std::string& text, uint64_t* id) {
    if (text.empty() || text.size() > 20) return false;
    uint64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        uint64_t digit = static_cast<uint64_t>(c - '0');
        if (v > (UINT64_MAX - digit) / 10) return false;
        v = v * 10 + digit;
    }
    if (v == 0) return false;
    *id = v;
    return true;
}

// The wait after `failures` failed polls in a row: 2 s, doubled for each further one, at most 60 s.
double retryDelayAfter(int failures) {
    double delay = DesktopPush::kFirstRetrySeconds;
    for (int i = 1; i < failures && delay < DesktopPush::kMaxRetrySeconds; ++i) delay *= 2;
    return std::min(delay, DesktopPush::kMaxRetrySeconds);
}

}  // namespace

DesktopPush::DesktopPush(std::string notificationFile, std::string backendUrl)
    : notificationFile_(fromWorkingFolder(notificationFile)),
      backendUrl_(std::move(backendUrl)),
      banner_([this](const std::string& notification) {
          deferred_.post([this, notification] {
              if (listener_) listener_->onNotificationOpened(notification);
          });
      }),
      alive_(std::make_shared<bool>(true)) {}

DesktopPush::~DesktopPush() {
    // A poll still held by the server finds `alive_` false when it ends and touches nothing.
    *alive_ = false;
    engine::NotificationCenter::getInstance().removeAllObservers(this);
    cancelRetry();
    if (timer_) engine::Director::getInstance().removeOverlay(timer_.get());
}

void DesktopPush::init() {
    // The launch order starts the plug-in twice; the second start changes nothing.
    if (started_) return;
    started_ = true;
    loadOrMakeDeviceId();
    loadAck();
    loadNotificationFile();
    if (listener_) reportIds();
    if (backendUrl_.empty()) {
        engine::log("push: no backend address; the push channel is off");
    } else {
        // The plug-in follows the application's lifecycle by itself, as a phone's SDK does.
        engine::NotificationCenter& centre = engine::NotificationCenter::getInstance();
        centre.addObserver(this, engine::kEnteredBackgroundNotification, [this](void*) { onBackground(); });
        centre.addObserver(this, engine::kEnteredForegroundNotification, [this](void*) { onForeground(); });
    }
    waitForFirstScene();
}

void DesktopPush::loadOrMakeDeviceId() {
    engine::FileUtils& files = engine::FileUtils::getInstance();
    std::string path = writablePath(kDeviceIdFile);
    if (files.fileExists(path)) {
        bool ok = false;
        std::string stored = trim(files.readText(path, &ok));
        if (ok && protocol::isDeviceId(stored)) {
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
        engine::log("push: cannot read notification file %s; no notification delivered",
                    notificationFile_.c_str());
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
        engine::log("push: notification file %s is not a JSON object (%s); ignored",
                    notificationFile_.c_str(), why.empty() ? "another JSON type" : why.c_str());
        return;
    }
    pendingNotification_ = text;
    engine::log("push: notification from %s waits for the first scene", notificationFile_.c_str());
}

void DesktopPush::waitForFirstScene() {
    if (pendingNotification_.empty() && backendUrl_.empty()) return;
    // Checked once a frame: a notification opens the game the way a tap on it would, so it must
    // find the first scene running; and what arrives by the channel needs a screen to show on.
    deferred_.post([this] {
        if (firstSceneSeen_) return;
        if (engine::Director::getInstance().runningScene())
            onFirstScene();
        else
            waitForFirstScene();
    });
}

void DesktopPush::onFirstScene() {
    firstSceneSeen_ = true;
    deliverPendingNotification();
    poll();
}

void DesktopPush::setListener(PushListener* listener) {
    listener_ = listener;
    if (listener_ && started_) reportIds();
}

void DesktopPush::reportIds() {
    deferred_.post([this] {
        // The desktop channel is addressed by the device id alone, hence no token.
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
        engine::log("push: notifications are off; the notification from %s is dropped",
                    notificationFile_.c_str());
        return;
    }
    engine::log("push: delivering the notification from %s as opened", notificationFile_.c_str());
    deferred_.post([this, json] {
        if (listener_) listener_->onNotificationOpened(json);
    });
}

// --- The push channel ---

void DesktopPush::loadAck() {
    engine::FileUtils& files = engine::FileUtils::getInstance();
    std::string path = writablePath(kAckFile);
    if (!files.fileExists(path)) return;
    bool ok = false;
    std::string text = trim(files.readText(path, &ok));
    uint64_t id = 0;
    if (ok && parseAck(text, &id)) {
        ack_ = id;
        engine::log("push: notification %" PRIu64 " is acknowledged with the next poll", ack_);
        return;
    }
    engine::log("push: %s does not hold a notification id; ignored", path.c_str());
    ack_ = 0;
}

void DesktopPush::storeAck(uint64_t id) {
    if (id == ack_) return;
    ack_ = id;
    engine::FileUtils& files = engine::FileUtils::getInstance();
    std::string path = writablePath(kAckFile);
    if (id == 0) {
        if (files.fileExists(path) && std::remove(path.c_str()) != 0)
            engine::log("push: cannot remove %s", path.c_str());
        return;
    }
    std::string text = std::to_string(id) + "\n";
    if (!files.writeFileAtomically(path, text.data(), text.size()))
        engine::log("push: cannot write %s; notification %" PRIu64 " may come again after a restart",
                    path.c_str(), id);
}

bool DesktopPush::seenBefore(uint64_t id) const {
    return id == ack_ || std::find(recentIds_.begin(), recentIds_.end(), id) != recentIds_.end();
}

void DesktopPush::poll() {
    // While a notification's banner is up the next poll waits: it would acknowledge nothing, and
    // the server would hand the same notification out again.
    if (backendUrl_.empty() || !started_ || !firstSceneSeen_ || background_ || inFlight_ || awaiting_ != 0) return;
    cancelRetry();
    engine::HttpRequest request;
    request.url = joinUrl(backendUrl_, kPollPath) + "?device=" + percentEncode(deviceId_) +
                  "&ack=" + std::to_string(ack_) + "&wait=" + std::to_string(kPollWaitSeconds);
    request.tag = "push-poll";
    // The server holds the poll open while nothing is queued; headless frames must not wait
    // for it.
    request.longLived = true;
    uint64_t ackSent = ack_;
    std::weak_ptr<bool> alive = alive_;
    inFlight_ = true;
    unsigned long long id = engine::HttpClient::getInstance().send(
        request, [this, alive, ackSent](engine::HttpClient*, engine::HttpResponse* response) {
            if (alive.expired() || !*alive.lock()) return;
            onPollAnswer(*response, ackSent);
        });
    if (id != 0) {
        ++pollsSent_;
    } else {
        inFlight_ = false;
        engine::log("push: the HTTP client is shut down; the push channel stops");
    }
}

void DesktopPush::onPollAnswer(const engine::HttpResponse& response, uint64_t ackSent) {
    inFlight_ = false;
    if (!response.succeeded || response.responseCode != 200) {
        pollFailed(response.errorText.empty() ? "HTTP status " + std::to_string(response.responseCode)
                                              : response.errorText);
        return;
    }
    PushAnswer answer = readPushAnswer(response.body.data(), response.body.size());
    if (answer.kind == PushAnswer::Kind::Unusable) {
        pollFailed("unreadable answer: " + answer.why);
        return;
    }
    bool duplicate =
        answer.kind != PushAnswer::Kind::Nothing && (answer.id == ackSent || seenBefore(answer.id));
    // The server has recorded what this poll acknowledged.
    if (ackSent != 0 && ack_ == ackSent) storeAck(0);
    if (duplicate) {
        // A server that hands out an acknowledged notification again would do so at every poll:
        // it is dropped and acknowledged once more, and the channel backs off as after a failure.
        storeAck(answer.id);
        pollFailed("notification " + std::to_string(answer.id) + " came again; dropped");
        return;
    }
    if (failures_ > 0) engine::log("push: the push channel answers again");
    failures_ = 0;
    retryDelay_ = 0;
    if (answer.kind != PushAnswer::Kind::Nothing) {
        if (background_)
            held_ = std::make_unique<PushAnswer>(std::move(answer));
        else
            receive(answer);
    }
    poll();
}

void DesktopPush::receive(const PushAnswer& answer) {
    recentIds_.push_back(answer.id);
    if (recentIds_.size() > kRecentIds) recentIds_.pop_front();
    if (answer.kind == PushAnswer::Kind::Skipped) {
        engine::log("push: notification %" PRIu64 " skipped: %s", answer.id, answer.why.c_str());
        storeAck(answer.id);
        return;
    }
    if (!subscribed_) {
        engine::log("push: notifications are off; notification %" PRIu64 " is acknowledged and dropped",
                    answer.id);
        storeAck(answer.id);
        return;
    }
    engine::log("push: notification %" PRIu64 " arrived: \"%s\"", answer.id, answer.title.c_str());
    std::string message = answer.message, data = answer.additionalData;
    deferred_.post([this, message, data] {
        if (listener_) listener_->onNotification(true, message, data);
    });
    awaiting_ = answer.id;
    const uint64_t id = answer.id;
    std::weak_ptr<bool> alive = alive_;
    banner_.enqueue(answer.title, answer.message, answer.notification, [this, alive, id] {
        if (alive.expired() || !*alive.lock()) return;
        delivered(id);
    });
}

void DesktopPush::delivered(uint64_t id) {
    engine::log("push: notification %" PRIu64 " was seen; acknowledged with the next poll", id);
    storeAck(id);
    if (awaiting_ == id) awaiting_ = 0;
    poll();
}

void DesktopPush::pollFailed(const std::string& why) {
    ++failures_;
    double delay = retryDelayAfter(failures_);
    // The first few failures in a row are worth a line each; after that one line says the
    // server stays away, so a game without its server does not fill its log.
    if (failures_ <= 3)
        engine::log("push: poll failed (%s); next poll in %.0f s", why.c_str(), delay);
    else if (delay >= kMaxRetrySeconds && retryDelayAfter(failures_ - 1) < kMaxRetrySeconds)
        engine::log("push: the push channel is still away; polling every %.0f s", kMaxRetrySeconds);
    if (background_) {
        retryDelay_ = delay;
        return;
    }
    scheduleRetry(delay);
}

void DesktopPush::scheduleRetry(double seconds) {
    retryDelay_ = seconds;
    engine::Director& director = engine::Director::getInstance();
    // The node is an overlay so that its timer runs on every screen and while an ad pauses the
    // scenes; a director reset (the end of a run) may have taken it away.
    if (!timer_) {
        timer_ = engine::Node::create();
        timer_->setName("push_timer");
        timer_->setVisible(false);
    }
    if (!director.isInOverlay(timer_.get())) director.addOverlay(timer_);
    std::weak_ptr<bool> alive = alive_;
    timer_->runLater(
        [this, alive](float) {
            if (alive.expired() || !*alive.lock()) return;
            retryDelay_ = 0;
            poll();
        },
        static_cast<float>(seconds), kRetryKey);
}

void DesktopPush::cancelRetry() {
    if (timer_) timer_->unschedule(kRetryKey);
}

void DesktopPush::onBackground() {
    background_ = true;
    cancelRetry();
}

void DesktopPush::onForeground() {
    background_ = false;
    // Back from the background the channel starts afresh: at once, and with the short wait
    // should that poll fail.
    failures_ = 0;
    retryDelay_ = 0;
    if (held_) {
        std::unique_ptr<PushAnswer> answer = std::move(held_);
        receive(*answer);
    }
    poll();
}

}  // namespace platform
