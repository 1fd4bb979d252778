// The five hints bought with coins on level 1 (HOT DOG, pool O T H N G A D E O A L D): their
// prices, refusals, effects on the row and the pool, the slide-in panel and its analytics events.
#include "tests/game/play_fixture.h"

class Hints : public PlayFixture {
protected:
    int coins() { return settings().getInt("gqv_coin", 200); }
    std::string poolLetters() {
        std::string s;
        for (ButtonText* b : letterButtons()) s += b->text;
        return s;
    }
};

TEST_F(Hints, removeALetterTakesForeignLettersInPoolOrderAndChargesOnlyWhenOneGoes) {
    boot();
    tapLetter("H");
    openHints();
    EXPECT_TRUE(dialogHelp()->isShown());
    buyHint("Remove a Letter");
    EXPECT_EQ(rowText(), "......") << "the placed H went back";
    EXPECT_EQ(poolLetters(), "OTHGADEOALD");
    EXPECT_TRUE(shownButton("H"));
    EXPECT_EQ(coins(), 190);
    EXPECT_EQ(label("lbCoin")->getString(), "190");

    const std::string expected[] = {"OTHGDEOALD", "OTHGDOALD", "OTHGDOLD", "OTHGDOD"};
    for (const std::string& pool : expected) {
        openHints();
        buyHint("Remove a Letter");
        EXPECT_EQ(poolLetters(), pool);
    }
    EXPECT_EQ(coins(), 150);
    // Seven buttons for the six letters of "HOT DOG" (its space takes no slot): the second D goes.
    openHints();
    buyHint("Remove a Letter");
    EXPECT_EQ(poolLetters(), "OTHGOD");
    EXPECT_EQ(coins(), 140);
    // Six buttons for six letters: nothing goes and nothing is charged.
    openHints();
    buyHint("Remove a Letter");
    EXPECT_EQ(poolLetters(), "OTHGOD");
    EXPECT_EQ(coins(), 140);
    EXPECT_EQ(label("lbCoin")->getString(), "140");
    harness->wait(0.6);
    EXPECT_FALSE(dialogHelp()->isVisible()) << "the dialog closed all the same";
    // The taken buttons left the scene with the hint.
    EXPECT_EQ(harness->findAll([](engine::Node* n) { return n->name() == "letter"; }).size(), 6u);
}

TEST_F(Hints, theRevealIsPaidAtOnceAndShowsItsLetterASecondLater) {
    boot();
    tapLetter("O");
    tapLetter("O");
    EXPECT_EQ(rowText(), "OO....");
    openHints();
    buyHint("Reveal One Letter");
    EXPECT_EQ(coins(), 170);
    harness->wait(0.9);
    EXPECT_EQ(rowText(), "OO....");
    harness->wait(0.2);
    EXPECT_EQ(rowText(), "HO....");
    AnswerRect* first = answerRow()->listAnswerRect[0];
    EXPECT_TRUE(first->isRevealed);
    EXPECT_FALSE(first->spBackground->isVisible());
    EXPECT_FALSE(first->spFilled->isVisible());
    EXPECT_TRUE(first->spRevealed->isVisible()) << "the given letter stands on its own tile";
    EXPECT_FALSE(answerRow()->listAnswerRect[1]->spRevealed->isVisible());
    EXPECT_FLOAT_EQ(first->spText->scale(), 0.7f);
    EXPECT_EQ(shownButton("H"), nullptr) << "the only H button left the pool";
    EXPECT_EQ(letterButtons()[0]->isVisible(), true) << "the wrong O came back";

    // A revealed slot cannot be taken back.
    harness->tapNode(first);
    EXPECT_EQ(rowText(), "HO....");
}

TEST_F(Hints, aRevealThatCompletesTheWordWinsAndLocksTheRow) {
    boot();
    spell("HOTDO");
    openHints();
    buyHint("Reveal One Letter");
    harness->wait(1.1);
    EXPECT_EQ(rowText(), "HOTDOG");
    EXPECT_TRUE(scene()->isInputLocked());
    EXPECT_EQ(settings().getInt("curLevel", 0), 2);
    EXPECT_EQ(coins(), 200 - 30 + 20);
}

TEST_F(Hints, theWinClosesAHintDialogReopenedDuringTheRevealAndNothingIsSoldAfterIt) {
    boot();
    spell("HOTDO");
    openHints();
    buyHint("Reveal One Letter");
    harness->wait(0.2);
    harness->tapNode(btnHelp());
    DialogHelp* dialog = dialogHelp();
    ASSERT_TRUE(dialog->isShown()) << "reopened in the second before the letter appears";
    harness->wait(0.9);
    ASSERT_EQ(rowText(), "HOTDOG") << "the reveal completed the word";
    EXPECT_FALSE(dialog->isShown()) << "the win closed the dialog";
    EXPECT_EQ(coins(), 200 - 30 + 20);

    // The rows can still be tapped while the panel slides out: every purchase is refused.
    const size_t tapsBefore = analytics("view_item").size();
    for (const char* title : {"Remove a Letter", "Reveal One Letter", "Reveal 1st photo", "Suggest for answer"})
        buyHint(title);
    EXPECT_EQ(analytics("view_item").size(), tapsBefore + 4) << "the taps reached the rows";
    harness->wait(1.2);
    EXPECT_EQ(coins(), 190);
    EXPECT_EQ(rowText(), "HOTDOG") << "the solved row keeps its letters";
    EXPECT_EQ(label("lbFirstPhoto")->getString(), "");

    harness->wait(1.5);
    ASSERT_TRUE(resultLayer()->isVisible());
    EXPECT_FALSE(dialog->isVisible());
    harness->tapNode(resultLayer()->btnNext);
    EXPECT_FALSE(dialog->isVisible()) << "closed on the next level too";
    EXPECT_EQ(settings().getInt("curLevel", 0), 2);
}

TEST_F(Hints, captionsAndMeaningArePaidEveryTimeTheyAreBought) {
    boot();
    for (int i = 0; i < 2; ++i) {
        openHints();
        buyHint("Reveal 1st photo");
    }
    EXPECT_EQ(coins(), 80);
    EXPECT_EQ(label("lbFirstPhoto")->getString(), "HOT");
    EXPECT_EQ(label("lbCoin")->getString(), "80");
    settings().setInt("gqv_coin", 500);
    openHints();
    buyHint("Reveal 2nd photo");
    EXPECT_EQ(label("lbSecondPhoto")->getString(), "DOG");
    openHints();
    buyHint("Suggest for answer");
    std::string meaning = scene()->currentLevel()->getSuggest();
    if (!meaning.empty() && meaning.back() == '.') meaning.pop_back();
    EXPECT_EQ(label("lbSuggest")->getString(), "Meaning: " + meaning + ".");
    EXPECT_EQ(coins(), 380);

    // The next level starts with empty captions and meaning.
    harness->wait(0.6);
    spell("HOTDOG");
    harness->wait(2.6);
    harness->tapNode(resultLayer()->btnNext);
    EXPECT_EQ(label("lbFirstPhoto")->getString(), "");
    EXPECT_EQ(label("lbSecondPhoto")->getString(), "");
    EXPECT_EQ(label("lbSuggest")->getString(), "");
}

TEST_F(Hints, aBalanceNotAboveThePriceRefusesTheHintAndKeepsTheDialogOpen) {
    boot({}, [](engine::SettingsStore& st) { st.setInt("gqv_coin", 10); });
    openHints();
    buyHint("Remove a Letter");
    EXPECT_EQ(coins(), 10);
    EXPECT_EQ(letterButtons().size(), 12u);
    EXPECT_TRUE(dialogHelp()->isShown());
    buyHint("Reveal 1st photo");
    EXPECT_EQ(label("lbFirstPhoto")->getString(), "");

    settings().setInt("gqv_coin", 11);
    buyHint("Remove a Letter");
    EXPECT_EQ(coins(), 1);
    EXPECT_EQ(letterButtons().size(), 11u);

    EXPECT_EQ(analytics("view_item_list"), std::vector<std::string>{"view_item_list item_category=help"});
    EXPECT_EQ(analytics("view_item"),
              (std::vector<std::string>{"view_item item_id=Remove a Letter", "view_item item_id=Reveal 1st photo",
                                        "view_item item_id=Remove a Letter"}));
}

TEST_F(Hints, theShownDialogKeepsLettersAndSlotsFromReactingUntilItSlidesAway) {
    boot();
    tapLetter("H");
    openHints();
    DialogHelp* dialog = dialogHelp();
    EXPECT_FLOAT_EQ(dialog->frame->positionX(), 360);
    EXPECT_FLOAT_EQ(dialog->frame->positionY(), 640);
    // Beside the panel, on the veil: a letter button of the lower row; and a slot under a row.
    ButtonText* d = shownButton("D");
    harness->tapNode(d);
    harness->tapNode(answerRow()->listAnswerRect[0]);
    EXPECT_EQ(rowText(), "H.....");

    harness->tapNode(dialog->btnX);
    EXPECT_FALSE(dialog->isShown());
    EXPECT_TRUE(dialog->isVisible()) << "visible while it slides out";
    harness->tapNode(d);
    EXPECT_EQ(rowText(), "HD....") << "letters react again during the slide-out";
    harness->wait(0.6);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_FLOAT_EQ(dialog->frame->positionX(), -360);

    // Opened again while the slide-out runs, it stays open.
    harness->tapNode(btnHelp());
    harness->wait(0.1);
    harness->tapNode(dialog->btnX);
    harness->wait(0.2);
    harness->tapNode(btnHelp());
    harness->wait(1.5);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(dialog->isShown());
}
