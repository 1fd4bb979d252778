// The desktop host's answers: internet reachability against loopback, installed apps, and its other queries.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/DesktopHost.h"
#include "platform_fixture.h"

namespace {

using platform::DesktopHost;
using platform::HostBridge;
using platform::kHostActivityClass;

// Holds at most one listening socket for each test, so the tests need no network beyond loopback.
class DesktopHostTest : public platform_test::PlatformTest {
protected:
    // A listening socket on 127.0.0.1; returns its port.
    int listenOnLoopback() {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 makes the kernel choose a free port, which getsockname then writes back into
        // addr. A fixed number could already be taken by another program.
        addr.sin_port = 0;
        EXPECT_EQ(::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        // Nothing ever calls accept: the kernel completes the handshake from the backlog, so a
        // finished connect has to be enough for canReach to answer true.
        EXPECT_EQ(::listen(listener_, 4), 0);
        socklen_t len = sizeof addr;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
        return ntohs(addr.sin_port);
    }
    // A loopback port nothing listens on.
    int closedPort() {
        // Borrows a port the kernel has just handed out as free and gives it back at once, which
        // is more reliable than guessing a number.
        int port = listenOnLoopback();
        ::close(listener_);
        // Without this, TearDown would close the same descriptor number again, and by then it
        // could belong to something else.
        listener_ = -1;
        return port;
    }
    void TearDown() override {
        if (listener_ >= 0) ::close(listener_);
        PlatformTest::TearDown();
    }
    int listener_ = -1;
};

TEST_F(DesktopHostTest, internetIsAvailableWhenTheBackendHostAcceptsAConnection) {
    int open = listenOnLoopback();
    EXPECT_TRUE(DesktopHost::canReach("http://127.0.0.1:" + std::to_string(open) + "/api"));
    // The part before the @ is user information, so the host to connect to starts after it.
    EXPECT_TRUE(DesktopHost::canReach("http://user@127.0.0.1:" + std::to_string(open)));
    // A host name is looked up first (on its own thread, so a hanging resolver cannot hold the game).
    EXPECT_TRUE(DesktopHost::canReach("http://localhost:" + std::to_string(open) + "/"));

    configure([&](platform::Config& c) { c.backendUrl = "http://127.0.0.1:" + std::to_string(open); });
    DesktopHost::install();
    EXPECT_TRUE(HostBridge::instance().callBool(kHostActivityClass, "isInternetAvailable", "()Z"));
}

TEST_F(DesktopHostTest, internetIsUnavailableWhenTheBackendCannotBeReached) {
    int closed = closedPort();
    EXPECT_FALSE(DesktopHost::canReach("http://127.0.0.1:" + std::to_string(closed)));
    // No text, no scheme, no host and an IPv6 bracket that is not closed: each must answer false
    // instead of throwing.
    for (const char* bad : {"", "not a url", "http://", "http://[::1"})
        EXPECT_FALSE(DesktopHost::canReach(bad)) << bad;
}

TEST_F(DesktopHostTest, anAppIsInstalledWhenItsIdIsALineOfTheInstalledAppsFile) {
    EXPECT_FALSE(DesktopHost::isAppInstalled("other.game"));  // no file yet
    // Mixes CRLF and LF endings, padding and an empty line, so an id is found only if the line is
    // trimmed before it is compared.
    platform_test::writeFile(path("installed-apps.txt"),
                             "# games on this computer\r\nother.game\r\n  spaced.game  \n\nother.game.pro\n");
    DesktopHost::install();
    struct Case {
        const char* id;
        bool installed;
    };
    // "other" is only the start of "other.game", so it must not match: whole lines are compared.
    // The comment line and the empty id are not apps, although the file has such lines.
    const Case cases[] = {{"other.game", true},  {"spaced.game", true}, {"other.game.pro", true},
                          {"other", false},      {"# games on this computer", false},
                          {"", false},           {"missing.game", false}};
    for (const Case& c : cases)
        EXPECT_EQ(HostBridge::instance().callBool(kHostActivityClass, "isAppInstalled", "(Ljava/lang/String;)Z",
                                                  {std::string(c.id)}),
                  c.installed)
            << c.id;
}

}  // namespace
