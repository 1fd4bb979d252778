// Stored values and chapter files that a damaged file, a hand edit or an old build could leave:
// nested a million deep, of the wrong type, or numbers far outside their range. Each is logged and
// read as the documented fallback at launch; nothing crashes and the rest of the state stays.
#include <sqlite3.h>

#include <climits>
#include <string>

#include "engine/Log.h"
#include "game/state/DataGameManager.h"
#include "game/state/LevelManager.h"
#include "game/state/Progress.h"
#include "platform/RecordingPlugins.h"
#include "state_fixture.h"

namespace {

// A depth of 3 gives [[[]]], which is well-formed JSON, so only its depth can be the reason to
// refuse it.
std::string deepArrays(size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// A depth of 2 gives {"i":{"i":0}}. This covers nesting through objects, where deepArrays covers
// arrays.
std::string deepObjects(size_t depth) {
    std::string s;
    for (size_t i = 0; i < depth; ++i) s += "{\"i\":";
    return s + "0" + std::string(depth, '}');
}

// Adds recording plugins and a log capture to the fresh store. Tests write damaged values first,
// then read them through the game's own classes and search the captured lines for the reason.
class HostileState : public FreshStoreTest {
protected:
    void SetUp() override {
        FreshStoreTest::SetUp();
        plugins = platform::installRecordingPlugins();
        engine::setLogSink([](const std::string& line, void* self) { static_cast<HostileState*>(self)->lines.push_back(line); },
                           this);
        LevelManager::getInstance()->initChapter(0);
    }
    void TearDown() override {
        // The sink holds a pointer to this fixture and is removed before the base class tears
        // down.
        engine::setLogSink(nullptr, nullptr);
        platform::resetPlugins();
        FreshStoreTest::TearDown();
    }
    // Matches any part of a line, so a test can give the start of a message and leave out the
    // details that follow.
    bool logged(const std::string& text) const {
        for (const auto& l : lines)
            if (l.find(text) != std::string::npos) return true;
        return false;
    }
    std::vector<std::string> lines;
    platform::RecordingPlugins plugins;
};

TEST_F(HostileState, storedGiftCodesAndEventsThatCannotBeReadGiveTheFallbacksAtLaunch) {
    const struct {
        const char* what;
        std::string value;
        const char* reason;
    } cases[] = {
        {"a million deep", deepArrays(1000000), "nesting deeper than 64"},
        {"300,000 deep objects", deepObjects(300000), "nesting deeper than 64"},
        {"truncated", "[\"A\",\"B", "Missing a closing quotation mark"},
        {"not UTF-8 and not JSON", "\xff\xfe\x00\x01", "Invalid value"},
    };
    DataGameManager* data = DataGameManager::getInstance();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        lines.clear();
        // One value goes under both keys although gift codes should be an array and the event an
        // object. Each reader must fall back by itself and log its own message.
        store().setString("keyGift", c.value);
        store().setString("events", c.value);
        // An intact value beside the damaged ones. Reading 555 after initData shows that the
        // fallbacks leave other settings alone.
        store().setInt("gqv_coin", 555);
        data->initData();
        EXPECT_TRUE(data->getGiftCodes().empty());
        // Even the fallback is an event object, with id 0, and not a null pointer. ASSERT stops
        // here because the next check dereferences it.
        ASSERT_NE(data->getCurrentEvent(), nullptr);
        EXPECT_EQ(data->getCurrentEvent()->getIdEvent(), 0);
        EXPECT_TRUE(logged(std::string("stored gift codes are not a JSON array (") + c.reason)) << c.reason;
        EXPECT_TRUE(logged(std::string("stored event is not a JSON object (") + c.reason)) << c.reason;
        EXPECT_EQ(data->getCoin(), 555);
        // The next redeemed code starts a sound list again.
        data->saveGiftCode("NEW");
        // The unreadable text is replaced and not added to, so the list holds just the new code.
        EXPECT_EQ(store().getString("keyGift", ""), "[\"NEW\"]");
    }
}

TEST_F(HostileState, aChapterFileNestedAMillionDeepGivesNoPuzzleAndALogLine) {
    writeResource("level/chap2.txt", deepArrays(1000000));
    // Level 26 is the first of chapter 2, as chapters hold 25 levels, so this lookup needs the
    // damaged file.
    EXPECT_EQ(LevelManager::getInstance()->getLevelContent(2, 26), nullptr);
    EXPECT_TRUE(logged("chapter 2: level/chap2.txt is not valid JSON (nesting deeper than 64"));
}

TEST_F(HostileState, coinsStoredAsAnotherKindOfValueReadAsTheDefault) {
    // The store's own type code says int, but the value is text, a blob or NULL.
    for (const char* value : {"'lots'", "X'00ff'", "NULL"}) {
        SCOPED_TRACE(value);
        // Creates the row with the integer type code. The UPDATE below changes only the value
        // column, which leaves code and value in disagreement.
        store().setInt("gqv_coin", 1);
        sqlite3* db = nullptr;
        // A second connection to the same settings file goes past the store's typed setters, which
        // could not write such a mismatch.
        ASSERT_EQ(sqlite3_open((root / "data" / "settings.db").string().c_str(), &db), SQLITE_OK);
        // The values are SQL literals, quotes included, so they are pasted in as they stand;
        // binding them as text would lose the blob and NULL cases.
        std::string sql = std::string("UPDATE settings SET value = ") + value + " WHERE key = 'gqv_coin'";
        ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
        EXPECT_EQ(DataGameManager::getInstance()->getCoin(), 200);
        // The change starts from the default of 200, giving 205, and the row is readable again
        // afterwards.
        DataGameManager::getInstance()->changeCoin(5);
        EXPECT_EQ(DataGameManager::getInstance()->getCoin(), 205);
    }
}

TEST_F(HostileState, progressNumbersArePulledIntoTheirRangesWhenRead) {
    // The first four numbers are stored and the last four are what Progress must give back.
    // Numbers too large become the highest level or chapter 15; zero and negative ones become 1.
    // In the last row level 50 belongs to chapter 2, yet the stored chapter 3 is returned: each
    // number is limited by itself and not matched with the others.
    const struct {
        int curLevel, maxLevelOpen, curChap, maxChapOpen;
        int level, maxLevel, chapter, maxChap;
    } cases[] = {
        {INT_MAX, INT_MAX, INT_MAX, INT_MAX, Progress::kMaxLevelNumber, Progress::kMaxLevelNumber, 15, 15},
        {INT_MIN, INT_MIN, INT_MIN, INT_MIN, 1, 1, 1, 1},
        {0, -3, 0, -1, 1, 1, 1, 1},
        {50, 83, 3, 4, 50, 83, 3, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.curLevel);
        store().setInt("curLevel", c.curLevel);
        store().setInt("maxLevelOpen", c.maxLevelOpen);
        store().setInt("curChap", c.curChap);
        store().setInt("maxChapOpen", c.maxChapOpen);
        EXPECT_EQ(Progress::currentLevel(), c.level);
        EXPECT_EQ(Progress::maxLevelOpen(), c.maxLevel);
        EXPECT_EQ(Progress::storedChapter(), c.chapter);
        EXPECT_EQ(Progress::maxChapOpen(), c.maxChap);
    }
    // A chapter is (level - 1) / 25 + 1: level 25 gives 24 / 25 + 1 = 1, level 26 gives 2, and
    // level 367 gives 14 + 1 = 15. Levels below 1 count as chapter 1.
    EXPECT_EQ(Progress::chapterOf(1), 1);
    EXPECT_EQ(Progress::chapterOf(25), 1);
    EXPECT_EQ(Progress::chapterOf(26), 2);
    EXPECT_EQ(Progress::chapterOf(367), 15);
    EXPECT_EQ(Progress::chapterOf(Progress::kMaxLevelNumber), 15);
    EXPECT_EQ(Progress::chapterOf(-9), 1);
}

}  // namespace
