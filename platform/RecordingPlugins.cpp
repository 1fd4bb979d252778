/*
 * Test doubles for the five plug-ins: an operation is written down as text and nothing is sent to
 * an outside service. Queries answer from fields, and listeners are stored but not called from
 * here, so a test that needs a callback has to make it itself. Each plug-in has its own log and
 * may also write to one shared between them, which shows the order of calls across plug-ins.
 */
#include "platform/RecordingPlugins.h"

namespace platform {
namespace {

// Writes to the shared log first, because the second add moves the arguments away. The shared log
// may be null, and then only the plug-in's own log is filled. For example, cache("x") on the ads
// plug-in is "ads.cache" in the shared log and "cache" in its own.
void record(CallLog& log, const std::shared_ptr<CallLog>& all, const char* plugin, const std::string& op,
            std::vector<std::string> args = {}) {
    if (all) all->add(std::string(plugin) + "." + op, args);
    log.add(op, std::move(args));
}

// {"a", "b"} becomes "a,b" and an empty list becomes an empty text. Commas inside an item are not
// escaped, so {"a,b"} gives the same result.
std::string joinList(const std::vector<std::string>& items) {
    std::string out;
    for (size_t i = 0; i < items.size(); ++i) out += (i ? "," : "") + items[i];
    return out;
}

// The map's key order makes the text predictable: b=2 and a=1 come out as "a=1&b=2" whatever the
// order of insertion. Testing for an empty result is enough to place the "&", since even an empty
// key and value add "=". Nothing is percent-encoded.
std::string joinMap(const std::map<std::string, std::string>& items) {
    std::string out;
    for (const auto& [k, v] : items) out += (out.empty() ? "" : "&") + k + "=" + v;
    return out;
}

}  // namespace

// --- ads ---
void RecordingAds::init() { record(log, all, "ads", "init"); }
void RecordingAds::setListener(AdsListener* listener) {
    listener_ = listener;
    record(log, all, "ads", "setListener", {listener ? "listener" : "null"});
}
void RecordingAds::cache(const std::string& name) { record(log, all, "ads", "cache", {name}); }
bool RecordingAds::isAvailable(const std::string& name) {
    record(log, all, "ads", "isAvailable", {name});
    return available_.count(name) != 0;
}
void RecordingAds::show(const std::string& name) { record(log, all, "ads", "show", {name}); }
void RecordingAds::hide(const std::string& name) { record(log, all, "ads", "hide", {name}); }
// Not recorded, as this is the test's own control and not a call by the game.
void RecordingAds::setAvailable(const std::string& name, bool available) {
    if (available)
        available_.insert(name);
    else
        available_.erase(name);
}

// --- Facebook ---
void RecordingFacebook::init() { record(log, all, "facebook", "init"); }
void RecordingFacebook::setListener(FacebookListener* listener) {
    listener_ = listener;
    record(log, all, "facebook", "setListener", {listener ? "listener" : "null"});
}
bool RecordingFacebook::isLoggedIn() {
    record(log, all, "facebook", "isLoggedIn");
    return loggedIn_;
}
// Leaves the login state as it is; asking for permissions does not log the player in.
void RecordingFacebook::requestReadPermissions(const std::vector<std::string>& permissions) {
    record(log, all, "facebook", "requestReadPermissions", {joinList(permissions)});
}
// Later isLoggedIn calls answer false, but the user id is kept, so getUserID still returns it.
void RecordingFacebook::logout() {
    loggedIn_ = false;
    record(log, all, "facebook", "logout");
}
std::string RecordingFacebook::getUserID() {
    record(log, all, "facebook", "getUserID");
    return userId_;
}
void RecordingFacebook::dialog(const FacebookShareRecord& r) {
    // Always five arguments, with unused ones left as they are in the record, so positions stay
    // fixed. A kind other than Link is written as "photo".
    record(log, all, "facebook", "dialog",
           {r.kind == FacebookShareRecord::Kind::Link ? "link" : "photo", r.link, r.title, r.text, r.imagePath});
}
void RecordingFacebook::api(const std::string& path, const std::string& method, const FacebookParams& params,
                            const std::string& tag) {
    // The parameters are folded into one text, which keeps the tag at index 3 however many there
    // are.
    record(log, all, "facebook", "api", {path, method, joinMap(params), tag});
}
void RecordingFacebook::requestInvitableFriends(const FacebookParams& params) {
    record(log, all, "facebook", "requestInvitableFriends", {joinMap(params)});
}
void RecordingFacebook::inviteFriendsWithInviteIds(const std::vector<std::string>& ids, const std::string& title,
                                                   const std::string& message) {
    record(log, all, "facebook", "inviteFriendsWithInviteIds", {joinList(ids), title, message});
}

// --- push ---
void RecordingPush::init() { record(log, all, "push", "init"); }
// The device ids are not reported from here, even with a listener set.
void RecordingPush::setListener(PushListener* listener) {
    listener_ = listener;
    record(log, all, "push", "setListener", {listener ? "listener" : "null"});
}
void RecordingPush::idsAvailable() { record(log, all, "push", "idsAvailable"); }
void RecordingPush::sendTag(const std::string& key, const std::string& value) {
    record(log, all, "push", "sendTag", {key, value});
}
void RecordingPush::getTags() { record(log, all, "push", "getTags"); }
void RecordingPush::setSubscription(bool enabled) {
    record(log, all, "push", "setSubscription", {enabled ? "1" : "0"});
}

// --- share ---
void RecordingShare::init() { record(log, all, "share", "init"); }
void RecordingShare::setListener(ShareListener* listener) {
    listener_ = listener;
    record(log, all, "share", "setListener", {listener ? "listener" : "null"});
}
void RecordingShare::setFileProviderAuthorities(const std::string& authorities) {
    record(log, all, "share", "setFileProviderAuthorities", {authorities});
}
void RecordingShare::share(const ShareRecord& r) {
    record(log, all, "share", "share",
           {r.text, r.title, r.imagePath, r.link, r.showDialog ? "1" : "0",
            std::to_string(static_cast<int>(r.platform))});
}

// --- analytics ---
void RecordingAnalytics::init() { record(log, all, "analytics", "init"); }
void RecordingAnalytics::setUserId(const std::string& userId) {
    record(log, all, "analytics", "setUserId", {userId});
}
void RecordingAnalytics::logEvent(const std::string& name, const AnalyticsParams& params) {
    // The event name comes first, then one argument per parameter, unlike the single joined text
    // in api: "start" with level 3 gives {"start", "level=3"}.
    std::vector<std::string> args{name};
    for (const auto& [k, v] : params) args.push_back(k + "=" + v);
    record(log, all, "analytics", "logEvent", std::move(args));
}

RecordingPlugins installRecordingPlugins() {
    RecordingPlugins set;
    set.all = std::make_shared<CallLog>();
    set.ads = std::make_shared<RecordingAds>();
    set.facebook = std::make_shared<RecordingFacebook>();
    set.push = std::make_shared<RecordingPush>();
    set.share = std::make_shared<RecordingShare>();
    set.analytics = std::make_shared<RecordingAnalytics>();
    // Joined to the shared log before being installed, so even the first call through an accessor
    // lands in it.
    set.ads->all = set.facebook->all = set.push->all = set.share->all = set.analytics->all = set.all;
    setAdsPlugin(set.ads);
    setFacebookPlugin(set.facebook);
    setPushPlugin(set.push);
    setSharePlugin(set.share);
    setAnalyticsPlugin(set.analytics);
    // The caller shares ownership with the registry, so the logs can still be read after
    // resetPlugins.
    return set;
}

}  // namespace platform
