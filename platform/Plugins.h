// The process-wide plug-in registry. Game code reaches every plug-in through these accessors, so a
// phone port (or a test) swaps implementations in one place. Until one is installed, an accessor
// makes and keeps the desktop implementation.
#pragma once

#include <memory>

#include "platform/AdsPlugin.h"
#include "platform/AnalyticsPlugin.h"
#include "platform/FacebookPlugin.h"
#include "platform/PushPlugin.h"
#include "platform/SharePlugin.h"

namespace platform {

// The installed plug-ins. Main thread only.
AdsPlugin& ads();
FacebookPlugin& facebook();
PushPlugin& push();
SharePlugin& share();
AnalyticsPlugin& analytics();

// Installs an implementation; null goes back to the desktop one on next use.
void setAdsPlugin(std::shared_ptr<AdsPlugin> plugin);
void setFacebookPlugin(std::shared_ptr<FacebookPlugin> plugin);
void setPushPlugin(std::shared_ptr<PushPlugin> plugin);
void setSharePlugin(std::shared_ptr<SharePlugin> plugin);
void setAnalyticsPlugin(std::shared_ptr<AnalyticsPlugin> plugin);

// Drops every installed plug-in (tests call this between cases).
void resetPlugins();

}  // namespace platform
