// Desktop Facebook: the login is kept in "facebook-session.json" in the writable folder. A login
// (the permission request) succeeds with the profile set by `--fb-name` / `--fb-email` (or
// GLIMZO_FB_NAME / GLIMZO_FB_EMAIL) and fails when none is set. The link share opens the web sharer
// through the host's open-link; the Graph "me" call answers with the stored profile.
#pragma once

#include <string>

#include "platform/Deferred.h"
#include "platform/FacebookPlugin.h"

namespace platform {

class DesktopFacebook : public FacebookPlugin {
public:
    // The profile a login succeeds with (both empty: logins fail), and the web sharer address.
    DesktopFacebook(std::string profileName, std::string profileEmail, std::string sharerUrl);

    void init() override;
    void setListener(FacebookListener* listener) override;
    FacebookListener* listener() const override { return listener_; }
    bool isLoggedIn() override;
    void requestReadPermissions(const std::vector<std::string>& permissions) override;
    void logout() override;
    std::string getUserID() override;
    void dialog(const FacebookShareRecord& record) override;
    void api(const std::string& path, const std::string& method, const FacebookParams& params,
             const std::string& tag) override;
    void requestInvitableFriends(const FacebookParams& params) override;
    void inviteFriendsWithInviteIds(const std::vector<std::string>& ids, const std::string& title,
                                    const std::string& message) override;

    // The web sharer address a link share opens.
    std::string sharerAddress(const std::string& link) const;

private:
    struct Session {
        bool loggedIn = false;
        std::string id;
        std::string name;
        std::string email;
    };
    void loadSession();
    // Tells the listener, on a later frame, the login's outcome and the permissions it covers.
    void reportLogin(bool ok, const std::string& message, const std::string& permissions);
    bool saveSession() const;
    std::string meAnswer(const FacebookParams& params) const;

    std::string profileName_;
    std::string profileEmail_;
    std::string sharerUrl_;
    FacebookListener* listener_ = nullptr;
    Session session_;
    bool loaded_ = false;
    Deferred deferred_;
};

}  // namespace platform
