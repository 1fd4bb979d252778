// The real game played level after level from a fresh data folder and killed (SIGKILL) at random
// moments, as a phone kills an app. After every kill: the settings file passes SQLite's integrity
// check, no coin count the game had shown goes back, the coins are exactly what the levels won
// earned, chapter and level agree, and the next launch plays on from there.
//
// GLIMZO_KILL_ROUNDS sets the number of kills (24 by default; scripts/kill-test.sh runs
// thousands). The kill moments are drawn at random; what is checked holds for any moment.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "engine/Json.h"
#include "support/GameProcess.h"

namespace fs = std::filesystem;

namespace {

const std::vector<std::string> kArgs = {"--clock", "1700000000", "--tz", "UTC", "--seed", "7", "--no-ads"};
const int kLevelsPerRun = 4;

// The answers of every level, from the shipped chapter files, spaces removed.
std::vector<std::string> answers() {
    std::vector<std::string> out;
    const char* res = std::getenv("GLIMZO_RESOURCES");
    for (int c = 1; res && c <= 15; ++c) {
        std::ifstream in(std::string(res) + "/level/chap" + std::to_string(c) + ".txt");
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        rapidjson::Document doc;
        if (!engine::parseJson(doc, text) || !doc.IsArray()) break;
        for (const auto& e : doc.GetArray()) {
            std::string word = e[2].GetString();
            word.erase(std::remove(word.begin(), word.end(), ' '), word.end());
            out.push_back(word);
        }
    }
    return out;
}

struct Stored {
    std::string integrity;
    int curChap = 1, curLevel = 1, maxLevelOpen = 1, coins = 200;
};

// Read straight from the file with SQLite, read-only, as another program would see it.
Stored readStore(const fs::path& db) {
    Stored s;
    sqlite3* h = nullptr;
    if (sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        s.integrity = "cannot open";
        sqlite3_close(h);
        return s;
    }
    auto text = [&](const std::string& sql) {
        sqlite3_stmt* st = nullptr;
        std::string out = "(none)";
        if (sqlite3_prepare_v2(h, sql.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW) {
            const unsigned char* t = sqlite3_column_text(st, 0);
            out = t ? reinterpret_cast<const char*>(t) : "";
        }
        sqlite3_finalize(st);
        return out;
    };
    s.integrity = text("PRAGMA integrity_check");
    auto number = [&](const char* key, int dflt) {
        std::string v = text(std::string("SELECT value FROM settings WHERE key = '") + key + "'");
        return v == "(none)" ? dflt : std::atoi(v.c_str());
    };
    s.curChap = number("curChap", 1);
    s.curLevel = number("curLevel", 1);
    s.maxLevelOpen = number("maxLevelOpen", 1);
    s.coins = number("gqv_coin", 200);
    sqlite3_close(h);
    return s;
}

// The coin label's text in a dump, as a number (-1 when the dump is missing or cut short).
int shownCoins(const fs::path& dump) {
    std::ifstream in(dump);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    rapidjson::Document doc;
    if (!engine::parseJson(doc, text, nullptr, 512) || !doc.IsObject() || !doc.HasMember("nodes")) return -1;
    std::vector<const rapidjson::Value*> todo = {&doc["nodes"]};
    while (!todo.empty()) {
        const rapidjson::Value* v = todo.back();
        todo.pop_back();
        if (v->IsArray()) {
            for (const auto& c : v->GetArray()) todo.push_back(&c);
        } else if (v->IsObject()) {
            auto name = v->FindMember("name");
            auto label = v->FindMember("text");
            if (name != v->MemberEnd() && name->value.IsString() && std::string(name->value.GetString()) == "lbCoin" &&
                label != v->MemberEnd() && label->value.IsString()) {
                std::string digits;
                for (const char* p = label->value.GetString(); *p; ++p)
                    if (*p != ',') digits += *p;
                return std::atoi(digits.c_str());
            }
            for (auto m = v->MemberBegin(); m != v->MemberEnd(); ++m) todo.push_back(&m->value);
        }
    }
    return -1;
}

// From the menu: Play, then each level typed in, the overlay's NEXT, and a dump after each win.
std::string script(const std::vector<std::string>& words, int fromLevel, const fs::path& dumps) {
    std::string s = "wait 1\ntap 360 490\nwait 1\n";
    for (int l = fromLevel; l < fromLevel + kLevelsPerRun && l <= static_cast<int>(words.size()); ++l) {
        s += "text " + words[l - 1] + "\nwait 4\n";
        s += "dump " + (dumps / ("won-" + std::to_string(l) + ".json")).string() + "\n";
        s += "key Return\nwait 1\n";
    }
    return s + "quit\n";
}

TEST(KillDuringPlay, everyKillLeavesASoundStoreThatTheNextLaunchPlaysOn) {
    const std::vector<std::string> words = answers();
    ASSERT_GE(words.size(), 367u);
    const fs::path root = fs::temp_directory_path() / ("glimzo_kill_play_" + std::to_string(::getpid()));
    fs::remove_all(root);
    const fs::path data = root / "data", dumps = root / "dumps";
    fs::create_directories(data);
    fs::create_directories(dumps);
    const fs::path db = data / "settings.db";
    const std::string log = (root / "run.log").string();

    // A fresh folder: one launch that only quits makes the store; the daily bonus was taken today
    // and the share offer long ago, so the menu leads straight to Play.
    auto freshFolder = [&] {
        fs::remove_all(data);
        fs::create_directories(data);
        gametest::GameRun r = gametest::runGame(data.string(), "quit\n", kArgs, log);
        ASSERT_TRUE(r.exited && r.exitCode == 0) << "see " << log;
        sqlite3* h = nullptr;
        ASSERT_EQ(sqlite3_open(db.c_str(), &h), SQLITE_OK);
        const char* sql =
            "INSERT OR REPLACE INTO settings(key, type, value) VALUES('timeBonus', 2, 1700000000.0);"
            "INSERT OR REPLACE INTO settings(key, type, value) VALUES('keyShare', 1, 1);";
        ASSERT_EQ(sqlite3_exec(h, sql, nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(h);
    };
    freshFolder();
    ASSERT_FALSE(::testing::Test::HasFatalFailure());

    // The first run is not killed: it measures how long a run takes.
    auto start = std::chrono::steady_clock::now();
    gametest::GameRun first = gametest::runGame(data.string(), script(words, 1, dumps), kArgs, log);
    const long runMicros = static_cast<long>(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count());
    ASSERT_TRUE(first.exited && first.exitCode == 0) << "see " << log;
    Stored last = readStore(db);
    ASSERT_EQ(last.curLevel, 1 + kLevelsPerRun) << "the unkilled run plays its levels";
    int shownMax = 0;

    const char* roundsText = std::getenv("GLIMZO_KILL_ROUNDS");
    const int rounds = roundsText ? std::max(1, std::atoi(roundsText)) : 24;
    std::mt19937 random(static_cast<unsigned>(std::random_device{}()));
    int kills = 0;
    for (int round = 0; round < rounds; ++round) {
        if (last.curLevel + kLevelsPerRun > 367) {
            // The end of the game: long runs go on from a fresh folder.
            freshFolder();
            ASSERT_FALSE(::testing::Test::HasFatalFailure());
            last = readStore(db);
            shownMax = 0;
        }
        SCOPED_TRACE("round " + std::to_string(round) + " from level " + std::to_string(last.curLevel));
        fs::remove_all(dumps);
        fs::create_directories(dumps);
        const long at = std::uniform_int_distribution<long>(0, runMicros)(random);
        gametest::GameRun run =
            gametest::runGameKilledAfter(at, data.string(), script(words, last.curLevel, dumps), kArgs, log);
        kills += run.killed ? 1 : 0;
        if (std::getenv("GLIMZO_KILL_VERBOSE")) std::printf("kill at %ld of %ld us: killed %d\n", at, runMicros, run.killed);
        ASSERT_TRUE(run.killed || (run.exited && run.exitCode == 0)) << "see " << log;

        const Stored now = readStore(db);
        ASSERT_EQ(now.integrity, "ok");
        EXPECT_GE(now.maxLevelOpen, last.maxLevelOpen);
        EXPECT_GE(now.coins, last.coins);
        EXPECT_EQ(now.curLevel, now.maxLevelOpen) << "only new levels are played";
        EXPECT_EQ(now.curChap, (now.curLevel - 1) / 25 + 1);
        EXPECT_EQ(now.coins, 200 + 20 * (now.maxLevelOpen - 1)) << "coins are what the won levels earned";
        for (const auto& e : fs::directory_iterator(dumps)) shownMax = std::max(shownMax, shownCoins(e.path()));
        EXPECT_LE(shownMax, now.coins) << "a coin count the game had shown went back";
        last = now;
    }
    EXPECT_GT(kills, 0) << "no run was killed";
    std::printf("kill test: %d of %d runs killed, last at level %d\n", kills, rounds, last.curLevel);

    // The next launch plays on from the stored level.
    const int before = last.curLevel;
    gametest::GameRun after = gametest::runGame(data.string(), script(words, before, dumps), kArgs, log);
    ASSERT_TRUE(after.exited && after.exitCode == 0) << "see " << log;
    const Stored final = readStore(db);
    EXPECT_EQ(final.curLevel, before + kLevelsPerRun);
    EXPECT_EQ(final.coins, 200 + 20 * (final.maxLevelOpen - 1));
    fs::remove_all(root);
}

}  // namespace
