// The analytics plug-in contract: named events with text parameters, tagged with the player's id.
// Used by the game's level lookups, hint dialog, share button, banners and gift codes.
#pragma once

#include <map>
#include <string>

namespace platform {

using AnalyticsParams = std::map<std::string, std::string>;

class AnalyticsPlugin {
public:
    virtual ~AnalyticsPlugin() = default;

    // Starts the plug-in; called once at launch.
    virtual void init() = 0;
    // The id that later events carry (the push service's user id).
    virtual void setUserId(const std::string& userId) = 0;
    // Records one event; nothing is read back.
    virtual void logEvent(const std::string& name, const AnalyticsParams& params) = 0;
};

}  // namespace platform
