// The Facebook features behind the menu's share offer and the settings' invitation: an action
// that waits for a login, the profile fetched and stored after it, and the invitation by ids.
#include "game/state/DataGameManager.h"
#include "tests/game/menu_fixture.h"
#include "tests/game/port_stand_in.h"

// Plays the Facebook plugin's part: tests call the registered listener as the plugin would and
// read the game's requests from the recorded log. The log is cleared first in each test that
// counts calls, so earlier calls do not count.
class MenuFacebook : public MenuFixture {
protected:
    ZorvFacebookListener* fb() { return ZorvFacebookListener::getInstance(); }
    platform::FacebookListener* registered() { return plugins.facebook->listener(); }
    platform::CallLog& log() { return plugins.facebook->log; }
};

TEST_F(MenuFacebook, theMenusShareWaitsForTheLoginAndOpensWithItsTexts) {
    ASSERT_EQ(registered(), fb()) << "the launch registers the listener";
    settings().setInt("curLevel", 10);
    HelloWorld* m = rebuildMenu();
    m->dailyBonus->hide();
    log().clear();
    // Nobody is logged in yet, so the tap may only ask for a login; the share has to be remembered
    // until onLogin reports success.
    harness->tapNode(m->shareDialog->btnOne);
    ASSERT_EQ(log().count("requestReadPermissions"), 1u);
    EXPECT_EQ(log().last("requestReadPermissions")->args.at(0), "public_profile");
    EXPECT_EQ(log().count("dialog"), 0u);

    // The plugin's state changes before the callback, as in a real login, so code that asks
    // whether the player is logged in gets a matching answer.
    plugins.facebook->setLoggedIn(true);
    registered()->onLogin(true, "");
    ASSERT_EQ(log().count("dialog"), 1u);
    const std::vector<std::string>& share = log().last("dialog")->args;
    ASSERT_GE(share.size(), 4u);
    EXPECT_EQ(share[1], DataGameManager::getInstance()->getLinkShare());
    EXPECT_EQ(share[2], "Glimzo - Guessing Word Form Picture");
    EXPECT_EQ(share[3], "Awesome! Glimzo is great puzzle game.");
    // Back at 0, the pending action is used up, which is why the second onLogin below opens no
    // second dialog.
    EXPECT_EQ(ZorvFacebookListener::typeShare, 0);
    ASSERT_EQ(log().count("api"), 1u) << "no real email yet: the profile is asked for";
    EXPECT_EQ(log().last("api")->args,
              (std::vector<std::string>{"me", "GET", "fields=name,email,picture", "me"}));

    registered()->onLogin(true, "");
    EXPECT_EQ(log().count("dialog"), 1u) << "nothing waits any more";
}

TEST_F(MenuFacebook, onlyTheLastActionWaitsAndAFailedLoginKeepsIt) {
    log().clear();
    fb()->shareFacebook("t", "c", "http://example.com/");
    // Takes the share's place as the waiting action, though each of the two asks for a login.
    fb()->inviteFriends();
    EXPECT_EQ(log().count("requestReadPermissions"), 2u);
    // A failed login neither runs the waiting invitation nor drops it; the later successful login
    // still sends it.
    registered()->onLogin(false, "cancelled");
    EXPECT_EQ(log().count("requestInvitableFriends"), 0u);

    // With a real email stored, the login has no reason to fetch the profile, so no api call is
    // expected.
    DataGameManager::getInstance()->setEmail("player@example.com");
    plugins.facebook->setLoggedIn(true);
    registered()->onLogin(true, "");
    EXPECT_EQ(log().count("requestInvitableFriends"), 1u);
    EXPECT_EQ(log().count("dialog"), 0u);
    EXPECT_EQ(log().count("api"), 0u) << "a real email is already stored";
}

TEST_F(MenuFacebook, invitableFriendsAreInvitedAllAtOnceById) {
    log().clear();
    registered()->onRequestInvitableFriends({{"id1", "Ann", "", "", ""}, {"id2", "Bo", "", "", ""}});
    // An empty friend list still leads to a call, with an empty string of ids.
    registered()->onRequestInvitableFriends({});
    ASSERT_EQ(log().count("inviteFriendsWithInviteIds"), 2u);
    // The ids are joined with commas into a single argument, so two friends take one call.
    EXPECT_EQ(log().calls()[0].args,
              (std::vector<std::string>{"id1,id2", "Quizmerra", "It's fantastic game. Play Now!"}));
    EXPECT_EQ(log().calls()[1].args.at(0), "");
}

TEST_F(MenuFacebook, aProfileAnswerStoresWhatItHasAndAlwaysReports) {
    int reports = 0;
    PortStandIn port;
    port.playerReported = [&reports] { ++reports; };
    port.install();
    DataGameManager* data = DataGameManager::getInstance();
    const std::string email = data->getEmail();
    registered()->onAPI("me", R"({"name":"Ann Lee","picture":{"data":{}}})");
    EXPECT_EQ(settings().getString("name", ""), "Ann Lee");
    EXPECT_EQ(data->getEmail(), email);
    EXPECT_EQ(reports, 1);

    registered()->onAPI("me", R"({"name":7,"email":"ann@example.com"})");
    EXPECT_EQ(settings().getString("email", ""), "ann@example.com");
    EXPECT_EQ(data->getName(), "Ann Lee") << "a name of the wrong type is ignored";
    registered()->onAPI("me", "<html>not json");
    EXPECT_EQ(reports, 3);
    EXPECT_EQ(data->getEmail(), "ann@example.com");
}
