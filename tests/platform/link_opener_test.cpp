// Opening links: which schemes pass, store links as web addresses, shell characters kept as one argument.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "engine/Director.h"
#include "engine/Label.h"
#include "engine/Log.h"
#include "platform/AlertBox.h"
#include "platform/DesktopHost.h"
#include "platform/LinkOpener.h"
#include "platform_fixture.h"

namespace {

using platform::LinkOpener;
using platform_test::readFile;
using platform_test::writeFile;

const char kStoreWeb[] = "https://store.example/apps/details";

// check gets the store address as an argument and starts nothing, so this test needs neither
// settings nor a fixture.
TEST(LinkOpenerCheck, onlyWebAndStoreLinksPassAndStoreLinksBecomeWebAddresses) {
    struct Case {
        const char* link;
        bool allowed;
        const char* address;
    };
    const Case cases[] = {
        {"http://glimzo.example.com/", true, "http://glimzo.example.com/"},
        {"https://www.facebook.com/glimzo.game", true, "https://www.facebook.com/glimzo.game"},
        {"HTTPS://UPPER.example/x", true, "HTTPS://UPPER.example/x"},
        {"market://details?id=morvane.studio.glimzo", true, "https://store.example/apps/details?id=morvane.studio.glimzo"},
        {"market://details?id=a.b&referrer=x", true, "https://store.example/apps/details?id=a.b&referrer=x"},
        {"market://search?q=puzzle", false, ""},
        {"market://details?x=1", false, ""},
        {"file:///etc/passwd", false, ""},
        {"javascript:alert(1)", false, ""},
        {"intent://scan/#Intent;end", false, ""},
        {"ftp://files.example/a", false, ""},
        {"http:no-host", false, ""},
        {"https://", false, ""},
        {"--help", false, ""},
        {"www.example.com", false, ""},
        {"", false, ""},
        {"https://x.example/\nsecond line", false, ""},
    };
    for (const Case& c : cases) {
        LinkOpener::Check r = LinkOpener::check(c.link, kStoreWeb);
        EXPECT_EQ(r.allowed, c.allowed) << c.link;
        if (c.allowed) {
            EXPECT_EQ(r.address, c.address) << c.link;
        } else {
            // A refused link must always say why.
            EXPECT_FALSE(r.reason.empty()) << c.link;
        }
    }
}

// The file opened.txt in the test's own directory is the only trace of a started opener, so its
// presence or absence tells whether a link was launched.
class LinkOpenerTest : public platform_test::PlatformTest {
protected:
    // A stand-in for xdg-open that writes its argument count and arguments, one a line.
    std::string makeFakeOpener() {
        std::string script = path("fake-open.sh");
        // The report is written to a .tmp file and then renamed. A rename within one directory
        // happens in one step, so waitForReport can never read a half-written file. printf is used
        // for the arguments because echo may interpret backslashes or a leading dash.
        writeFile(script, "#!/bin/sh\n{ echo \"$#\"; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > '" +
                              path("opened.txt") + ".tmp' && mv '" + path("opened.txt") + ".tmp' '" +
                              path("opened.txt") + "'\n");
        ::chmod(script.c_str(), 0755);
        return script;
    }
    // Waits for the detached opener to have written its report.
    std::string waitForReport() {
        // Polls every 10 ms for up to 5 seconds, since the opener runs detached and its end cannot
        // be waited for directly.
        for (int i = 0; i < 500; ++i) {
            if (::access(path("opened.txt").c_str(), F_OK) == 0) return readFile(path("opened.txt"));
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // No report in time gives an empty text, which fails the comparison in the calling test.
        return {};
    }
};

TEST_F(LinkOpenerTest, aLinkWithShellCharactersReachesTheOpenerAsOneArgument) {
    std::string opener = makeFakeOpener();
    configure([&](platform::Config& c) { c.linkOpener = opener; });
    // If a shell ever read this link, the ";", "$(...)" and backtick parts would each create a
    // file in the test directory.
    std::string link = "https://x.example/?q=1;touch " + path("injected") + ";$(touch " + path("injected2") +
                       ")`touch " + path("injected3") + "`&& echo 'quoted'";

    ASSERT_TRUE(LinkOpener::open(link));
    // The leading 1 is the argument count: the link arrived whole, with its spaces and quotes, and
    // was not split.
    EXPECT_EQ(waitForReport(), "1\n" + link + "\n");
    // This is checked after the report has arrived, so the opener has already received the link
    // and a missing file means something.
    for (const char* name : {"injected", "injected2", "injected3"})
        EXPECT_NE(::access(path(name).c_str(), F_OK), 0) << name;
}

TEST_F(LinkOpenerTest, aMarketLinkOpensTheStoreWebAddress) {
    std::string opener = makeFakeOpener();
    configure([&](platform::Config& c) {
        c.linkOpener = opener;
        c.storeWebUrl = kStoreWeb;
    });
    ASSERT_TRUE(LinkOpener::open("market://details?id=other.game"));
    EXPECT_EQ(waitForReport(), "1\nhttps://store.example/apps/details?id=other.game\n");
}

TEST_F(LinkOpenerTest, aRefusedSchemeIsLoggedAndStartsNothing) {
    std::string opener = makeFakeOpener();
    configure([&](platform::Config& c) { c.linkOpener = opener; });
    std::vector<std::string> lines;
    // The sink takes a plain function and a user pointer, so the lambda captures nothing and
    // reaches the vector through user.
    engine::setLogSink([](const std::string& line, void* user) { static_cast<std::vector<std::string>*>(user)->push_back(line); },
                       &lines);
    bool opened = LinkOpener::open("file:///etc/passwd");
    // Removed before the checks, because a failing ASSERT returns early and would leave the sink
    // pointing at a vector that no longer exists.
    engine::setLogSink(nullptr, nullptr);

    EXPECT_FALSE(opened);
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find("refused to open link \"file:///etc/passwd\""), std::string::npos) << lines.back();
    // There is no event to wait for when nothing should happen, so an opener started by mistake
    // gets 100 ms to leave its report.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_NE(::access(path("opened.txt").c_str(), F_OK), 0);
}

TEST_F(LinkOpenerTest, aMissingOpenerProgramIsAFailureNotACrash) {
    // First a full path to a program that does not exist, then a bare program name: both must come
    // back as false, the second with a readable error.
    configure([&](platform::Config& c) { c.linkOpener = path("no-such-program"); });
    EXPECT_FALSE(LinkOpener::open("https://x.example/"));
    std::string error;
    EXPECT_FALSE(LinkOpener::launchDetached("glimzo-no-such-program-anywhere", {}, &error));
    EXPECT_NE(error.find("not found"), std::string::npos);
}

TEST_F(LinkOpenerTest, withoutAnOpenerThePageAndRateButtonsTellThePlayerTheAddress) {
    configure([&](platform::Config& c) {
        // With no working opener, openLink and rateApp fall back to an alert that shows the
        // address.
        c.linkOpener = path("no-such-program");
        c.storeUrl = "market://details?id=morvane.studio.glimzo";
        c.storeWebUrl = kStoreWeb;
    });
    platform::DesktopHost::install();
    auto& host = platform::HostBridge::instance();
    host.callVoid(platform::kHostActivityClass, "openLink", "(Ljava/lang/String;)V", {"https://page.example/fb"});
    // rateApp takes no link and uses the storeUrl setting. The player is shown the web form of it,
    // as a market address is of no use in a browser.
    host.callVoid(platform::kHostActivityClass, "rateApp", "()V");
    // A refused link is no address for the player: it is only logged.
    host.callVoid(platform::kHostActivityClass, "openLink", "(Ljava/lang/String;)V", {"file:///etc/passwd"});

    // Three calls but only two alerts, as the refused file link shows none.
    ASSERT_EQ(platform::AlertBox::openCount(), 2);
    std::vector<std::string> messages;
    for (const auto& o : engine::Director::getInstance().overlays()) {
        // Overlays that are not alerts give a null box and are skipped, so the list holds just the
        // alert texts, in the order they were opened.
        engine::Node* box = o->name() == "alert" ? o->childWithName("alert_box") : nullptr;
        auto* message = box ? dynamic_cast<engine::Label*>(box->childWithName("alert_message")) : nullptr;
        if (message) messages.push_back(message->getString());
    }
    const std::string told = "The page could not be opened on this computer. You can visit it at:\n";
    EXPECT_EQ(messages, (std::vector<std::string>{told + "https://page.example/fb",
                                                  told + "https://store.example/apps/details?id=morvane.studio.glimzo"}));
    // Each press closes one alert and the loop ends when none is left, so no alert outlives the
    // test.
    while (platform::AlertBox::pressOk()) {
    }
}

TEST_F(LinkOpenerTest, headlessRunsRecordLinksInsteadOfLaunching) {
    std::string opener = makeFakeOpener();
    configure([&](platform::Config& c) {
        // A working opener is set as well, to show that headless wins over it.
        c.linkOpener = opener;
        c.headless = true;
        c.storeWebUrl = kStoreWeb;
    });
    ASSERT_TRUE(LinkOpener::open("https://a.example/1"));
    ASSERT_TRUE(LinkOpener::open("market://details?id=b.c"));
    // Headless does not loosen the check: a refused link still returns false and is not recorded.
    EXPECT_FALSE(LinkOpener::open("ftp://c.example/"));

    EXPECT_EQ(LinkOpener::recordedLinks(),
              (std::vector<std::string>{"https://a.example/1", "https://store.example/apps/details?id=b.c"}));
    // The links are also written to a file, one a line, in the form they would have been opened
    // in.
    EXPECT_EQ(readFile(path("opened-links.txt")), "https://a.example/1\nhttps://store.example/apps/details?id=b.c\n");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_NE(::access(path("opened.txt").c_str(), F_OK), 0);
}

TEST_F(LinkOpenerTest, theHostsRateMethodOpensTheStoreLinkSetting) {
    configure([](platform::Config& c) {
        c.headless = true;
        c.storeUrl = "market://details?id=morvane.studio.glimzo";
        c.storeWebUrl = kStoreWeb;
    });
    platform::DesktopHost::install();
    platform::HostBridge::instance().callVoid(platform::kHostActivityClass, "rateApp", "()V");
    platform::HostBridge::instance().callVoid(platform::kHostActivityClass, "openLink", "(Ljava/lang/String;)V",
                                              {"https://page.example/"});
    // The links are recorded in call order: the store link, already turned into its web address,
    // and then the page.
    EXPECT_EQ(LinkOpener::recordedLinks(),
              (std::vector<std::string>{"https://store.example/apps/details?id=morvane.studio.glimzo",
                                        "https://page.example/"}));
}

}  // namespace
