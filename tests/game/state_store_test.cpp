// DataGameManager: the coin formatter, coins, the generated identity, loading the state and gift codes.
#include "game/state/DataGameManager.h"
#include "game/state/LevelManager.h"
#include "state_fixture.h"

namespace {

// "zorvstudio" followed by one or more decimal digits, and nothing else.
bool isGeneratedIdentity(const std::string& s) {
    const std::string prefix = "zorvstudio";
    if (s.size() <= prefix.size() || s.compare(0, prefix.size(), prefix) != 0) return false;
    return s.find_first_not_of("0123456789", prefix.size()) == std::string::npos;
}

struct CoinCase {
    int count;
    const char* text;
};

// Readable case names in test listings (the default prints the struct's raw bytes).
void PrintTo(const CoinCase& c, std::ostream* os) { *os << c.count << " gives " << c.text; }

// Has no body and no store behind it, because formatCoins is static and depends only on the count
// passed in.
class FormatCoins : public ::testing::TestWithParam<CoinCase> {};

TEST_P(FormatCoins, givesTheLabelTextAtEveryEdge) {
    EXPECT_EQ(DataGameManager::formatCoins(GetParam().count), GetParam().text);
}

// The values sit on both sides of each change of form: at 100000, 1000000, 100000000 and
// 1000000000. Whole K and M labels cut the rest off (999999 gives 999K), while labels with two
// decimals round (1999999 gives 2.00M, 99999999 gives 100.00M). The lowest int is written as a
// subtraction because 2147483648 does not fit an int literal.
INSTANTIATE_TEST_SUITE_P(
    Edges, FormatCoins,
    ::testing::Values(CoinCase{0, "0"}, CoinCase{7, "7"}, CoinCase{999, "999"}, CoinCase{1000, "1,000"},
                      CoinCase{12345, "12,345"}, CoinCase{99999, "99,999"}, CoinCase{100000, "100K"},
                      CoinCase{123456, "123K"}, CoinCase{999999, "999K"}, CoinCase{1000000, "1.00M"},
                      CoinCase{1234567, "1.23M"}, CoinCase{1999999, "2.00M"}, CoinCase{99999999, "100.00M"},
                      CoinCase{100000000, "100M"}, CoinCase{123456789, "123M"}, CoinCase{999999999, "999M"},
                      CoinCase{1000000000, "1.00B"}, CoinCase{2147483647, "2.15B"}, CoinCase{-1234, "-1,234"},
                      CoinCase{-2147483647 - 1, "-2.15B"}));

using StateStore = FreshStoreTest;

// The 200 is a default supplied on reading, so the first change has to start from it and not from
// zero: 200 - 10 stores 190, then 190 + 35 gives 225.
TEST_F(StateStore, aNewPlayerHas200CoinsAndChangesStartFromThem) {
    auto* data = DataGameManager::getInstance();
    EXPECT_EQ(data->getCoin(), 200);
    EXPECT_FALSE(store().has("gqv_coin")) << "a read must not create the key";
    data->changeCoin(-10);
    EXPECT_EQ(store().getInt("gqv_coin", 0), 190);
    data->changeCoin(35);
    EXPECT_EQ(data->getCoin(), 225);
}

// Only 47 coins fit between the stored value and the largest int, so adding 1000 has to stop at
// 2147483647. A plain int addition would overflow, which is undefined in C++.
TEST_F(StateStore, aCoinChangeSaturatesInsteadOfWrapping) {
    auto* data = DataGameManager::getInstance();
    store().setInt("gqv_coin", 2147483600);
    data->changeCoin(1000);
    EXPECT_EQ(data->getCoin(), 2147483647);
}

TEST_F(StateStore, theGeneratedIdentityIsWrittenOnceAndKept) {
    auto* data = DataGameManager::getInstance();
    data->initData();
    std::string first = store().getString("email", "");
    EXPECT_TRUE(isGeneratedIdentity(first)) << first;
    EXPECT_EQ(data->getEmail(), first);
    EXPECT_FALSE(data->isGetEmail());

    // The identity now in the store has to be found and reused; generating another here would give
    // the player a new identity at each launch.
    data->initData();  // a second launch
    EXPECT_EQ(store().getString("email", ""), first);
    EXPECT_EQ(data->getEmail(), first);

    data->setEmail("player@example.com");
    EXPECT_TRUE(data->isGetEmail());
    EXPECT_EQ(store().getString("email", ""), "player@example.com");
}

// The prefix starts at position 3 here, so isGetEmail has to look for it anywhere in the address.
// Narrowing that check to the start of the text would turn this address into a real login.
TEST_F(StateStore, anAddressContainingTheGeneratedPrefixIsNotARealLogin) {
    store().setString("email", "me.zorvstudio@example.com");
    auto* data = DataGameManager::getInstance();
    data->initData();
    EXPECT_EQ(data->getEmail(), "me.zorvstudio@example.com");
    EXPECT_FALSE(data->isGetEmail());
}

TEST_F(StateStore, initDataLoadsIdentityAndClearsTheCountry) {
    store().setString("email", "a@b.c");
    store().setString("name", "Ann");
    store().setString("gender", "f");
    auto* data = DataGameManager::getInstance();
    // Set beforehand so that the empty country below shows that initData cleared it, not merely
    // that it was never set.
    data->setCountry("stale");
    data->initData();
    EXPECT_EQ(data->getName(), "Ann");
    EXPECT_EQ(data->getGender(), "f");
    EXPECT_EQ(data->getCountry(), "");
    data->setName("Bob");
    EXPECT_EQ(store().getString("name", ""), "Bob");
}

TEST_F(StateStore, giftCodesKeepTheOrderOfRedemptionInListAndStore) {
    auto* data = DataGameManager::getInstance();
    data->initData();
    EXPECT_TRUE(data->getGiftCodes().empty());
    data->saveGiftCode("SPRING");
    data->saveGiftCode("caf\xc3\xa9 \"1\"");
    data->saveGiftCode("SPRING");
    // The repeated code is kept, the quotes are escaped with a backslash, and the two UTF-8 bytes
    // of the accented letter are stored as they are.
    EXPECT_EQ(store().getString("keyGift", ""), "[\"SPRING\",\"caf\xc3\xa9 \\\"1\\\"\",\"SPRING\"]");

    data->initData();  // the next launch reads them back, oldest first
    EXPECT_EQ(data->getGiftCodes(), (std::vector<std::string>{"SPRING", "caf\xc3\xa9 \"1\"", "SPRING"}));
}

// Covers valid JSON of the wrong type, text that is no JSON, and an array cut short, whose first
// element must not be rescued.
TEST_F(StateStore, aStoredGiftValueThatIsNotAnArrayGivesAnEmptyListAndThenAValidOne) {
    for (const char* bad : {"{\"a\":1}", "not json", "\"CODE\"", "[\"A\","}) {
        SCOPED_TRACE(bad);
        store().setString("keyGift", bad);
        auto* data = DataGameManager::getInstance();
        // A "NEW" carried over from the round before would fail the empty check or appear twice in
        // the text stored below.
        data->initData();
        EXPECT_TRUE(data->getGiftCodes().empty());
        data->saveGiftCode("NEW");
        EXPECT_EQ(store().getString("keyGift", ""), "[\"NEW\"]");
    }
}

// Reads the values without calling initData first, so they have to be in place from construction
// on.
TEST_F(StateStore, startValuesAreThoseTheBackendHasNotYetReplaced) {
    auto* data = DataGameManager::getInstance();
    EXPECT_EQ(data->getShowAd(), 0);
    EXPECT_EQ(data->getIdEvent(), -1);
    EXPECT_FALSE(data->getLinkShare().empty());
}

// Chapter and level get different numbers, so reading the wrong key would show.
TEST_F(StateStore, theChapterLoadedAtLaunchIsTheStoredOne) {
    store().setInt("curChap", 4);
    store().setInt("curLevel", 3);
    DataGameManager::getInstance()->initData();
    EXPECT_EQ(LevelManager::getInstance()->getCurrentChapter(), 4);
}

}  // namespace
