// Settings of the build and their run-time overrides: the backend address, plug-in identifiers, the
// game's links, and the desktop plug-ins' own switches. Read once at start-up by the game's main;
// the platform parts and the game read `Config::current()`.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/CommandLine.h"

namespace platform {

// Values compiled in from the CMake cache (generated unit BuildConfig.cpp).
struct BuildDefaults {
    const char* backendUrl;
    const char* adAppId;
    const char* adUnitBanner;
    const char* adUnitInterstitial;
    const char* adUnitRewarded;
    const char* facebookAppId;
    const char* pushAppId;
    const char* packageId;
    const char* webUrl;
    const char* facebookPageUrl;
    const char* storeUrl;
    const char* storeWebUrl;
    const char* facebookSharerUrl;
};
const BuildDefaults& buildDefaults();

// The settings in force. Command-line options win over environment variables, which win over the
// build's values.
struct Config {
    // Settings of the build (option / environment variable in brackets).
    std::string backendUrl;          // --backend / GLIMZO_BACKEND
    std::string adAppId;             // --ad-app-id / GLIMZO_AD_APP_ID
    std::string adUnitBanner;        // --ad-unit-banner / GLIMZO_AD_UNIT_BANNER
    std::string adUnitInterstitial;  // --ad-unit-interstitial / GLIMZO_AD_UNIT_INTERSTITIAL
    std::string adUnitRewarded;      // --ad-unit-rewarded / GLIMZO_AD_UNIT_REWARDED
    std::string facebookAppId;       // --facebook-app-id / GLIMZO_FACEBOOK_APP_ID
    std::string pushAppId;           // --push-app-id / GLIMZO_PUSH_APP_ID
    std::string packageId;           // --package-id / GLIMZO_PACKAGE_ID
    std::string webUrl;              // --web-url / GLIMZO_WEB_URL
    std::string facebookPageUrl;     // --facebook-page / GLIMZO_FACEBOOK_PAGE
    std::string storeUrl;            // --store-url / GLIMZO_STORE_URL
    std::string storeWebUrl;         // --store-web-url / GLIMZO_STORE_WEB_URL
    std::string facebookSharerUrl;   // --facebook-sharer / GLIMZO_FACEBOOK_SHARER

    // Desktop switches.
    bool adsEnabled = true;          // --no-ads, --ads on|off / GLIMZO_ADS=on|off
    std::string facebookName;        // --fb-name / GLIMZO_FB_NAME: the profile a login succeeds with
    std::string facebookEmail;       // --fb-email / GLIMZO_FB_EMAIL
    std::string notificationFile;    // --notification FILE / GLIMZO_NOTIFICATION
    bool headless = false;           // --headless / GLIMZO_HEADLESS=1: links are recorded, not opened
    std::string linkOpener;          // --link-opener PROGRAM / GLIMZO_LINK_OPENER (default xdg-open)

    // The build's values with no override applied.
    static Config defaults();

    // Builds the settings from `args` (argv without the program name; unknown options are left
    // for others) and the environment, read through `getEnv`.
    static Config fromArgs(const std::vector<std::string>& args,
                           const std::function<const char*(const char*)>& getEnv);

    // The options fromArgs reads, for the program's command-line check and its usage text.
    static const std::vector<engine::OptionSpec>& optionSpecs();

    // The process-wide settings; the build's values until `setCurrent` is called.
    static const Config& current();
    static void setCurrent(const Config& config);

    // Reads argv and the process environment and makes the result current.
    static void load(int argc, char** argv);
};

}  // namespace platform
