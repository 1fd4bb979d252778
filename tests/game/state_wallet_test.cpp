// The owners of game/state that pay: the wallet's coin notice, a gift code's payment once per
// device, and a won level's keys and coins.
#include "engine/NotificationCenter.h"
#include "game/state/GiftCodes.h"
#include "game/state/Progress.h"
#include "game/state/Wallet.h"
#include "state_fixture.h"

namespace {

class Owners : public FreshStoreTest {
protected:
    void SetUp() override {
        FreshStoreTest::SetUp();
        engine::NotificationCenter::getInstance().addObserver(this, kEventUpdateCoin, [this](void*) {
            ++notices;
            seen = Wallet::balance();
        });
    }
    void TearDown() override {
        engine::NotificationCenter::getInstance().removeAllObservers(this);
        FreshStoreTest::TearDown();
    }
    int notices = 0;
    int seen = -1;  // the balance an observer read when told
};

TEST_F(Owners, theWalletPostsTheCoinNoticeAfterEachChangeUnlessTheLabelShowsItItself) {
    Wallet::credit(30);
    EXPECT_EQ(notices, 1);
    EXPECT_EQ(seen, 230) << "told after the store holds the new balance";
    Wallet::spend(50);
    EXPECT_EQ(notices, 2);
    EXPECT_EQ(Wallet::balance(), 180);
    Wallet::credit(50, Wallet::Notice::Held);
    EXPECT_EQ(notices, 2);
    EXPECT_EQ(Wallet::balance(), 230);
    Wallet::change(-5);
    EXPECT_EQ(notices, 2) << "the state store's changeCoin posts nothing";
}

TEST_F(Owners, aOncePerDeviceCodeIsPaidOnceAndRememberedWithItsCoins) {
    GiftCodes& codes = GiftCodes::get();
    EXPECT_EQ(codes.pay("WELCOME50", 50, true), GiftCodes::Payment::Paid);
    EXPECT_EQ(codes.pay("WELCOME50", 50, true), GiftCodes::Payment::AlreadyUsed);
    EXPECT_EQ(store().getInt("gqv_coin", 0), 250);
    EXPECT_EQ(store().getString("keyGift", ""), "[\"WELCOME50\"]");
    EXPECT_EQ(notices, 1);
    // A code of the other kind pays each time and is not remembered.
    EXPECT_EQ(codes.pay("FREE10", 10, false), GiftCodes::Payment::Paid);
    EXPECT_EQ(codes.pay("FREE10", 10, false), GiftCodes::Payment::Paid);
    EXPECT_EQ(store().getInt("gqv_coin", 0), 270);
    EXPECT_FALSE(codes.isUsed("FREE10"));
}

TEST_F(Owners, aWonLevelMovesTheProgressOnAndPaysNewAndReplayedLevelsTheirCoins) {
    struct Case {
        int level, maxOpen, reward, curChap, maxLevel;
    };
    const Case cases[] = {
        {1, 1, Progress::kNewLevelCoins, 1, 2},
        {3, 10, Progress::kReplayCoins, 1, 10},
        {25, 25, Progress::kNewLevelCoins, 2, 26},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        store().setInt("curLevel", c.level);
        store().setInt("maxLevelOpen", c.maxOpen);
        store().setInt("gqv_coin", 100);
        EXPECT_EQ(Progress::winCurrentLevel(), c.reward);
        EXPECT_EQ(store().getInt("gqv_coin", 0), 100 + c.reward);
        EXPECT_EQ(store().getInt("curLevel", 0), c.level + 1);
        EXPECT_EQ(store().getInt("curChap", 0), c.curChap);
        EXPECT_EQ(store().getInt("maxLevelOpen", 0), c.maxLevel);
    }
    Progress::chooseLevel(57);
    EXPECT_EQ(store().getInt("curLevel", 0), 57);
    EXPECT_EQ(store().getInt("curChap", 0), 3);
}

}  // namespace
