// Build settings and their overrides: option before environment before build, every setting's names.
#include <gtest/gtest.h>

#include <map>

#include "platform/Config.h"

namespace {

using platform::Config;

// Builds a Config from given arguments and a map standing in for the environment, so the real
// variables of the process cannot affect a test. The lookup answers null for an unset name, as
// getenv does, and otherwise points into the map, which lives until fromArgs has returned. The
// tests below use it to check defaults, precedence, names and odd input.
Config build(const std::vector<std::string>& args, const std::map<std::string, std::string>& env) {
    return Config::fromArgs(args, [&env](const char* name) -> const char* {
        auto it = env.find(name);
        return it == env.end() ? nullptr : it->second.c_str();
    });
}

TEST(Config, theBuildSettingsApplyWhenNothingOverridesThem) {
    Config c = build({}, {});
    EXPECT_EQ(c.backendUrl, "http://127.0.0.1:8080");
    // The store address ends in the package id checked next, so the two have to change together.
    EXPECT_EQ(c.storeUrl, "market://details?id=morvane.studio.glimzo");
    EXPECT_EQ(c.packageId, "morvane.studio.glimzo");
    EXPECT_TRUE(c.adsEnabled);
    EXPECT_FALSE(c.headless);
    EXPECT_EQ(c.linkOpener, "xdg-open");
}

TEST(Config, anOptionBeatsTheEnvironmentWhichBeatsTheBuild) {
    std::map<std::string, std::string> env{{"GLIMZO_BACKEND", "http://env:1"}, {"GLIMZO_FB_NAME", "Env Name"}};
    Config fromEnv = build({}, env);
    EXPECT_EQ(fromEnv.backendUrl, "http://env:1");
    EXPECT_EQ(fromEnv.facebookName, "Env Name");

    // Uses both ways of writing an option, with the value as the next argument and after an equals
    // sign. The name setting is covered here and not in the table below.
    Config both = build({"--backend", "http://opt:2", "--fb-name=Opt Name"}, env);
    EXPECT_EQ(both.backendUrl, "http://opt:2");
    EXPECT_EQ(both.facebookName, "Opt Name");
}

TEST(Config, everyTextSettingHasItsOptionAndVariable) {
    struct Case {
        const char* option;
        const char* env;
        // A pointer to member lets one loop read a different field of Config for each row. A new
        // text setting needs only a new row.
        std::string Config::*member;
    };
    const Case cases[] = {
        {"--backend", "GLIMZO_BACKEND", &Config::backendUrl},
        {"--ad-app-id", "GLIMZO_AD_APP_ID", &Config::adAppId},
        {"--ad-unit-banner", "GLIMZO_AD_UNIT_BANNER", &Config::adUnitBanner},
        {"--ad-unit-interstitial", "GLIMZO_AD_UNIT_INTERSTITIAL", &Config::adUnitInterstitial},
        {"--ad-unit-rewarded", "GLIMZO_AD_UNIT_REWARDED", &Config::adUnitRewarded},
        {"--facebook-app-id", "GLIMZO_FACEBOOK_APP_ID", &Config::facebookAppId},
        {"--push-app-id", "GLIMZO_PUSH_APP_ID", &Config::pushAppId},
        {"--web-url", "GLIMZO_WEB_URL", &Config::webUrl},
        {"--facebook-page", "GLIMZO_FACEBOOK_PAGE", &Config::facebookPageUrl},
        {"--store-url", "GLIMZO_STORE_URL", &Config::storeUrl},
        {"--store-web-url", "GLIMZO_STORE_WEB_URL", &Config::storeWebUrl},
        {"--fb-email", "GLIMZO_FB_EMAIL", &Config::facebookEmail},
        {"--notification", "GLIMZO_NOTIFICATION", &Config::notificationFile},
        {"--link-opener", "GLIMZO_LINK_OPENER", &Config::linkOpener},
    };
    for (const Case& c : cases) {
        // Option and variable are tried in separate builds, so that neither can hide a misspelt
        // name of the other.
        EXPECT_EQ(build({c.option, "from-option"}, {}).*(c.member), "from-option") << c.option;
        EXPECT_EQ(build({}, {{c.env, "from-env"}}).*(c.member), "from-env") << c.env;
    }
}

// Ads start on and headless starts off in the build settings, so each check but the "maybe" one
// has to move a switch or win over another source.
TEST(Config, adsAndHeadlessSwitchesReadFlagsAndOnOffValues) {
    EXPECT_FALSE(build({"--no-ads"}, {}).adsEnabled);
    EXPECT_FALSE(build({}, {{"GLIMZO_ADS", "off"}}).adsEnabled);
    EXPECT_TRUE(build({"--ads", "on"}, {{"GLIMZO_ADS", "off"}}).adsEnabled);
    // A value that is neither on nor off keeps what was there.
    EXPECT_TRUE(build({}, {{"GLIMZO_ADS", "maybe"}}).adsEnabled);
    EXPECT_TRUE(build({"--headless"}, {}).headless);
    EXPECT_TRUE(build({}, {{"GLIMZO_HEADLESS", "1"}}).headless);
}

TEST(Config, unknownOptionsAreLeftAloneAndAMissingValueTakesNoOtherOption) {
    // "--backend" is followed by another option, so it gets no value and keeps the build's
    // address. Had it swallowed "--headless", both checks below would fail. The unknown options
    // and their values are passed over.
    Config c = build({"--data-dir", "/tmp/x", "--backend", "--headless", "--seed", "4"}, {});
    EXPECT_EQ(c.backendUrl, "http://127.0.0.1:8080");
    EXPECT_TRUE(c.headless);
}

}  // namespace
