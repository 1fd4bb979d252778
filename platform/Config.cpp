#include "platform/Config.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "engine/Log.h"

namespace platform {
namespace {

struct TextSetting {
    const char* option;
    const char* env;
    std::string Config::*member;
};

// A new text setting needs its member and a row here; both loops in fromArgs then pick it up.
// Option names must differ, since the search stops at the first match.
const TextSetting kTextSettings[] = {
    {"--backend", "GLIMZO_BACKEND", &Config::backendUrl},
    {"--ad-app-id", "GLIMZO_AD_APP_ID", &Config::adAppId},
    {"--ad-unit-banner", "GLIMZO_AD_UNIT_BANNER", &Config::adUnitBanner},
    {"--ad-unit-interstitial", "GLIMZO_AD_UNIT_INTERSTITIAL", &Config::adUnitInterstitial},
    {"--ad-unit-rewarded", "GLIMZO_AD_UNIT_REWARDED", &Config::adUnitRewarded},
    {"--facebook-app-id", "GLIMZO_FACEBOOK_APP_ID", &Config::facebookAppId},
    {"--push-app-id", "GLIMZO_PUSH_APP_ID", &Config::pushAppId},
    {"--package-id", "GLIMZO_PACKAGE_ID", &Config::packageId},
    {"--web-url", "GLIMZO_WEB_URL", &Config::webUrl},
    {"--facebook-page", "GLIMZO_FACEBOOK_PAGE", &Config::facebookPageUrl},
    {"--store-url", "GLIMZO_STORE_URL", &Config::storeUrl},
    {"--store-web-url", "GLIMZO_STORE_WEB_URL", &Config::storeWebUrl},
    {"--facebook-sharer", "GLIMZO_FACEBOOK_SHARER", &Config::facebookSharerUrl},
    {"--fb-name", "GLIMZO_FB_NAME", &Config::facebookName},
    {"--fb-email", "GLIMZO_FB_EMAIL", &Config::facebookEmail},
    {"--notification", "GLIMZO_NOTIFICATION", &Config::notificationFile},
    {"--link-opener", "GLIMZO_LINK_OPENER", &Config::linkOpener},
};

// "on"/"off" style switch values; anything else keeps `fallback` and is logged.
bool parseSwitch(const std::string& name, const std::string& value, bool fallback) {
    // Compared without regard to case, so "ON" and "Yes" both switch on.
    static const char* const kOn[] = {"1", "on", "yes", "true"};
    static const char* const kOff[] = {"0", "off", "no", "false"};
    for (const char* v : kOn)
        if (strcasecmp(value.c_str(), v) == 0) return true;
    for (const char* v : kOff)
        if (strcasecmp(value.c_str(), v) == 0) return false;
    engine::log("config: %s has unknown value \"%s\" (expected on or off); keeping %s", name.c_str(),
                value.c_str(), fallback ? "on" : "off");
    return fallback;
}

std::mutex& currentMutex() {
    static std::mutex m;
    return m;
}

Config& currentStorage() {
    static Config config = Config::defaults();
    return config;
}

}  // namespace

Config Config::defaults() {
    const BuildDefaults& d = buildDefaults();
    Config c;
    c.backendUrl = d.backendUrl;
    c.adAppId = d.adAppId;
    c.adUnitBanner = d.adUnitBanner;
    c.adUnitInterstitial = d.adUnitInterstitial;
    c.adUnitRewarded = d.adUnitRewarded;
    c.facebookAppId = d.facebookAppId;
    c.pushAppId = d.pushAppId;
    c.packageId = d.packageId;
    c.webUrl = d.webUrl;
    c.facebookPageUrl = d.facebookPageUrl;
    c.storeUrl = d.storeUrl;
    c.storeWebUrl = d.storeWebUrl;
    c.facebookSharerUrl = d.facebookSharerUrl;
    // Not a build value: the opener's default is set here, while the profile name, email and
    // notification file stay empty.
    c.linkOpener = "xdg-open";
    return c;
}

Config Config::fromArgs(const std::vector<std::string>& args,
                        const std::function<const char*(const char*)>& getEnv) {
    Config c = defaults();

    // Environment first, so that options given on the command line replace it.
    for (const TextSetting& s : kTextSettings) {
        const char* value = getEnv ? getEnv(s.env) : nullptr;
        // An empty variable counts as unset and leaves the build's value, whereas an option
        // written as "--web-url=" does store an empty text.
        if (value && *value) c.*(s.member) = value;
    }
    if (const char* v = getEnv ? getEnv("GLIMZO_ADS") : nullptr; v && *v)
        c.adsEnabled = parseSwitch("GLIMZO_ADS", v, c.adsEnabled);
    if (const char* v = getEnv ? getEnv("GLIMZO_HEADLESS") : nullptr; v && *v)
        c.headless = parseSwitch("GLIMZO_HEADLESS", v, c.headless);

    // Runs left to right, so the last of several options for the same member wins.
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        std::string name = arg;
        std::string value;
        bool hasInlineValue = false;
        // Only the first equals sign splits: "--web-url=a=b" gives the name "--web-url" and the
        // value "a=b".
        if (size_t eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
            hasInlineValue = true;
        }
        // Takes the value from "--name=value" or from the next argument.
        auto takeValue = [&](std::string& out) {
            if (hasInlineValue) {
                out = value;
                return true;
            }
            // A following argument that starts with "--" is taken as the next option: in
            // "--fb-name --headless" the first is logged as lacking a value and headless still
            // applies. Advancing i keeps a consumed value from being read as an argument itself.
            if (i + 1 < args.size() && args[i + 1].rfind("--", 0) != 0) {
                out = args[++i];
                return true;
            }
            engine::log("config: option %s needs a value; ignored", name.c_str());
            return false;
        };

        if (name == "--no-ads") {
            c.adsEnabled = false;
            continue;
        }
        if (name == "--headless") {
            c.headless = true;
            continue;
        }
        if (name == "--ads") {
            std::string v;
            // An unrecognised word is still consumed here, and the earlier setting stays.
            if (takeValue(v)) c.adsEnabled = parseSwitch("--ads", v, c.adsEnabled);
            continue;
        }
        // An argument that matches no row is passed over without a log line.
        for (const TextSetting& s : kTextSettings) {
            if (name == s.option) {
                std::string v;
                if (takeValue(v)) c.*(s.member) = v;
                break;
            }
        }
    }
    return c;
}

const std::vector<engine::OptionSpec>& Config::optionSpecs() {
    static const std::vector<engine::OptionSpec> specs = [] {
        std::vector<engine::OptionSpec> v = {
            {"backend", true, "--backend URL           backend base address"},
            {"no-ads", false, "--no-ads                the simulated ad network never has an ad"},
            {"ads", true, "--ads on|off            the simulated ad network on or off"},
            {"fb-name", true, "--fb-name NAME, --fb-email EMAIL\n"
                              "                          the profile the desktop Facebook login answers with"},
            {"fb-email", true, ""},
            {"notification", true, "--notification FILE     a push notification (JSON) delivered as opened at start"},
            {"link-opener", true, "--link-opener PROGRAM   program that opens web links (default xdg-open)"},
        };
        // The build's settings, each with its own option (listed in glimzo(6)).
        for (const TextSetting& s : kTextSettings) {
            bool listed = false;
            for (const auto& o : v) listed = listed || std::string("--") + o.name == s.option;
            if (!listed) v.push_back({s.option + 2, true, ""});
        }
        return v;
    }();
    return specs;
}

const Config& Config::current() {
    std::lock_guard<std::mutex> lock(currentMutex());
    return currentStorage();
}

void Config::setCurrent(const Config& config) {
    std::lock_guard<std::mutex> lock(currentMutex());
    currentStorage() = config;
}

void Config::load(int argc, char** argv) {
    std::vector<std::string> args;
    // Starts at 1 to leave out the program name.
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    setCurrent(fromArgs(args, [](const char* name) { return std::getenv(name); }));
}

}  // namespace platform
