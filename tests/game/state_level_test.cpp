// LevelManager over fixture chapter files: level lookup, placeholders, clamping, logging and malformed
// elements.
#include <cstdio>

#include "engine/Log.h"
#include "game/state/LevelManager.h"
#include "platform/RecordingPlugins.h"
#include "state_fixture.h"

namespace {

// A chapter file of `count` well-formed elements: element k has pictures "p<k>a"/"p<k>b",
// answer "W<k>", letters "x","y" and captions; every third one omits the captions.
std::string chapterText(int count, const std::string& tag = "") {
    std::string out = "[";
    for (int k = 0; k < count; ++k) {
        if (k) out += ",";
        std::string s = std::to_string(k);
        // The tag goes into the answer only, which lets a test tell a rewritten chapter file from
        // the earlier one.
        out += "[\"p" + s + "a\",\"p" + s + "b\",\"W" + s + tag + "\",[\"x\",\"y\"]";
        // For k = 2 the element ends after the letters: ["p2a","p2b","W2",["x","y"]].
        if (k % 3 != 2) out += ",\"c" + s + "a\",\"c" + s + "b\",\"m" + s + "\"";
        out += "]";
    }
    return out + "]";
}

class LevelContent : public FreshStoreTest {
protected:
    void SetUp() override {
        // The base goes first: it resets the singletons and points the resource folder at the
        // temporary one that chapters are read from.
        FreshStoreTest::SetUp();
        plugins = platform::installRecordingPlugins();
        engine::setLogSink([](const std::string& line,
                              void* self) { static_cast<LevelContent*>(self)->lines.push_back(line); },
                           this);
        // A fresh test must not see the chapter a previous one loaded.
        LevelManager::getInstance()->initChapter(0);
        // Drops what loading chapter 0 logged, so a test sees only its own lines.
        lines.clear();
    }
    void TearDown() override {
        // The sink holds a raw pointer to this fixture, so it must be removed before the fixture
        // is destroyed.
        engine::setLogSink(nullptr, nullptr);
        platform::resetPlugins();
        FreshStoreTest::TearDown();
    }
    void writeChapter(int c, const std::string& text) {
        writeResource("level/chap" + std::to_string(c) + ".txt", text);
    }
    // Matches a part of a line, so tests need not know the whole wording of a message.
    bool logged(const std::string& text) const {
        for (const auto& l : lines)
            if (l.find(text) != std::string::npos) return true;
        return false;
    }
    // The analytics events logged, each as "name key=value ...".
    std::vector<std::string> events() const {
        std::vector<std::string> out;
        for (const auto& c : plugins.analytics->log.calls()) {
            if (c.op != "logEvent") continue;
            std::string line;
            for (const auto& a : c.args) line += (line.empty() ? "" : " ") + a;
            out.push_back(line);
        }
        return out;
    }
    std::vector<std::string> lines;
    platform::RecordingPlugins plugins;
};

TEST_F(LevelContent, levelNumbersMapToTheirChapterElement) {
    writeChapter(1, chapterText(25));
    writeChapter(2, chapterText(25));
    auto* lm = LevelManager::getInstance();
    struct Case {
        int chapter, level;
        const char* answer;
    };
    // Level numbers run on across chapters of 25, so the element index is level - 25 * (chapter -
    // 1) - 1. Level 30 in chapter 2 gives 30 - 25 - 1 = 4, hence "W4".
    for (Case c :
         {Case{1, 1, "W0"}, Case{1, 25, "W24"}, Case{2, 26, "W0"}, Case{2, 50, "W24"}, Case{2, 30, "W4"}}) {
        SCOPED_TRACE(c.level);
        auto level = lm->getLevelContent(c.chapter, c.level);
        ASSERT_NE(level, nullptr);
        EXPECT_EQ(level->getAnswer(), c.answer);
    }
    EXPECT_TRUE(logged("chapter check 2 is size 25"));
}

TEST_F(LevelContent, anElementFillsEveryMemberAndShortOnesGetPlaceholderTexts) {
    writeChapter(
        1,
        "[[\"cat.png\",\"dog.png\",\"CAT DOG\",[\"C\",\"A\",\"T\"],\"a cat\",\"a dog\",\"pets\",\"extra\"],"
        "[\"a\",\"b\",\"AB\",[]],"
        "[\"a\",\"b\",\"AB\",[\"Q\"],\"only one\"],"
        "[\"a\",\"b\",\"AB\",[\"Q\"],\"one\",\"two\"]]");
    auto* lm = LevelManager::getInstance();
    // The first element has eight items; the eighth, "extra", is ignored and does not make the
    // element malformed.
    auto full = lm->getLevelContent(1, 1);
    ASSERT_NE(full, nullptr);
    EXPECT_EQ(full->getPicName1(), "cat.png");
    EXPECT_EQ(full->getFileName1(), "figures/cat.png");
    EXPECT_EQ(full->getPicName2(), "dog.png");
    EXPECT_EQ(full->getFileName2(), "figures/dog.png");
    EXPECT_EQ(full->getAnswer(), "CAT DOG");
    EXPECT_EQ(full->getCandicate(), (std::vector<std::string>{"C", "A", "T"}));
    EXPECT_EQ(full->getFirstPhoto(), "a cat");
    EXPECT_EQ(full->getSecondPhoto(), "a dog");
    EXPECT_EQ(full->getSuggest(), "pets");

    // The three texts come together or not at all: level 3 has one and level 4 has two, yet both
    // get placeholders for all three.
    for (int level : {2, 3, 4}) {
        SCOPED_TRACE(level);
        auto shortOne = lm->getLevelContent(1, level);
        ASSERT_NE(shortOne, nullptr);
        EXPECT_EQ(shortOne->getFirstPhoto(), "unknown");
        EXPECT_EQ(shortOne->getSecondPhoto(), "unknown");
        EXPECT_EQ(shortOne->getSuggest(), "Dont have");
    }
    // An empty letter list is accepted as it stands; only the texts are replaced by placeholders.
    EXPECT_TRUE(lm->getLevelContent(1, 2)->getCandicate().empty());
}

TEST_F(LevelContent, aLevelPastTheLastElementServesTheLastOne) {
    writeChapter(15, chapterText(17));
    auto* lm = LevelManager::getInstance();
    // Chapter 15 starts after 14 * 25 = 350 levels, so 367 is its 17th and last element. 368, 375
    // and 750 lie past it and are served the same "W16".
    for (int level : {350 + 17, 350 + 18, 350 + 25, 350 + 400}) {
        SCOPED_TRACE(level);
        auto l = lm->getLevelContent(15, level);
        ASSERT_NE(l, nullptr);
        EXPECT_EQ(l->getAnswer(), "W16");
    }
}

TEST_F(LevelContent, everyLookupLogsTheLevelUpEventWithItsClampFlag) {
    writeChapter(15, chapterText(17));
    writeChapter(2, "[[\"a\",\"b\"]]");
    auto* lm = LevelManager::getInstance();
    lm->getLevelContent(15, 351);
    // Index 17 in a chapter of 17 elements, so it is clamped and the flag becomes true; level 351
    // is index 0 and needs no clamp.
    lm->getLevelContent(15, 368);
    lm->getLevelContent(2, 26);   // malformed element: still logged
    lm->getLevelContent(7, 151);  // no such file: still logged, not clamped
    // The whole list is compared, so this also shows one event per lookup and none from the
    // fixture's own loading of chapter 0.
    EXPECT_EQ(events(),
              (std::vector<std::string>{"level_up error=false level=351", "level_up error=true level=368",
                                        "level_up error=false level=26", "level_up error=false level=151"}));
}

TEST_F(LevelContent, malformedElementsGiveNoRecordAndOneLogLineNamingThem) {
    writeChapter(1,
                 "[[\"a\",\"b\",\"AB\"],"                          // too few items
                 "[\"a\",\"b\",7,[\"A\"]],"                        // answer not a string
                 "[\"a\",\"b\",\"AB\",\"AB\"],"                    // letters not an array
                 "[\"a\",\"b\",\"AB\",[\"A\",1]],"                 // a letter not a string
                 "[\"a\",\"b\",\"AB\",[\"A\"],\"c\",null,\"m\"],"  // caption not a string
                 "{\"a\":1},"                                      // element not an array
                 "[\"a\",\"b\",\"ABCDEFGHIJKLM\",[\"A\"]],"            // 13 letters: more than a row shows
                 "[\"a\",\"b\",\"   \",[\"A\"]],"                      // no letters at all
                 "[\"a\",\"b\",\"AB\",[\"A\",\"B\",\"C\",\"D\",\"E\",\"F\",\"G\",\"H\",\"I\",\"J\",\"K\",\"L\",\"M\"]],"  // 13 buttons
                 "[\"a\",\"b\",\"ABCDEF GHIJKL\",[\"A\"]],"            // 12 letters and a space: fine
                 "[\"a\",\"b\",\"AB\",[\"A\"]]]");
    auto* lm = LevelManager::getInstance();
    // Levels 1 to 9 are the nine rejected elements in file order, and the log names them by index,
    // one less than the level.
    for (int level = 1; level <= 9; ++level) {
        SCOPED_TRACE(level);
        // Emptied on each round, so the line that is found belongs to this lookup and not to an
        // earlier one.
        lines.clear();
        EXPECT_EQ(lm->getLevelContent(1, level), nullptr);
        EXPECT_TRUE(logged("chapter 1 index " + std::to_string(level - 1)));
    }
    // The limit of 12 counts letters without the space, so "ABCDEF GHIJKL" fits. Both good
    // elements load although the nine before them are bad: a malformed element costs only itself.
    EXPECT_NE(lm->getLevelContent(1, 10), nullptr);
    EXPECT_NE(lm->getLevelContent(1, 11), nullptr);
}

TEST_F(LevelContent, aLevelBeforeTheChapterGivesNoRecord) {
    writeChapter(2, chapterText(25));
    auto* lm = LevelManager::getInstance();
    // Level 25 gives index -1 in chapter 2 and level -3 gives -29. Only the upper end is clamped;
    // an index below zero yields no record.
    EXPECT_EQ(lm->getLevelContent(2, 25), nullptr);
    EXPECT_EQ(lm->getLevelContent(2, -3), nullptr);
    EXPECT_NE(lm->getLevelContent(2, 26), nullptr);
}

TEST_F(LevelContent, aMissingOrBrokenFileGivesNoRecordForTheWholeChapter) {
    writeChapter(3, "[[\"a\",\"b\",\"AB\",[\"A\"]],");  // cut short
    writeChapter(4, "{\"levels\":[]}");
    auto* lm = LevelManager::getInstance();
    // Three ways to end up with an empty chapter: text cut short, an object where an array is
    // expected, and no file at all.
    for (int chapter : {3, 4, 9}) {
        SCOPED_TRACE(chapter);
        lines.clear();
        // Asks for the first level of the chapter (51, 76 and 201), so the index is 0 and the null
        // comes from the empty chapter. With no elements there is no last one to clamp to either.
        EXPECT_EQ(lm->getLevelContent(chapter, 25 * (chapter - 1) + 1), nullptr);
        EXPECT_TRUE(logged("chapter check " + std::to_string(chapter) + " is size 0"));
    }
}

TEST_F(LevelContent, aChapterFileIsReadOnceUntilAnotherChapterIsLoaded) {
    writeChapter(1, chapterText(25));
    writeChapter(3, chapterText(25));
    auto* lm = LevelManager::getInstance();
    // This first lookup loads chapter 1; the next one is answered from memory.
    EXPECT_EQ(lm->getLevelContent(1, 1)->getAnswer(), "W0");

    // Changing the file under a loaded chapter changes nothing: it is not read again.
    writeChapter(1, chapterText(25, "new"));
    EXPECT_EQ(lm->getLevelContent(1, 2)->getAnswer(), "W1");

    // Another chapter drops it; coming back reads the file again.
    EXPECT_EQ(lm->getLevelContent(3, 51)->getAnswer(), "W0");
    // The tag in "W1new" proves a second read. Only one chapter is held at a time, so loading
    // chapter 3 was enough to drop chapter 1.
    EXPECT_EQ(lm->getLevelContent(1, 2)->getAnswer(), "W1new");
}

TEST_F(LevelContent, parseReportsWhetherTheBytesWereJson) {
    auto* lm = LevelManager::getInstance();
    const std::string good = "[[\"a\",\"b\",\"AB\",[\"A\"]]]";
    // JSON allows no comma before the closing bracket, so this text is unreadable as a whole.
    const std::string bad = "[1,]";
    EXPECT_TRUE(
        lm->parse(reinterpret_cast<const unsigned char*>(good.data()), static_cast<long>(good.size())));
    EXPECT_FALSE(
        lm->parse(reinterpret_cast<const unsigned char*>(bad.data()), static_cast<long>(bad.size())));
    // No bytes at all count as a failure, the same answer as for broken text.
    EXPECT_FALSE(lm->parse(nullptr, 0));
}

TEST(LevelRecord, pictureNamesSetTheDisplayedPathButPathsStandAlone) {
    Level l;
    // Setting the name also sets the path under "figures/", while setting the path leaves the name
    // alone. A caller that wants its own path must therefore set the name first and the path
    // second.
    l.setPicName1("sun.png");
    EXPECT_EQ(l.getPicName1(), "sun.png");
    EXPECT_EQ(l.getFileName1(), "figures/sun.png");
    l.setFileName1("/data/q1.jpg");
    EXPECT_EQ(l.getPicName1(), "sun.png");
    EXPECT_EQ(l.getFileName1(), "/data/q1.jpg");
    l.setPicName2("moon.png");
    l.setFileName2("/data/q2.jpg");
    EXPECT_EQ(l.getPicName2(), "moon.png");
    EXPECT_EQ(l.getFileName2(), "/data/q2.jpg");
}

}  // namespace
