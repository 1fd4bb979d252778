// The stored promotion event: its JSON form, restoring it, unreadable values and in-memory setters.
#include "game/state/DataGameManager.h"
#include "game/state/Events.h"
#include "state_fixture.h"

namespace {

using StoredEvent = FreshStoreTest;

Events sampleEvent() {
    Events e;
    e.setIdEvent(42);
    e.setTypeEvent(0);
    e.setState(1);
    e.setReward(-5);
    e.setLinkBanner("http://x/b.jpg");
    e.setLinkEvent("market://details?id=a.b");
    e.setPackage("a.b");
    // Quote, backslash, newline and a two-byte UTF-8 letter: the first three must be escaped in
    // the JSON, while the letter's bytes go through unchanged.
    e.setName("Say \"hi\"\\\n\xc3\xa9");
    return e;
}

TEST_F(StoredEvent, savesACompactObjectWithEightMembersInOrder) {
    sampleEvent().saveJSON();
    EXPECT_EQ(
        store().getString("events", ""),
        "{\"i\":42,\"t\":0,\"s\":1,\"r\":-5,\"lb\":\"http://x/b.jpg\",\"le\":\"market://details?id=a.b\","
        "\"p\":\"a.b\",\"n\":\"Say \\\"hi\\\"\\\\\\n\xc3\xa9\"}");
}

TEST_F(StoredEvent, initEventRestoresWhatWasSaved) {
    Events saved = sampleEvent();
    // Set before saving to show that this flag is not part of the stored form: the restored event
    // has it false.
    saved.isShowing = true;
    saved.saveJSON();
    auto* data = DataGameManager::getInstance();
    data->initEvent();
    const Events& e = *data->getCurrentEvent();
    EXPECT_EQ(e.getIdEvent(), 42);
    EXPECT_EQ(e.getTypeEvent(), 0);
    EXPECT_EQ(e.getStateEvent(), 1);
    EXPECT_EQ(e.getReward(), -5);
    EXPECT_EQ(e.getLinkBanner(), "http://x/b.jpg");
    EXPECT_EQ(e.getLinkEvent(), "market://details?id=a.b");
    EXPECT_EQ(e.getPackage(), "a.b");
    EXPECT_EQ(e.getName(), saved.getName());
    EXPECT_FALSE(e.isShowing);
    // Comparing the two JSON texts covers the eight stored members at once, the escaped name
    // included.
    EXPECT_EQ(e.toJSON(), saved.toJSON());
}

TEST_F(StoredEvent, unreadableOrPartialValuesGiveBlankFields) {
    struct Case {
        const char* stored;
        int id, type, state;
        const char* name;
    };
    // Each field falls back on its own. In the last row the string "7", the fraction 1.5 and the
    // numeric name give blanks, while the valid state 2 is kept.
    const Case cases[] = {
        {"", 0, 0, 0, ""},
        {"not json", 0, 0, 0, ""},
        {"[1,2]", 0, 0, 0, ""},
        {"{\"i\":7,\"n\":\"Game\"}", 7, 0, 0, "Game"},
        {"{\"i\":\"7\",\"t\":1.5,\"s\":2,\"n\":3}", 0, 0, 2, ""},
    };
    auto* data = DataGameManager::getInstance();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        store().setString("events", c.stored);
        // The same manager is loaded again for each row, so the blanks also show that nothing is
        // carried over: id 7 from the fourth row must be 0 again in the fifth.
        data->initEvent();
        ASSERT_NE(data->getCurrentEvent(), nullptr);
        EXPECT_EQ(data->getCurrentEvent()->getIdEvent(), c.id);
        EXPECT_EQ(data->getCurrentEvent()->getTypeEvent(), c.type);
        EXPECT_EQ(data->getCurrentEvent()->getStateEvent(), c.state);
        EXPECT_EQ(data->getCurrentEvent()->getName(), c.name);
        EXPECT_EQ(data->getCurrentEvent()->getReward(), 0);
    }
}

TEST_F(StoredEvent, settersChangeMemoryOnly) {
    auto* data = DataGameManager::getInstance();
    data->initEvent();
    data->getCurrentEvent()->setIdEvent(9);
    data->getCurrentEvent()->setState(2);
    // The store began empty, so a missing key shows that neither initEvent() nor the setters wrote
    // to it.
    EXPECT_FALSE(store().has("events"));
}

}  // namespace
