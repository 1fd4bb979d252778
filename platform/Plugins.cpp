/*
 * Holds one shared pointer per plug-in in a single registry. An accessor looks at its slot, builds
 * the desktop class there if the slot is empty, and returns a reference to what the slot holds, so
 * repeated calls reach the same object. The setters overwrite a slot without building anything.
 */
#include "platform/Plugins.h"

#include "platform/Config.h"
#include "platform/DesktopAds.h"
#include "platform/DesktopAnalytics.h"
#include "platform/DesktopFacebook.h"
#include "platform/DesktopPush.h"
#include "platform/DesktopShare.h"

namespace platform {
namespace {

struct Registry {
    std::shared_ptr<AdsPlugin> ads;
    std::shared_ptr<FacebookPlugin> facebook;
    std::shared_ptr<PushPlugin> push;
    std::shared_ptr<SharePlugin> share;
    std::shared_ptr<AnalyticsPlugin> analytics;
};

Registry& registry() {
    static Registry r;
    return r;
}

}  // namespace

AdsPlugin& ads() {
    auto& p = registry().ads;
    // Config is consulted only while the slot is empty; once a plug-in sits there, a changed
    // adsEnabled is not looked at until the slot is emptied.
    if (!p) p = std::make_shared<DesktopAds>(Config::current().adsEnabled);
    return *p;
}

FacebookPlugin& facebook() {
    auto& p = registry().facebook;
    if (!p) {
        const Config& c = Config::current();
        p = std::make_shared<DesktopFacebook>(c.facebookName, c.facebookEmail, c.facebookSharerUrl);
    }
    return *p;
}

PushPlugin& push() {
    auto& p = registry().push;
    if (!p) {
        const Config& c = Config::current();
        p = std::make_shared<DesktopPush>(c.notificationFile, c.backendUrl);
    }
    return *p;
}

SharePlugin& share() {
    auto& p = registry().share;
    if (!p) p = std::make_shared<DesktopShare>();
    return *p;
}

AnalyticsPlugin& analytics() {
    auto& p = registry().analytics;
    if (!p) p = std::make_shared<DesktopAnalytics>();
    return *p;
}

// Replacing a plug-in drops the registry's share of the old one, so a reference obtained from
// ads() earlier must not be used afterwards unless someone else still owns that object.
void setAdsPlugin(std::shared_ptr<AdsPlugin> plugin) { registry().ads = std::move(plugin); }
void setFacebookPlugin(std::shared_ptr<FacebookPlugin> plugin) { registry().facebook = std::move(plugin); }
void setPushPlugin(std::shared_ptr<PushPlugin> plugin) { registry().push = std::move(plugin); }
void setSharePlugin(std::shared_ptr<SharePlugin> plugin) { registry().share = std::move(plugin); }
void setAnalyticsPlugin(std::shared_ptr<AnalyticsPlugin> plugin) { registry().analytics = std::move(plugin); }

void resetPlugins() { registry() = Registry{}; }

}  // namespace platform
