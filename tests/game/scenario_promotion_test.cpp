// The whole promotion road played by the real game, headless, against a glimzo-server seeded by
// its admin tool: a new player meets the install event, follows its banner, comes back with the
// game installed and is paid; redeems a gift code once; sees a house ad; and a banned version
// gets the update alert. Screenshots of each step are kept in the build folder for a look.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <rapidjson/document.h>

#include "support/GameProcess.h"
#include "support/ServerProcess.h"

namespace {

namespace fs = std::filesystem;

std::string readText(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

class PromotionRoad : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.seedDemo());
        shots = fs::current_path() / "scenario-shots" / "promotion";
        fs::create_directories(shots);
        data = fs::path(server.dir()) / "player";
        fs::create_directories(data);
    }
    void config(std::vector<std::string> args) {
        args.insert(args.begin(), {"config", "set", "--package", "morvane.studio.glimzo"});
        ASSERT_EQ(server.admin(args), 0);
    }
    // Plays `script` (the shot names are taken relative to the shot folder) and reads its dump.
    void play(const std::string& script) {
        ASSERT_TRUE(server.start());
        gametest::GameRun run = gametest::runGame(
            data.string(), script,
            {"--backend", server.url(), "--clock", "1798000000", "--tz", "Europe/Paris", "--seed", "3"},
            (fs::path(server.dir()) / "game.log").string());
        ASSERT_TRUE(run.exited && run.exitCode == 0) << readText(fs::path(server.dir()) / "game.log");
        dump.Parse(readText(data / "dump.json").c_str());
        ASSERT_TRUE(dump.IsObject());
    }
    const rapidjson::Value& setting(const char* key) { return dump["settings"][key]; }
    std::string shot(const char* name) const { return "shot " + (shots / name).string() + "\n"; }

    ServerProcess server;
    fs::path shots, data;
    rapidjson::Document dump;
};

TEST_F(PromotionRoad, aNewPlayerFollowsTheEventIsPaidOnceAndRedeemsAGiftCodeOnce) {
    config({"--showad", "10"});
    // The desktop host's list of installed apps stands in for the phone's.
    std::ofstream(data / "installed-apps.txt") << "morvane.studio.pebblestack\n";
    play("wait 0.5\n" + shot("01-first-menu.png") +
         "tap 441 265\nwait 0.5\n"       // the daily bonus's OK
         "tap 360 490\nwait 1\n"         // Play
         "tap 50 1220\nwait 1\n" +       // back to a new menu: the event's banner
         shot("02-event-banner.png") +
         "tap 360 640\nwait 0.5\n"       // the banner: to the store page
         "background\nforeground\nwait 0.2\n" +
         shot("03-event-reward.png") +
         "tap 360 440\nwait 0.2\n"       // OK
         "tap 378 265\nwait 0.5\n"       // the daily bonus's OK again
         "tap 60 1220\nwait 1\n"         // settings
         "tap 360 305\nwait 0.2\n"       // Gift Code
         "tap 360 660\ntext WELCOME50\n"
         "tap 360 480\n" +               // SEND: the answer is still on its way
         shot("04-gift-in-flight.png") + "wait 0.2\n" + shot("05-gift-paid.png") +
         "tap 360 480\nwait 0.2\n" + shot("06-gift-used.png") +
         "dump " + (data / "dump.json").string() + "\nquit\n");

    EXPECT_EQ(setting("gqv_coin").GetInt(), 400) << "150 for the install, 50 for the code";
    EXPECT_STREQ(setting("keyGift").GetString(), R"(["WELCOME50"])");
    const std::string events = setting("events").GetString();
    EXPECT_NE(events.find(R"("i":1,"t":0,"s":2,"r":150)"), std::string::npos) << events;
    EXPECT_NE(readText(data / "opened-links.txt").find("morvane.studio.pebblestack"), std::string::npos);
    std::string use;
    server.admin({"giftcode", "show", "WELCOME50"}, &use);
    EXPECT_NE(use.find('1'), std::string::npos) << use;
    for (const char* name : {"01-first-menu.png", "02-event-banner.png", "03-event-reward.png", "04-gift-in-flight.png",
                             "05-gift-paid.png", "06-gift-used.png"})
        EXPECT_TRUE(fs::exists(shots / name)) << name;
}

TEST_F(PromotionRoad, withoutAnEventTheMenuOffersAHouseAdThatOpensItsStorePage) {
    config({"--showad", "10", "--event", "0"});
    play("wait 0.5\ntap 441 265\nwait 0.5\ntap 360 490\nwait 1\ntap 50 1220\nwait 1\n" + shot("07-house-ad.png") +
         "tap 360 640\nwait 0.5\n" + shot("08-after-house-ad.png") + "dump " + (data / "dump.json").string() +
         "\nquit\n");
    EXPECT_EQ(setting("numOPEN").GetInt(), 0);
    EXPECT_NE(readText(data / "opened-links.txt").find("morvane.studio."), std::string::npos);
}

TEST_F(PromotionRoad, aBannedVersionGetsTheUpdateAlert) {
    config({"--ban", "true", "--link", "https://example.invalid/glimzo"});
    play("wait 0.5\n" + shot("09-update-alert.png") + "dump " + (data / "dump.json").string() + "\nquit\n");
    const std::string overlays = readText(data / "dump.json");
    EXPECT_NE(overlays.find("Cập nhật để có những tính năng mới nhất bạn nhé"), std::string::npos);
}

}  // namespace
