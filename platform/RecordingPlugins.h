// Recording doubles of every plug-in, for game tests: each records every call with its arguments
// in a CallLog, answers queries from values the test sets, and hands the test its listener so the
// test can fire any callback. `installRecordingPlugins()` puts a fresh set in the registry.
#pragma once

#include <memory>
#include <set>
#include <string>

#include "platform/CallLog.h"
#include "platform/Plugins.h"

namespace platform {

class RecordingAds : public AdsPlugin {
public:
    void init() override;
    void setListener(AdsListener* listener) override;
    AdsListener* listener() const override { return listener_; }
    void cache(const std::string& name) override;
    bool isAvailable(const std::string& name) override;
    void show(const std::string& name) override;
    void hide(const std::string& name) override;

    // What isAvailable answers for `name` (false until set).
    void setAvailable(const std::string& name, bool available);

    CallLog log;
    // Shared with the other doubles of a set (may be null).
    std::shared_ptr<CallLog> all;

private:
    AdsListener* listener_ = nullptr;
    std::set<std::string> available_;
};

class RecordingFacebook : public FacebookPlugin {
public:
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

    // What isLoggedIn answers (false until set); a logout sets it false.
    void setLoggedIn(bool loggedIn) { loggedIn_ = loggedIn; }
    void setUserId(const std::string& id) { userId_ = id; }

    // Arguments are recorded as text: lists joined with ",", maps as "k=v" joined with "&",
    // the share record as kind, link, title, text, image.
    CallLog log;
    // Shared with the other doubles of a set (may be null).
    std::shared_ptr<CallLog> all;

private:
    FacebookListener* listener_ = nullptr;
    bool loggedIn_ = false;
    std::string userId_;
};

class RecordingPush : public PushPlugin {
public:
    void init() override;
    void setListener(PushListener* listener) override;
    PushListener* listener() const override { return listener_; }
    void idsAvailable() override;
    void sendTag(const std::string& key, const std::string& value) override;
    void getTags() override;
    void setSubscription(bool enabled) override;

    CallLog log;
    // Shared with the other doubles of a set (may be null).
    std::shared_ptr<CallLog> all;

private:
    PushListener* listener_ = nullptr;
};

class RecordingShare : public SharePlugin {
public:
    void init() override;
    void setListener(ShareListener* listener) override;
    ShareListener* listener() const override { return listener_; }
    void setFileProviderAuthorities(const std::string& authorities) override;
    void share(const ShareRecord& record) override;

    // Recorded share: text, title, image, link, dialog flag ("1"/"0"), platform number.
    CallLog log;
    // Shared with the other doubles of a set (may be null).
    std::shared_ptr<CallLog> all;

private:
    ShareListener* listener_ = nullptr;
};

class RecordingAnalytics : public AnalyticsPlugin {
public:
    void init() override;
    void setUserId(const std::string& userId) override;
    void logEvent(const std::string& name, const AnalyticsParams& params) override;

    // logEvent is recorded as the name followed by "key=value" per parameter, in key order.
    CallLog log;
    // Shared with the other doubles of a set (may be null).
    std::shared_ptr<CallLog> all;
};

// One set of doubles, installed in the registry.
struct RecordingPlugins {
    std::shared_ptr<RecordingAds> ads;
    std::shared_ptr<RecordingFacebook> facebook;
    std::shared_ptr<RecordingPush> push;
    std::shared_ptr<RecordingShare> share;
    std::shared_ptr<RecordingAnalytics> analytics;

    // Every plug-in's calls in the order they came, each op prefixed with its plug-in
    // ("share.init", "push.init", ...), for start-order checks.
    std::shared_ptr<CallLog> all;
};

// Makes a fresh set of doubles and installs them in the registry.
RecordingPlugins installRecordingPlugins();

}  // namespace platform
