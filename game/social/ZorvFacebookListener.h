// The game's Facebook features and the Facebook plug-in's listener: the link share of the main
// menu's share offer, the friend invitation of the settings dialog, and the player's profile once
// logged in. An action that finds the player logged out waits for the login the permission
// request starts, and runs when the plug-in reports that the login succeeded.
#pragma once

#include <string>
#include <vector>

#include "platform/FacebookPlugin.h"

class ZorvFacebookListener : public platform::FacebookListener {
public:
    // The one listener, made on first use and never destroyed.
    static ZorvFacebookListener* getInstance();

    // Shares a link on the player's timeline (after a login when logged out).
    void shareFacebook(const std::string& title, const std::string& content, const std::string& link);
    // Invites the player's invitable friends (after a login when logged out).
    void inviteFriends();
    // Asks the Graph API for the player's name, email and picture.
    void getUserInfo();

    // Plug-in callbacks.
    // A successful login fetches the profile when needed and runs the waiting action.
    void onLogin(bool success, const std::string& message) override;
    void onSharedSuccess(const std::string& message) override;
    void onSharedFailed(const std::string& message) override;
    void onSharedCancel() override;
    // Any Graph answer: stores its email and name, then reports the player to the backend.
    void onAPI(const std::string& tag, const std::string& jsonText) override;
    void onPermission(bool success, const std::string& message) override;
    void onFetchFriends(bool success, const std::string& message) override;
    // Invites every listed friend at once by id.
    void onRequestInvitableFriends(const std::vector<platform::FacebookUser>& friends) override;
    void onInviteFriendsWithInviteIdsResult(bool success, const std::string& message) override;
    void onInviteFriendsResult(bool success, const std::string& message) override;
    void onGetUserInfo(const platform::FacebookUser& user) override;

    // The action waiting for a login.
    enum PendingAction : int { PendingNone = 0, PendingShare = 1, PendingInvite = 2 };

    static ZorvFacebookListener* s_instance;
    static int typeShare;
    // The pending or last link share.
    static std::string title;
    static std::string content;
    static std::string link;

private:
    ZorvFacebookListener() = default;
    void requestLogin(PendingAction action);
    void requestInvitableFriends();
};
