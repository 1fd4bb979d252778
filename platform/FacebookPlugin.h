// The Facebook plug-in contract: login through a read-permission request, the link share dialog,
// Graph API calls, and friend invitations. The game's Facebook listener singleton receives the
// callbacks; the main menu and the settings dialog reach the plug-in through that listener.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace platform {

// What the share dialog shares. The game only shares links.
struct FacebookShareRecord {
    enum class Kind { Link, Photo };
    Kind kind = Kind::Link;
    std::string link;
    std::string title;
    std::string text;
    std::string imagePath;
};

// One player as the plug-in reports it (invitable friends, the user-info callback).
struct FacebookUser {
    std::string id;
    std::string name;
    std::string firstName;
    std::string lastName;
    std::string pictureUrl;
};

using FacebookParams = std::map<std::string, std::string>;

// Callbacks of the Facebook plug-in, in slot order. All arrive on the main thread.
class FacebookListener {
public:
    virtual ~FacebookListener() = default;

    // The outcome of a login (started by a permission request).
    virtual void onLogin(bool success, const std::string& message) { (void)success, (void)message; }
    virtual void onSharedSuccess(const std::string& message) { (void)message; }
    virtual void onSharedFailed(const std::string& message) { (void)message; }
    virtual void onSharedCancel() {}
    // A Graph API answer: the tag given with the call and the answer's JSON text.
    virtual void onAPI(const std::string& tag, const std::string& jsonText) { (void)tag, (void)jsonText; }
    virtual void onPermission(bool success, const std::string& message) { (void)success, (void)message; }
    virtual void onFetchFriends(bool success, const std::string& message) { (void)success, (void)message; }
    // The players the user may invite.
    virtual void onRequestInvitableFriends(const std::vector<FacebookUser>& friends) { (void)friends; }
    virtual void onInviteFriendsWithInviteIdsResult(bool success, const std::string& message) {
        (void)success, (void)message;
    }
    virtual void onInviteFriendsResult(bool success, const std::string& message) { (void)success, (void)message; }
    virtual void onGetUserInfo(const FacebookUser& user) { (void)user; }
    virtual void onRequestGiftResult(bool success, const std::string& message) { (void)success, (void)message; }
    virtual void onSendGiftResult(bool success, const std::string& message) { (void)success, (void)message; }
    virtual void onGameRequest(bool success, const std::string& message) { (void)success, (void)message; }
};

class FacebookPlugin {
public:
    virtual ~FacebookPlugin() = default;

    // Starts the plug-in; called once at launch.
    virtual void init() = 0;
    // The listener that receives every callback; null stops them. Not owned.
    virtual void setListener(FacebookListener* listener) = 0;
    virtual FacebookListener* listener() const = 0;
    // True once a login succeeded in this or an earlier run (and no logout followed).
    virtual bool isLoggedIn() = 0;
    // Asks for read permissions; logs the player in as part of it, then onLogin and onPermission follow.
    virtual void requestReadPermissions(const std::vector<std::string>& permissions) = 0;
    // Forgets the login.
    virtual void logout() = 0;
    // The logged-in player's id, empty when logged out.
    virtual std::string getUserID() = 0;
    // Opens the share dialog; onSharedSuccess / onSharedFailed / onSharedCancel follow.
    virtual void dialog(const FacebookShareRecord& record) = 0;
    // A Graph API call; the answer arrives through onAPI with the same tag.
    virtual void api(const std::string& path, const std::string& method, const FacebookParams& params,
                     const std::string& tag) = 0;
    // Asks for the players the user may invite; onRequestInvitableFriends follows.
    virtual void requestInvitableFriends(const FacebookParams& params) = 0;
    // Invites the players with these ids; onInviteFriendsWithInviteIdsResult follows.
    virtual void inviteFriendsWithInviteIds(const std::vector<std::string>& ids, const std::string& title,
                                            const std::string& message) = 0;
};

}  // namespace platform
