// Puzzle content that went wrong: a letter without a frame in the sheet, a missing picture,
// missing captions, an entry that is not a puzzle and a chapter file that is not JSON. Each gets a
// log line and a fallback on screen; nothing crashes and stored progress stays as it was.
#include "tests/game/play_fixture.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "engine/Label.h"

namespace fs = std::filesystem;

class ContentFaults : public PlayFixture {
protected:
    void SetUp() override {
        const char* source = std::getenv("GLIMZO_RESOURCES");
        ASSERT_NE(source, nullptr);
        dir = fs::temp_directory_path() / ("glimzo-play-content-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir / "level");
        for (const char* sub : {"res", "fonts", "figures", "sound"})
            fs::create_directory_symlink(fs::path(source) / sub, dir / sub);
        // Level 1: "@" has no letter frame. Level 2: not a puzzle. Level 3: a missing picture and
        // no captions. Chapter 2 is not JSON at all.
        write("level/chap1.txt",
              R"([["hot.png","dog.png","A@",["A","@","B"],"one","two","three"],"not a puzzle",)"
              R"(["nowhere.png","dog.png","AB",["B","A"]]])");
        write("level/chap2.txt", "{{{ this is not json");
    }
    void TearDown() override {
        PlayFixture::TearDown();
        fs::remove_all(dir);
    }
    void write(const std::string& name, const std::string& text) { std::ofstream(dir / name) << text; }
    void bootAt(int chapter, int levelNumber) {
        boot({"--resources", dir.string()}, [&](engine::SettingsStore& st) {
            st.setInt("curChap", chapter);
            st.setInt("curLevel", levelNumber);
            st.setInt("maxLevelOpen", levelNumber);
            st.setInt("gqv_coin", 321);
        });
    }

    fs::path dir;
};

TEST_F(ContentFaults, aLetterWithoutAFrameIsDrawnAsTextAndStillPlays) {
    bootAt(1, 1);
    ButtonText* at = letterButtons()[1];
    ASSERT_EQ(at->text, "@");
    auto* fallback = dynamic_cast<engine::Label*>(at->spText->childWithName("letterFallback"));
    ASSERT_NE(fallback, nullptr);
    EXPECT_EQ(fallback->getString(), "@");
    EXPECT_EQ(letterButtons()[0]->spText->childWithName("letterFallback"), nullptr);

    tapLetter("A");
    tapLetter("@");
    EXPECT_EQ(settings().getInt("curLevel", 0), 2) << "the word with the unframed letter is won";
    AnswerRect* slot = answerRow()->listAnswerRect[1];
    EXPECT_NE(slot->spText->childWithName("letterFallback"), nullptr);
}

TEST_F(ContentFaults, anEntryThatIsNotAPuzzleShowsANoticeAndKeepsProgress) {
    bootAt(1, 2);
    GameScene* s = scene();
    EXPECT_EQ(s->currentLevel(), nullptr);
    EXPECT_TRUE(label("lbNotice")->isVisible());
    EXPECT_NE(label("lbNotice")->getString().find("cannot be loaded"), std::string::npos);
    EXPECT_EQ(label("lbLevel")->getString(), "LV 2");
    EXPECT_TRUE(letterButtons().empty());
    // Hints, keys and the top bar do nothing harmful.
    EXPECT_FALSE(s->removeALetter());
    EXPECT_FALSE(s->helpOneWord());
    s->revealFirstPhoto();
    s->revealSuggest();
    harness->text("AB");
    harness->key("Backspace");
    harness->key("Return");
    harness->tapNode(harness->findByName("levelBadge"));
    harness->tapNode(harness->findByName("btnSettings"));
    harness->wait(1.0);
    EXPECT_EQ(settings().getInt("curLevel", 0), 2);
    EXPECT_EQ(settings().getInt("gqv_coin", 0), 321);
}

TEST_F(ContentFaults, aMissingPictureAndMissingCaptionsGiveTheFallbacks) {
    bootAt(1, 3);
    GameScene* s = scene();
    ASSERT_NE(s->currentLevel(), nullptr);
    EXPECT_EQ(picture(1)->texture(), nullptr);
    EXPECT_NE(picture(2)->texture(), nullptr);
    s->revealFirstPhoto();
    s->revealSecondPhoto();
    s->revealSuggest();
    EXPECT_EQ(label("lbFirstPhoto")->getString(), "unknown");
    EXPECT_EQ(label("lbSecondPhoto")->getString(), "unknown");
    EXPECT_EQ(label("lbSuggest")->getString(), "Meaning: Dont have.");
    spell("AB");
    EXPECT_EQ(settings().getInt("curLevel", 0), 4);
}

TEST_F(ContentFaults, aChapterFileThatIsNotJsonShowsTheNotice) {
    bootAt(2, 26);
    EXPECT_EQ(scene()->currentLevel(), nullptr);
    EXPECT_TRUE(label("lbNotice")->isVisible());
    EXPECT_EQ(settings().getInt("curChap", 0), 2);
}
