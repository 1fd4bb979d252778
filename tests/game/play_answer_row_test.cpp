// The answer row on real long words: slot scale and places, the scale of placed and revealed
// letters, and the row made from the answer without its spaces.
#include "tests/game/play_fixture.h"

class AnswerRows : public PlayFixture {
protected:
    void bootAt(int chapter, int levelNumber) {
        boot({}, [&](engine::SettingsStore& st) {
            st.setInt("curChap", chapter);
            st.setInt("curLevel", levelNumber);
        });
    }
};

TEST_F(AnswerRows, slotsTakeTheScaleOfTheWordLengthAndStandCentredInTheRow) {
    struct Case { int chapter, level; size_t letters; float scale; };
    // SUNFLOWER (9), WATERMELON (10), SCHOOL BUS (9 without its space), CANDLELIGHT (11).
    const Case cases[] = {{3, 59, 9, 0.6f}, {8, 182, 10, 0.6f}, {3, 74, 9, 0.6f}, {8, 198, 11, 0.5f}, {1, 1, 6, 0.7f}};
    for (const Case& c : cases) {
        bootAt(c.chapter, c.level);
        AnswerRow* row = answerRow();
        ASSERT_EQ(row->listAnswerRect.size(), c.letters) << c.level;
        EXPECT_FLOAT_EQ(row->scale, c.scale) << c.level;
        EXPECT_EQ(row->position(), engine::Vec2(360, 400));
        const float p = 120 * c.scale;
        for (size_t i = 0; i < c.letters; ++i) {
            AnswerRect* slot = row->listAnswerRect[i];
            EXPECT_EQ(slot->tag(), static_cast<int>(i));
            EXPECT_FLOAT_EQ(slot->scale(), c.scale);
            EXPECT_NEAR(slot->positionX(), 300 - p * c.letters / 2 + p / 2 + p * i, 1e-3) << c.level << " slot " << i;
            EXPECT_FLOAT_EQ(slot->positionY(), 75);
        }
    }
}

TEST_F(AnswerRows, placedLettersTakeTheRowScaleAndRevealedOnesKeepTheirLastScale) {
    bootAt(3, 59);  // SUNFLOWER at 0.6
    ASSERT_EQ(word(), "SUNFLOWER");
    AnswerRow* row = answerRow();
    tapLetter("S");
    EXPECT_FLOAT_EQ(row->listAnswerRect[0]->spText->scale(), 0.6f);
    // A wrong second letter, taken back, then revealed: the slot's letter picture last had 0.6.
    std::string wrong;
    for (ButtonText* b : letterButtons())
        if (b->isVisible() && b->text != "U") {
            wrong = b->text;
            break;
        }
    tapLetter(wrong);
    harness->tapNode(row->listAnswerRect[1]);
    scene()->helpOneWord();
    harness->wait(1.1);
    EXPECT_TRUE(row->listAnswerRect[1]->isRevealed);
    EXPECT_FLOAT_EQ(row->listAnswerRect[1]->spText->scale(), 0.6f);
    // The next reveal lands in a slot that never held a letter: the picture keeps 0.7.
    scene()->helpOneWord();
    harness->wait(1.1);
    EXPECT_TRUE(row->listAnswerRect[2]->isRevealed);
    EXPECT_FLOAT_EQ(row->listAnswerRect[2]->spText->scale(), 0.7f);
    EXPECT_EQ(rowText(), "SUN......");
}

TEST_F(AnswerRows, theWinLooksAndTheOverlayEffectShowEveryLetter) {
    bootAt(1, 1);
    spell(word());
    for (AnswerRect* slot : answerRow()->listAnswerRect) {
        EXPECT_TRUE(slot->spBackground->isVisible());
        EXPECT_TRUE(slot->spFilled->isVisible());
        EXPECT_TRUE(slot->particle->isActive());
    }
    harness->wait(2.5 + 0.05);
    std::vector<AnswerRect*> slots = answerRow()->listAnswerRect;
    EXPECT_TRUE(slots[0]->opacityCascades());
    EXPECT_EQ(slots.back()->opacity(), 0) << "the last slot waits its turn";
    harness->wait(0.1 * slots.size() + 1.0);
    for (AnswerRect* slot : slots) EXPECT_EQ(slot->opacity(), 255);
    // A slot tap on the overlay gives the letter back to the pool, which cannot place it again.
    harness->tapNode(slots[0]);
    EXPECT_TRUE(slots[0]->isEmpty);
    const int shown = shownButtons();
    ASSERT_TRUE(shownButton(word().substr(0, 1)));
    harness->text(word().substr(0, 1));  // the overlay's NEXT lies over the upper letter row
    EXPECT_EQ(shownButtons(), shown);
    EXPECT_TRUE(slots[0]->isEmpty);
}

TEST_F(AnswerRows, aWordLongerThanTheRowShowsMakesNoRowAtAll) {
    bootAt(1, 1);
    // Twelve letters fill the row; more (up to the 10 MB answers a hostile pack could carry) are
    // refused before a single slot is made.
    EXPECT_NE(AnswerRow::create(scene(), std::string(12, 'A'), 0.7f), nullptr);
    for (size_t letters : {13u, 16000u, 10u << 20}) {
        SCOPED_TRACE(letters);
        EXPECT_EQ(AnswerRow::create(scene(), std::string(letters, 'A'), 0.7f), nullptr);
    }
}
