// The host bridge: lookup by class, method and exact signature, and what missing methods answer.
#include <gtest/gtest.h>

#include "platform/HostBridge.h"
#include "platform/RecordingHost.h"
#include "platform_fixture.h"

namespace {

using platform::HostArgs;
using platform::HostBridge;
using platform::HostResult;
using platform::kHostActivityClass;

// The fixture empties the bridge before and after each test, so a test sees only the methods it
// registers itself.
class HostBridgeTest : public platform_test::PlatformTest {};

TEST_F(HostBridgeTest, aMissingMethodMakesQueriesFalseAndCommandsDoNothing) {
    HostBridge& b = HostBridge::instance();
    EXPECT_FALSE(b.callBool(kHostActivityClass, "isInternetAvailable", "()Z"));
    EXPECT_FALSE(b.callBool(kHostActivityClass, "isAppInstalled", "(Ljava/lang/String;)Z", {std::string("a.b")}));
    EXPECT_EQ(b.callString(kHostActivityClass, "name", "()Ljava/lang/String;"), "");
    // There is no answer to check: the call only has to return normally.
    b.callVoid(kHostActivityClass, "openLink", "(Ljava/lang/String;)V", {std::string("https://x.example")});
}

TEST_F(HostBridgeTest, aMethodIsFoundOnlyByItsClassNameAndExactSignature) {
    HostBridge& b = HostBridge::instance();
    int calls = 0;
    ASSERT_TRUE(b.registerMethod(kHostActivityClass, "isAppInstalled", "(Ljava/lang/String;)Z",
                                 [&](const HostArgs& a) -> HostResult {
                                     // Counting the runs tells a handler that answered false from
                                     // one that was never reached, since callBool returns false in
                                     // both cases.
                                     ++calls;
                                     return std::get<std::string>(a[0]) == "yes.app";
                                 }));
    EXPECT_TRUE(b.callBool(kHostActivityClass, "isAppInstalled", "(Ljava/lang/String;)Z", {"yes.app"}));
    EXPECT_FALSE(b.callBool(kHostActivityClass, "isAppInstalled", "(Ljava/lang/String;)Z", {"no.app"}));
    EXPECT_FALSE(b.callBool("other/Activity", "isAppInstalled", "(Ljava/lang/String;)Z", {"yes.app"}));
    // The arguments fit the signature given here, but that signature has one Z more than the
    // registered one, so it names a different method.
    EXPECT_FALSE(b.callBool(kHostActivityClass, "isAppInstalled", "(Ljava/lang/String;Z)Z", {"yes.app", true}));
    // Only the first two of the four calls reached the handler.
    EXPECT_EQ(calls, 2);
}

TEST_F(HostBridgeTest, argumentsThatDoNotMatchTheSignatureAreNotPassed) {
    HostBridge& b = HostBridge::instance();
    int calls = 0;
    b.registerMethod(kHostActivityClass, "showAlert", "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;Z)V",
                     [&](const HostArgs&) -> HostResult {
                         ++calls;
                         return {};
                     });
    const char* sig = "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;Z)V";
    // Three arguments for four parameters: the handler must not run, because it could otherwise
    // read past the end of its arguments.
    b.callVoid(kHostActivityClass, "showAlert", sig, {"m", "t", "l"});        // one short
    b.callVoid(kHostActivityClass, "showAlert", sig, {"m", "t", true, "l"});  // wrong order
    EXPECT_EQ(calls, 0);
    // An empty text is still a text argument, so this call matches the signature and runs.
    b.callVoid(kHostActivityClass, "showAlert", sig, {"m", "t", "", true});
    EXPECT_EQ(calls, 1);
    // A query whose signature returns nothing is not a boolean query.
    EXPECT_FALSE(b.callBool(kHostActivityClass, "showAlert", sig, {"m", "t", "", true}));
    // The count has not moved, so callBool turned the V signature away before running the method.
    EXPECT_EQ(calls, 1);
}

TEST_F(HostBridgeTest, signaturesAreReadStrictly) {
    struct Case {
        const char* text;
        bool valid;
    };
    // Valid signatures have parameters made of I, Z or the String class in parentheses, followed
    // by exactly one result type. The refused ones include a missing result, V as a parameter,
    // another class, a class name without its semicolon and a second result after the first.
    const Case cases[] = {
        {"()Z", true},
        {"()V", true},
        {"(Ljava/lang/String;)Z", true},
        {"(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;Z)V", true},
        {"(IZ)Ljava/lang/String;", true},
        {"", false},
        {"Z", false},
        {"()", false},
        {"(V)V", false},
        {"(Ljava/lang/Object;)V", false},
        {"(Ljava/lang/String)V", false},
        {"()ZZ", false},
    };
    // The null second argument asks only for the verdict, without the parsed parts.
    for (const Case& c : cases) EXPECT_EQ(HostBridge::parseSignature(c.text, nullptr), c.valid) << c.text;
    // X is no known type. Registration has to report the failure and leave no entry behind, which
    // hasMethod confirms.
    EXPECT_FALSE(HostBridge::instance().registerMethod(kHostActivityClass, "bad", "(X)V",
                                                       [](const HostArgs&) -> HostResult { return {}; }));
    EXPECT_FALSE(HostBridge::instance().hasMethod(kHostActivityClass, "bad", "(X)V"));
}

TEST_F(HostBridgeTest, aTextLiteralIsPassedAsTextNotAsAFlag) {
    // C++ ranks the built-in conversion from a character pointer to bool above the one to
    // std::string, so under older variant rules a literal could silently become true.
    HostArgs args{"https://x.example", true};
    EXPECT_TRUE(std::holds_alternative<std::string>(args[0]));
    EXPECT_TRUE(std::holds_alternative<bool>(args[1]));
}

TEST_F(HostBridgeTest, aMethodMayUnregisterItselfWhileItRuns) {
    HostBridge& b = HostBridge::instance();
    b.registerMethod(kHostActivityClass, "once", "()Z", [&](const HostArgs&) -> HostResult {
        // The entry goes away while its own handler is running. The call must still finish and
        // deliver true, so the bridge may not depend on the entry after the handler starts; the
        // second call then finds nothing.
        b.unregisterMethod(kHostActivityClass, "once", "()Z");
        return true;
    });
    EXPECT_TRUE(b.callBool(kHostActivityClass, "once", "()Z"));
    EXPECT_FALSE(b.callBool(kHostActivityClass, "once", "()Z"));
}

TEST_F(HostBridgeTest, theRecordingHostRecordsCallsAndAnswersFromItsSettings) {
    {
        // The inner scope ends this object's life before the last check, which expects its methods
        // to be gone from the bridge.
        platform::RecordingHost host;
        host.setOnline(false);
        host.setInstalled("a.game", true);
        HostBridge& b = HostBridge::instance();
        // False is also what a missing method answers, so the list of logged calls below is what
        // proves that the host gave this answer.
        EXPECT_FALSE(b.callBool(kHostActivityClass, "isInternetAvailable", "()Z"));
        EXPECT_TRUE(b.callBool(kHostActivityClass, "isAppInstalled", "(Ljava/lang/String;)Z", {"a.game"}));
        b.callVoid(kHostActivityClass, "showAlert", "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;Z)V",
                   {"msg", "title", "", true});
        // last returns a pointer that is null when nothing was logged, so it is checked before it
        // is used.
        ASSERT_NE(host.log.last("showAlert"), nullptr);
        // The flag is logged as the text "1", and the empty link keeps its place in the list.
        EXPECT_EQ(host.log.last("showAlert")->args, (std::vector<std::string>{"msg", "title", "", "1"}));
        EXPECT_EQ(host.log.ops(),
                  (std::vector<std::string>{"isInternetAvailable", "isAppInstalled", "showAlert"}));
    }
    EXPECT_FALSE(HostBridge::instance().hasMethod(kHostActivityClass, "isInternetAvailable", "()Z"));
}

}  // namespace
