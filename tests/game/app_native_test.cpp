// NativeAdapter's calls into the host bridge and what it answers when the host cannot.
#include <gtest/gtest.h>

#include "game/social/NativeAdapter.h"
#include "game/social/ZorvShareListener.h"
#include "platform/HostBridge.h"
#include "platform/RecordingPlugins.h"

namespace {

// Checks what NativeAdapter asks of the host by standing in for the host's methods. A test
// registers the methods the host offers with host(), calls the adapter, and compares its answers
// and the lines collected in `calls`. The bridge is shared by the process and finds a method by
// class, name and signature together, so it is emptied around each test. Sharing a picture goes
// through the recording plug-ins instead.
class NativeCalls : public ::testing::Test {
protected:
    void SetUp() override { platform::HostBridge::instance().clear(); }
    // The registered lambdas hold `this`, so they must be gone from the bridge before the fixture
    // is destroyed.
    void TearDown() override {
        platform::HostBridge::instance().clear();
        platform::resetPlugins();
    }
    // Registers a host method that records its arguments and answers `answer`.
    void host(const std::string& method, const std::string& signature, platform::HostResult answer = {}) {
        platform::HostBridge::instance().registerMethod(
            platform::kHostActivityClass, method, signature,
            [this, method, answer](const platform::HostArgs& args) {
                std::string line = method;
                // Each argument is appended after a bar, so an empty string still shows:
                // showAlert("No internet.", "Information", "", true) becomes "showAlert|No
                // internet.|Information||true". Arguments other than strings and bools add nothing
                // to the line.
                for (const auto& a : args) {
                    if (auto s = std::get_if<std::string>(&a))
                        line += "|" + *s;
                    else if (auto b = std::get_if<bool>(&a))
                        line += *b ? "|true" : "|false";
                }
                calls.push_back(line);
                // Methods whose signature ends in V return nothing, and for them the default empty
                // result is passed back.
                return answer;
            });
    }
    std::vector<std::string> calls;
};

TEST_F(NativeCalls, eachFunctionReachesItsHostMethodWithItsArguments) {
    // Signatures are in JNI form: parameter types in the brackets, then the result, with Z for a
    // boolean and V for none.
    host("isInternetAvailable", "()Z", true);
    host("isAppInstalled", "(Ljava/lang/String;)Z", true);
    host("openLink", "(Ljava/lang/String;)V");
    host("rateApp", "()V");
    host("showAlert", "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;Z)V");

    EXPECT_TRUE(NativeAdapter::isConnectInternet());
    EXPECT_TRUE(NativeAdapter::isAppInstalled("a.b.c"));
    NativeAdapter::install("market://details?id=a.b.c");
    NativeAdapter::rate();
    NativeAdapter::showAlert("No internet.", "Information", "", true);
    // The escapes are UTF-8 bytes, which must reach the host unchanged. A hex escape runs on over
    // hex digits, so a letter from a to f straight after one would need a split literal.
    NativeAdapter::showAlert("C\xe1\xba\xadp nh\xe1\xba\xadt", "Update", "http://u", false);

    EXPECT_EQ(calls, (std::vector<std::string>{
                         "isInternetAvailable", "isAppInstalled|a.b.c", "openLink|market://details?id=a.b.c",
                         "rateApp", "showAlert|No internet.|Information||true",
                         "showAlert|C\xe1\xba\xadp nh\xe1\xba\xadt|Update|http://u|false"}));
}

TEST_F(NativeCalls, aHostWithoutTheMethodsAnswersFalseAndDoesNothing) {
    // A method under another signature is not the one the game calls.
    host("isAppInstalled", "()Z", true);
    EXPECT_FALSE(NativeAdapter::isConnectInternet());
    EXPECT_FALSE(NativeAdapter::isAppInstalled("a.b.c"));
    NativeAdapter::install("http://x");
    NativeAdapter::rate();
    NativeAdapter::showAlert("m", "t", "", true);
    // The method registered under "()Z" was not called either, so the name alone does not make a
    // match.
    EXPECT_TRUE(calls.empty());
}

TEST_F(NativeCalls, aHostAnsweringNoGivesFalse) {
    // Here the methods exist and say no, which the adapter must report just as it reports a
    // missing method.
    host("isInternetAvailable", "()Z", false);
    host("isAppInstalled", "(Ljava/lang/String;)Z", false);
    EXPECT_FALSE(NativeAdapter::isConnectInternet());
    EXPECT_FALSE(NativeAdapter::isAppInstalled("a.b.c"));
}

TEST_F(NativeCalls, shareImageHandsTheSheetThePictureAndTextsOnly) {
    auto plugins = platform::installRecordingPlugins();
    ZorvShareListener::getInstance()->shareImage("/tmp/shot.png", "Duovex Puzzle",
                                                 "Help me find a hidden word!");
    const platform::RecordedCall* call = plugins.share->log.last("share");
    // `last` gives a pointer that is used right below, so a missing "share" call has to end the
    // test here.
    ASSERT_NE(call, nullptr);
    // text, title, image, link, dialog flag, platform
    EXPECT_EQ(call->args, (std::vector<std::string>{"Help me find a hidden word!", "Duovex Puzzle",
                                                    "/tmp/shot.png", "", "0", "0"}));
    EXPECT_EQ(ZorvShareListener::getInstance(), ZorvShareListener::s_instance);
}

}  // namespace
