#include "game/social/ZorvFacebookListener.h"

#include <rapidjson/document.h>

#include "engine/Json.h"
#include "engine/Log.h"
#include "game/state/BackendPort.h"
#include "game/state/DataGameManager.h"
#include "platform/Plugins.h"

namespace {
const char* const kReadPermission = "public_profile";
const char* const kInviteTitle = "Quizmerra";
const char* const kInviteMessage = "It's fantastic game. Play Now!";
}  // namespace

ZorvFacebookListener* ZorvFacebookListener::s_instance = nullptr;
int ZorvFacebookListener::typeShare = ZorvFacebookListener::PendingNone;
std::string ZorvFacebookListener::title;
std::string ZorvFacebookListener::content;
std::string ZorvFacebookListener::link;
ZorvFacebookListener* ZorvFacebookListener::getInstance() {
    if (!s_instance) s_instance = new ZorvFacebookListener();
    return s_instance;
}

void ZorvFacebookListener::requestLogin(PendingAction action) {
    // Only the latest action waits: a new one replaces what was pending.
    typeShare = action;
    platform::facebook().requestReadPermissions({kReadPermission});
}

// Only asks for the list; the sending happens in `onRequestInvitableFriends` once the friends
// arrive.
void ZorvFacebookListener::requestInvitableFriends() { platform::facebook().requestInvitableFriends({}); }

void ZorvFacebookListener::shareFacebook(const std::string& shareTitle, const std::string& shareContent,
                                         const std::string& shareLink) {
    // The texts are stored before the login check because `onLogin` has only these statics to
    // repeat the share from.
    title = shareTitle;
    content = shareContent;
    link = shareLink;
    if (!platform::facebook().isLoggedIn()) {
        requestLogin(PendingShare);
        return;
    }
    platform::FacebookShareRecord record;
    record.kind = platform::FacebookShareRecord::Kind::Link;
    record.link = link;
    record.title = title;
    record.text = content;
    platform::facebook().dialog(record);
}

// Unlike a share, an invitation has no texts to keep, so the pending action alone is enough to
// resume it.
void ZorvFacebookListener::inviteFriends() {
    if (!platform::facebook().isLoggedIn()) {
        requestLogin(PendingInvite);
        return;
    }
    requestInvitableFriends();
}

// The last argument is the tag that comes back to `onAPI`, where it appears only in the log.
void ZorvFacebookListener::getUserInfo() {
    platform::facebook().api("me", "GET", {{"fields", "name,email,picture"}}, "me");
}

void ZorvFacebookListener::onLogin(bool success, const std::string& message) {
    engine::log("facebook login %s: %s", success ? "succeeded" : "failed", message.c_str());
    // A failed login keeps the action waiting for the next one.
    if (!success) return;
    // An email made up by `generateName` does not count as a real one, so such a player's profile
    // is still requested.
    if (!DataGameManager::getInstance()->isGetEmail()) getUserInfo();
    switch (typeShare) {
        case PendingShare:
            // Cleared before the call, because `shareFacebook` sets it again if the plug-in still
            // reports the player as logged out; clearing it afterwards would lose that waiting
            // share.
            typeShare = PendingNone;
            // The arguments are the statics themselves, so the assignments inside leave the texts
            // unchanged.
            shareFacebook(title, content, link);
            break;
        case PendingInvite:
            requestInvitableFriends();
            typeShare = PendingNone;
            break;
        default:
            break;
    }
}

void ZorvFacebookListener::onSharedSuccess(const std::string& message) {
    engine::log("facebook share succeeded: %s", message.c_str());
}

// Nothing is retried after a failure; the texts stay in the statics until the next share replaces
// them.
void ZorvFacebookListener::onSharedFailed(const std::string& message) {
    engine::log("facebook share failed: %s", message.c_str());
}

void ZorvFacebookListener::onSharedCancel() { engine::log("facebook share cancelled"); }

void ZorvFacebookListener::onAPI(const std::string& tag, const std::string& jsonText) {
    DataGameManager* data = DataGameManager::getInstance();
    rapidjson::Document doc;
    std::string why;
    if (!engine::parseJson(doc, jsonText, &why) || !doc.IsObject()) {
        engine::log("facebook api %s: the answer is not a JSON object (%s); keeping the stored profile",
                    tag.c_str(), why.empty() ? "another JSON type" : why.c_str());
    } else {
        auto email = doc.FindMember("email");
        if (email != doc.MemberEnd() && email->value.IsString()) data->setEmail(email->value.GetString());
        auto name = doc.FindMember("name");
        if (name != doc.MemberEnd() && name->value.IsString()) data->setName(name->value.GetString());
    }
    // The report goes out with whatever identity the store now holds.
    if (BackendPort* backend = BackendPort::installed()) backend->reportPlayer();
}

void ZorvFacebookListener::onPermission(bool success, const std::string& message) {
    engine::log("facebook permission %s: %s", success ? "granted" : "refused", message.c_str());
}

void ZorvFacebookListener::onFetchFriends(bool success, const std::string& message) {
    engine::log("facebook friends %s: %s", success ? "fetched" : "failed", message.c_str());
}

// The ids keep the order of the list, and an empty list is passed on as it is.
void ZorvFacebookListener::onRequestInvitableFriends(const std::vector<platform::FacebookUser>& friends) {
    std::vector<std::string> ids;
    ids.reserve(friends.size());
    for (const platform::FacebookUser& user : friends) ids.push_back(user.id);
    platform::facebook().inviteFriendsWithInviteIds(ids, kInviteTitle, kInviteMessage);
}

void ZorvFacebookListener::onInviteFriendsWithInviteIdsResult(bool success, const std::string& message) {
    engine::log("facebook invitation %s: %s", success ? "sent" : "failed", message.c_str());
}

void ZorvFacebookListener::onInviteFriendsResult(bool success, const std::string& message) {
    engine::log("facebook invitation %s: %s", success ? "sent" : "failed", message.c_str());
}

void ZorvFacebookListener::onGetUserInfo(const platform::FacebookUser& user) {
    (void)user;
    engine::log("facebook user info received");
}
