#include "platform/DesktopFacebook.h"

#include <cstdio>
#include <random>
#include <sstream>

#include "engine/FileUtils.h"
#include "engine/Json.h"
#include "engine/Log.h"
#include "platform/HostBridge.h"
#include "platform/TextUtil.h"
#include "rapidjson/document.h"
#include "rapidjson/stringbuffer.h"
#include "rapidjson/writer.h"

namespace platform {
namespace {

const char kSessionFile[] = "facebook-session.json";
using JsonWriter = rapidjson::Writer<rapidjson::StringBuffer>;

// JSON text has to be valid UTF-8, so each string goes through toValidUtf8 first.
void writeText(JsonWriter& w, const std::string& s) {
    std::string valid = toValidUtf8(s);
    w.String(valid.c_str(), static_cast<rapidjson::SizeType>(valid.size()));
}

// Shaped like a Graph API error: code 190 with "not logged in" gives {"error":{"message":"not
// logged in","code":190}}.
std::string errorJson(int code, const std::string& message) {
    rapidjson::StringBuffer buffer;
    JsonWriter w(buffer);
    w.StartObject();
    w.Key("error");
    w.StartObject();
    w.Key("message");
    writeText(w, message);
    w.Key("code");
    w.Int(code);
    w.EndObject();
    w.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize());
}

// Sixteen digits: a fixed 1, which rules out a leading zero, and 15 random ones. Nothing is
// derived from the profile, so an id has to be stored to stay the same.
std::string makeUserId() {
    std::random_device rd;
    std::uniform_int_distribution<int> digit(0, 9);
    std::string id = "1";
    for (int i = 0; i < 15; ++i) id += static_cast<char>('0' + digit(rd));
    return id;
}

// A missing member and one of another type both read as empty, because GetString may be called
// only on a string value.
std::string stringMember(const rapidjson::Value& object, const char* name) {
    auto it = object.FindMember(name);
    return it != object.MemberEnd() && it->value.IsString() ? it->value.GetString() : std::string();
}

}  // namespace

DesktopFacebook::DesktopFacebook(std::string profileName, std::string profileEmail, std::string sharerUrl)
    : profileName_(std::move(profileName)), profileEmail_(std::move(profileEmail)), sharerUrl_(std::move(sharerUrl)) {}

void DesktopFacebook::init() { loadSession(); }

void DesktopFacebook::setListener(FacebookListener* listener) { listener_ = listener; }

void DesktopFacebook::loadSession() {
    if (loaded_) return;
    // Set before reading, so a missing or broken file is tried once and later calls keep the empty
    // session.
    loaded_ = true;
    engine::FileUtils& files = engine::FileUtils::getInstance();
    std::string path = writablePath(kSessionFile);
    if (!files.fileExists(path)) return;
    bool ok = false;
    std::string text = files.readText(path, &ok);
    rapidjson::Document doc;
    std::string why;
    if (!ok || !engine::parseJson(doc, text, &why) || !doc.IsObject()) {
        engine::log("facebook: %s is unreadable%s%s; starting logged out", path.c_str(), why.empty() ? "" : ": ",
                    why.c_str());
        return;
    }
    auto logged = doc.FindMember("logged_in");
    session_.loggedIn = logged != doc.MemberEnd() && logged->value.IsBool() && logged->value.GetBool();
    session_.id = stringMember(doc, "id");
    session_.name = stringMember(doc, "name");
    session_.email = stringMember(doc, "email");
    // Keeps the rule that a logged-in session has an id, which getUserID and meAnswer rely on.
    if (session_.loggedIn && session_.id.empty()) session_.id = makeUserId();
}

bool DesktopFacebook::saveSession() const {
    rapidjson::StringBuffer buffer;
    JsonWriter w(buffer);
    w.StartObject();
    w.Key("logged_in");
    w.Bool(session_.loggedIn);
    w.Key("id");
    writeText(w, session_.id);
    w.Key("name");
    writeText(w, session_.name);
    w.Key("email");
    writeText(w, session_.email);
    w.EndObject();
    std::string path = writablePath(kSessionFile);
    if (!engine::FileUtils::getInstance().writeFileAtomically(path, buffer.GetString(), buffer.GetSize())) {
        engine::log("facebook: cannot write %s; the login lasts for this run only", path.c_str());
        return false;
    }
    return true;
}

bool DesktopFacebook::isLoggedIn() {
    loadSession();
    return session_.loggedIn;
}

void DesktopFacebook::requestReadPermissions(const std::vector<std::string>& permissions) {
    loadSession();
    std::string list;
    for (const std::string& p : permissions) list += (list.empty() ? "" : ",") + p;

    bool haveProfile = !profileName_.empty() || !profileEmail_.empty();
    if (!haveProfile && session_.loggedIn) {
        // Still logged in from an earlier run: the permission is granted on that login.
        reportLogin(true, "logged in as " + session_.name, list);
        return;
    }
    if (!haveProfile) {
        engine::log("facebook: login failed: no profile is set (--fb-name / --fb-email)");
        reportLogin(false, "no Facebook profile is set on this computer", list);
        return;
    }
    // The profile of the settings replaces a stored one; another email is another player.
    if (session_.id.empty() || session_.email != profileEmail_) session_.id = makeUserId();
    session_.loggedIn = true;
    session_.name = profileName_;
    session_.email = profileEmail_;
    saveSession();
    // The profile's name and e-mail are the player's own: not written to the log.
    engine::log("facebook: logged in");
    reportLogin(true, "logged in", list);
}

// Both callbacks run in one post, onLogin before onPermission, with the same outcome.
void DesktopFacebook::reportLogin(bool ok, const std::string& message, const std::string& permissions) {
    deferred_.post([this, ok, message, permissions] {
        if (!listener_) return;
        listener_->onLogin(ok, message);
        listener_->onPermission(ok, permissions);
    });
}

void DesktopFacebook::logout() {
    // Loading first sets loaded_, so a later call cannot read the old file back over the cleared
    // session, even when the save below fails.
    loadSession();
    // Drops the id too, so the next login with a profile makes a new one.
    session_ = Session{};
    saveSession();
    engine::log("facebook: logged out");
}

std::string DesktopFacebook::getUserID() {
    loadSession();
    return session_.loggedIn ? session_.id : std::string();
}

// Encoding keeps a ? or & inside the link from being read as part of the sharer's own query.
// sharerUrl_ has to come without a query, since "?u=" is added every time.
std::string DesktopFacebook::sharerAddress(const std::string& link) const {
    return sharerUrl_ + "?u=" + percentEncode(link);
}

void DesktopFacebook::dialog(const FacebookShareRecord& record) {
    if (record.kind != FacebookShareRecord::Kind::Link) {
        deferred_.post([this] {
            if (listener_) listener_->onSharedFailed("only link shares are possible on this computer");
        });
        return;
    }
    if (record.link.empty()) {
        deferred_.post([this] {
            if (listener_) listener_->onSharedFailed("the share has no link");
        });
        return;
    }
    // Class, name and signature are those that DesktopHost::install registers and must stay in
    // step with them. The signature is JNI notation for one string in and nothing out.
    HostBridge::instance().callVoid(kHostActivityClass, "openLink", "(Ljava/lang/String;)V",
                                    {sharerAddress(record.link)});
    // Tells that the address was handed over, not that anything was posted; no result of the call
    // is checked.
    deferred_.post([this] {
        if (listener_) listener_->onSharedSuccess("the web sharer was opened");
    });
}

std::string DesktopFacebook::meAnswer(const FacebookParams& params) const {
    // The fields asked for (all when none are named); the id always comes.
    bool all = true;
    std::string fields;
    if (auto it = params.find("fields"); it != params.end()) {
        all = false;
        // The added commas let wants match whole names: "name,email" becomes ",name,email,", which
        // contains ",name," but not ",mail,". An empty value becomes ",,", so only the id is
        // answered.
        fields = "," + it->second + ",";
    }
    auto wants = [&](const char* f) { return all || fields.find(std::string(",") + f + ",") != std::string::npos; };

    rapidjson::StringBuffer buffer;
    JsonWriter w(buffer);
    w.StartObject();
    w.Key("id");
    writeText(w, session_.id);
    if (wants("name")) {
        w.Key("name");
        writeText(w, session_.name);
    }
    if (wants("email") && !session_.email.empty()) {
        w.Key("email");
        writeText(w, session_.email);
    }
    if (wants("picture")) {
        // The nesting under data follows the Graph API's picture field.
        w.Key("picture");
        w.StartObject();
        w.Key("data");
        w.StartObject();
        w.Key("is_silhouette");
        w.Bool(true);
        w.Key("url");
        w.String("");
        w.EndObject();
        w.EndObject();
    }
    w.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize());
}

void DesktopFacebook::api(const std::string& path, const std::string& method, const FacebookParams& params,
                          const std::string& tag) {
    loadSession();
    std::string answer;
    // Path is checked before method and login, so an unknown path gives code 100 even when logged
    // out. The answer is built now and delivered later, so a logout in between does not change it.
    if (path != "me" && path != "/me")
        answer = errorJson(100, "the path \"" + path + "\" is not available on this computer");
    else if (method != "GET")
        answer = errorJson(100, "only GET is possible on \"me\"");
    else if (!session_.loggedIn)
        answer = errorJson(190, "not logged in");
    else
        answer = meAnswer(params);
    deferred_.post([this, tag, answer] {
        if (listener_) listener_->onAPI(tag, answer);
    });
}

void DesktopFacebook::requestInvitableFriends(const FacebookParams& params) {
    (void)params;
    // No friend list exists on the desktop.
    deferred_.post([this] {
        if (listener_) listener_->onRequestInvitableFriends({});
    });
}

void DesktopFacebook::inviteFriendsWithInviteIds(const std::vector<std::string>& ids, const std::string& title,
                                                 const std::string& message) {
    engine::log("facebook: invite %zu friends (\"%s\": \"%s\")", ids.size(), title.c_str(), message.c_str());
    // No invitation is sent: the outcome depends only on whether ids is empty, and 3 ids give
    // "invited 3 friends".
    bool success = !ids.empty();
    std::string text = success ? "invited " + std::to_string(ids.size()) + " friends" : "no friends to invite";
    deferred_.post([this, success, text] {
        if (listener_) listener_->onInviteFriendsWithInviteIdsResult(success, text);
    });
}

}  // namespace platform
