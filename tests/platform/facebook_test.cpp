/*
 * Drives DesktopFacebook through logins, graph calls, shares and invitations and checks what its
 * listener is told. Requests only queue their callbacks, so a test makes its calls, runs pump to
 * let them arrive and then reads the log in FacebookEvents, where arguments are kept as text ("1"
 * for true, "0" for false). A successful login is stored, so a second DesktopFacebook in the same
 * test sees it until logout. The fixture gives each test a new writable directory, which keeps
 * stored logins from leaking between tests.
 */
#include <gtest/gtest.h>

#include "platform/DesktopFacebook.h"
#include "platform/RecordingHost.h"
#include "platform_fixture.h"
#include "rapidjson/document.h"

namespace {

using platform::DesktopFacebook;
using platform_test::FacebookEvents;

const char kSharer[] = "https://www.facebook.com/sharer/sharer.php";

class FacebookTest : public platform_test::PlatformTest {};

TEST_F(FacebookTest, aLoginWithoutAProfileFailsAndStaysLoggedOut) {
    // The arguments are the profile name, its email and the share page. With an empty name there
    // is no profile to log in with.
    DesktopFacebook fb("", "", kSharer);
    FacebookEvents events;
    fb.init();
    fb.setListener(&events);
    fb.requestReadPermissions({"public_profile"});
    EXPECT_EQ(events.log.calls().size(), 0u);  // callbacks come later, as from a real SDK
    pump(0.1);
    EXPECT_EQ(events.log.ops(), (std::vector<std::string>{"login", "permission"}));
    EXPECT_EQ(events.log.last("login")->args[0], "0");
    EXPECT_FALSE(fb.isLoggedIn());
    EXPECT_EQ(fb.getUserID(), "");
}

TEST_F(FacebookTest, aLoginWithAProfileSucceedsAndIsKeptForLaterRuns) {
    {
        DesktopFacebook fb("Ana Tester", "ana@example.com", kSharer);
        FacebookEvents events;
        fb.init();
        fb.setListener(&events);
        // Having a profile is not a login: the state changes only once permissions are requested.
        EXPECT_FALSE(fb.isLoggedIn());
        fb.requestReadPermissions({"public_profile"});
        pump(0.1);
        EXPECT_EQ(events.log.ops(), (std::vector<std::string>{"login", "permission"}));
        EXPECT_EQ(events.log.last("login")->args[0], "1");
        // The permission event carries the outcome first and then the permission it is about.
        EXPECT_EQ(events.log.last("permission")->args, (std::vector<std::string>{"1", "public_profile"}));
        EXPECT_TRUE(fb.isLoggedIn());
    }
    // A later run without a profile setting is still logged in as before.
    DesktopFacebook later("", "", kSharer);
    FacebookEvents events;
    later.init();
    later.setListener(&events);
    EXPECT_TRUE(later.isLoggedIn());
    EXPECT_FALSE(later.getUserID().empty());
    // The last argument is a tag that comes back as the first argument of the api event, so an
    // answer can be matched to its request.
    later.api("me", "GET", {{"fields", "name,email,picture"}}, "me");
    pump(0.1);
    ASSERT_EQ(events.log.count("api"), 1u);
    EXPECT_EQ(events.log.last("api")->args[0], "me");
    rapidjson::Document me;
    me.Parse(events.log.last("api")->args[1].c_str());
    // The lookups below need an object, so the test stops here if the text did not parse into one.
    ASSERT_TRUE(me.IsObject());
    EXPECT_STREQ(me["name"].GetString(), "Ana Tester");
    EXPECT_STREQ(me["email"].GetString(), "ana@example.com");
    // The id in the answer and getUserID must agree, as both name the same stored user.
    EXPECT_STREQ(me["id"].GetString(), later.getUserID().c_str());
    EXPECT_TRUE(me["picture"]["data"].IsObject());

    // Asking again needs no profile setting while the stored login lasts.
    later.requestReadPermissions({"public_profile"});
    pump(0.1);
    EXPECT_EQ(events.log.last("login")->args[0], "1");

    later.logout();
    EXPECT_FALSE(later.isLoggedIn());
    // A new object reads the stored state, so this shows that logout removed the login from
    // storage and not just from the object's memory.
    EXPECT_FALSE(DesktopFacebook("", "", kSharer).isLoggedIn());
}

TEST_F(FacebookTest, graphCallsAnswerErrorsAsJsonWhenTheyCannotBeServed) {
    DesktopFacebook fb("Ana", "", kSharer);
    FacebookEvents events;
    fb.setListener(&events);
    // The order counts: this call comes before the login and must fail, while the last one comes
    // after it and must be served, though no frame has run in between.
    fb.api("me", "GET", {}, "logged-out");
    fb.requestReadPermissions({"public_profile"});
    fb.api("me/friends", "GET", {}, "friends");
    fb.api("me", "POST", {}, "post");
    fb.api("me", "GET", {{"fields", "name"}}, "name-only");
    pump(0.1);
    std::vector<std::string> tags;
    for (const auto& c : events.log.calls()) {
        // The log also holds the login and permission events of the request above.
        if (c.op != "api") continue;
        tags.push_back(c.args[0]);
        rapidjson::Document d;
        d.Parse(c.args[1].c_str());
        ASSERT_TRUE(d.IsObject()) << c.args[1];
        bool isError = d.HasMember("error");
        // Only a GET of "me" after the login is served. The others fail because of the missing
        // login, the path and the method.
        EXPECT_EQ(isError, c.args[0] != "name-only") << c.args[0];
        if (c.args[0] == "name-only") {
            EXPECT_STREQ(d["name"].GetString(), "Ana");
            EXPECT_FALSE(d.HasMember("email"));  // not asked for, and none is set
        }
    }
    // Errors and results share one queue, so answers arrive in the order of the calls.
    EXPECT_EQ(tags, (std::vector<std::string>{"logged-out", "friends", "post", "name-only"}));
}

TEST_F(FacebookTest, theLinkShareOpensTheWebSharerThroughTheHost) {
    // Takes the host's place while it lives, so the share is logged as an openLink call and no
    // browser starts.
    platform::RecordingHost host;
    DesktopFacebook fb("", "", kSharer);
    FacebookEvents events;
    fb.setListener(&events);
    platform::FacebookShareRecord record;
    // The space, "?", "=" and "&" have to be percent-encoded. A bare "&c=d" would end the u
    // parameter and become a parameter of the share page itself.
    record.link = "https://glimzo.example.com/?ref=a b&c=d";
    record.title = "Glimzo";
    fb.dialog(record);
    // Without a link there is nothing to share: the second dialog must report a failure and open
    // no page, so openLink is still counted once.
    record.link.clear();
    fb.dialog(record);
    pump(0.1);
    ASSERT_EQ(host.log.count("openLink"), 1u);
    EXPECT_EQ(host.log.last("openLink")->args[0],
              "https://www.facebook.com/sharer/sharer.php?u=https%3A%2F%2Fglimzo.example.com%2F%3Fref%3Da%20b%26c%3Dd");
    EXPECT_EQ(events.log.ops(), (std::vector<std::string>{"sharedSuccess", "sharedFailed"}));
}

TEST_F(FacebookTest, invitableFriendsAreAnEmptyListAndAnEmptyInvitationFails) {
    DesktopFacebook fb("Ana", "ana@example.com", kSharer);
    FacebookEvents events;
    fb.setListener(&events);
    fb.requestInvitableFriends({});
    fb.inviteFriendsWithInviteIds({}, "Quizmerra", "It's fantastic game. Play Now!");
    pump(0.1);
    EXPECT_EQ(events.log.ops(), (std::vector<std::string>{"invitable", "invited"}));
    EXPECT_EQ(events.log.last("invitable")->args[0], "0");
    EXPECT_EQ(events.log.last("invited")->args[0], "0");
}

TEST_F(FacebookTest, aDamagedSessionFileMeansLoggedOut) {
    // The text breaks off inside the word true, so it is not valid JSON.
    platform_test::writeFile(path("facebook-session.json"), "{\"logged_in\": tru");
    DesktopFacebook fb("", "", kSharer);
    EXPECT_FALSE(fb.isLoggedIn());
    // Valid JSON this time, but logged_in is a string. Only a real boolean may count as a login.
    platform_test::writeFile(path("facebook-session.json"), "{\"logged_in\": \"yes\"}");
    EXPECT_FALSE(DesktopFacebook("", "", kSharer).isLoggedIn());
    // Nested a million deep: refused by the parse's depth limit instead of overflowing the stack.
    std::string deep;
    // Five characters a round make about 5 MB of nested objects. The logged_in value in front of
    // them is true, so the test also shows that a partly read file is not used.
    for (int i = 0; i < 1000000; ++i) deep += "{\"a\":";
    platform_test::writeFile(path("facebook-session.json"), "{\"logged_in\":true,\"x\":" + deep);
    EXPECT_FALSE(DesktopFacebook("", "", kSharer).isLoggedIn());
}

}  // namespace
