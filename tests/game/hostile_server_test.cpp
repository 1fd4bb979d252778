// A hostile picture server on loopback against the game's picture download (house-ad, event and
// quiz-pack pictures): giant, empty, wrong-kind, oversized, never-answering, redirect loops and
// redirects to other schemes. Each download ends with no file saved and a log line, and the
// game's client goes on serving good pictures.
#include <chrono>
#include <fstream>
#include <filesystem>
#include <string>
#include <thread>

#include "engine/HttpClient.h"
#include "engine/Log.h"
#include "engine/MainThread.h"
#include "game/backend/Trelmo.h"
#include "state_fixture.h"
#include "support/TestHttpServer.h"

namespace {

// Writes v with its highest byte first, the order PNG uses for chunk lengths and picture sizes:
// 65535 becomes 00 00 ff ff. The result has four characters even when some are zero, because the
// string is built from a list of characters and not from a C string.
std::string bigEndian32(uint32_t v) {
    return {char(v >> 24), char((v >> 16) & 0xff), char((v >> 8) & 0xff), char(v & 0xff)};
}

class HostileServer : public FreshStoreTest {
protected:
    void SetUp() override {
        FreshStoreTest::SetUp();
        engine::setLogSink([](const std::string& line, void* self) { static_cast<HostileServer*>(self)->lines.push_back(line); },
                           this);
        const char* res = std::getenv("GLIMZO_RESOURCES");
        ASSERT_NE(res, nullptr);
        {
            std::ifstream in(std::string(res) + "/figures/ant@3x.png", std::ios::binary);
            good = std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        }
        ASSERT_FALSE(good.empty());
        auto& s = srv.server();
        s.Get("/good.png", [this](const httplib::Request&, httplib::Response& r) { r.set_content(good, "image/png"); });
        s.Get("/giant.png", [](const httplib::Request&, httplib::Response& r) {
            std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + bigEndian32(13) + "IHDR" + bigEndian32(65535) +
                              bigEndian32(65535) + std::string("\x08\x06\x00\x00\x00", 5) + bigEndian32(0);
            r.set_content(png, "image/png");
        });
        s.Get("/empty.png", [](const httplib::Request&, httplib::Response& r) { r.set_content("", "image/png"); });
        s.Get("/page.png", [](const httplib::Request&, httplib::Response& r) {
            r.set_content("<html><body>502 Bad Gateway</body></html>", "text/html");
        });
        s.Get("/huge.png", [](const httplib::Request&, httplib::Response& r) {
            r.set_content(std::string(9u << 20, 'x'), "image/png");
        });
        s.Get("/never.png", [this](const httplib::Request&, httplib::Response& r) {
            for (int i = 0; i < 500 && !srv.stopping(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            r.set_content("late", "image/png");
        });
        s.Get("/loop.png", [this](const httplib::Request&, httplib::Response& r) { r.set_redirect(srv.url("/loop.png")); });
        s.Get("/to-file.png", [](const httplib::Request&, httplib::Response& r) { r.set_redirect("file:///etc/passwd"); });
        s.Get("/error.png", [this](const httplib::Request&, httplib::Response& r) {
            r.status = 500;
            r.set_content(good, "image/png");
        });
        ASSERT_TRUE(srv.start());
        engine::HttpClient::getInstance().setTransferTimeoutMs(700);
        engine::drainMainThreadQueue();
    }
    void TearDown() override {
        engine::HttpClient::getInstance().setTransferTimeoutMs(30000);
        engine::drainMainThreadQueue();
        engine::setLogSink(nullptr, nullptr);
        srv.stop();
        FreshStoreTest::TearDown();
    }

    // Downloads through the game's client and gives the saved path ("" when nothing was saved).
    std::string download(const std::string& url, const std::string& name) {
        bool done = false;
        std::string path;
        Trelmo::GI()->onDownloadImage(url, name, [&](engine::HttpClient*, engine::HttpResponse* response) {
            path = Trelmo::GI()->onFinishDownloadImage(response);
            done = true;
        });
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // The download's callback arrives through the main-thread queue, so waiting without
        // draining would never see done become true. The 20 second limit turns a lost callback
        // into a failure instead of a hang.
        while (!done && std::chrono::steady_clock::now() < end) {
            engine::drainMainThreadQueue();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // EXPECT and not ASSERT, because ASSERT returns without a value and this method has to
        // return a string.
        EXPECT_TRUE(done) << url;
        return path;
    }

    TestHttpServer srv;
    std::string good;
    std::vector<std::string> lines;
};

TEST_F(HostileServer, everyHostileAnswerSavesNothingAndTheNextGoodPictureIsSaved) {
    const char* cases[] = {"/giant.png", "/empty.png", "/page.png", "/huge.png", "/never.png",
                           "/loop.png",  "/to-file.png", "/error.png"};
    int n = 0;
    for (const char* route : cases) {
        SCOPED_TRACE(route);
        // The names run from "0" to "7", so a file saved by one case cannot be mistaken for
        // another's.
        const std::string name = std::to_string(n++);
        lines.clear();
        EXPECT_EQ(download(srv.url(route), name), "");
        EXPECT_FALSE(std::filesystem::exists(root / "data" / (name + ".png")));
        EXPECT_FALSE(lines.empty()) << "a log line says why";
    }
    // Addresses of other schemes are refused before anything is sent.
    EXPECT_EQ(download("file:///etc/passwd", "local"), "");
    EXPECT_EQ(download("ftp://127.0.0.1/a.png", "ftp"), "");

    // Runs last on purpose: the same client has just been through all the refused downloads.
    const std::string saved = download(srv.url("/good.png"), "fine");
    EXPECT_EQ(saved, (root / "data" / "fine.png").string());
    EXPECT_TRUE(std::filesystem::exists(saved));
}

}  // namespace
