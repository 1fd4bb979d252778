// Shared set-up for the quiz-pack tests: the whole game booted headlessly with its own navigation,
// recording plug-ins and host, builders for pack documents and notifications, and two ways for
// pictures to arrive: held by the test and handed in when it says (in any order, late, or never),
// or fetched for real from a small picture server on loopback.
#pragma once

#include <gtest/gtest.h>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "engine/FileUtils.h"
#include "engine/HttpClient.h"
#include "game/app/HelloWorld.h"
#include "game/play/GameTheme.h"
#include "game/play/LoadingScene.h"
#include "game/play/ResultLayer.h"
#include "game/social/ZorvOneSignalListner.h"
#include "game/state/DataGameManager.h"
#include "game/state/QuizPackRun.h"
#include "support/TestHttpServer.h"
#include "tests/game/port_stand_in.h"
#include "tests/game/menu_fixture.h"

namespace quiz {

// One question as the pack documents write it; `items` cuts it to its first items (4 to 7).
struct Question {
    std::string picture1, picture2, answer;
    std::vector<std::string> letters;
    std::string word1 = "W1", word2 = "W2", hint = "A hint.";
    size_t items = 7;
};

inline std::vector<std::string> lettersOf(const std::string& s) {
    std::vector<std::string> out;
    for (char c : s) out.emplace_back(1, c);
    return out;
}

inline std::string document(const std::vector<Question>& questions) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
    w.StartObject();
    w.Key("arr");
    w.StartArray();
    for (const Question& q : questions) {
        w.StartArray();
        const std::string texts[] = {q.picture1, q.picture2, q.answer};
        for (const std::string& t : texts) w.String(t.c_str());
        w.StartArray();
        for (const std::string& l : q.letters) w.String(l.c_str());
        w.EndArray();
        const std::string tail[] = {q.word1, q.word2, q.hint};
        for (size_t i = 4; i < q.items && i < 7; ++i) w.String(tail[i - 4].c_str());
        w.EndArray();
    }
    w.EndArray();
    w.EndObject();
    return buffer.GetString();
}

// The notification text a pack arrives in. An empty `size` leaves "size" out.
inline std::string notification(const std::string& quesArray, const std::string& link = "",
                                const std::string& size = "", bool withTitle = true) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
    w.StartObject();
    w.Key("notification");
    w.StartObject();
    w.Key("payload");
    w.StartObject();
    if (withTitle) {
        w.Key("title");
        w.String("New quiz pack");
    }
    w.Key("body");
    w.String("Play it");
    w.Key("additionalData");
    w.StartObject();
    w.Key("quesArray");
    w.String(quesArray.c_str());
    w.Key("link");
    w.String(link.c_str());
    if (!size.empty()) {
        w.Key("size");
        w.String(size.c_str());
    }
    w.EndObject();
    w.EndObject();
    w.EndObject();
    w.EndObject();
    return buffer.GetString();
}

// Three questions whose pictures live at `base` + "/p/<name>.png".
inline std::vector<Question> threeQuestions(const std::string& base) {
    return {
        {base + "/p/hot.png", base + "/p/dog.png", "HOT DOG", lettersOf("OTHNGADEOALD"), "HOT", "DOG", "A sausage."},
        {base + "/p/tea.png", base + "/p/pot.png", "TEAPOT", lettersOf("EPAUTDMOIODT"), "TEA", "POT", "A pot."},
        {base + "/p/ant.png", base + "/p/arm.png", "ANTARM", lettersOf("ANTARMXYZQWE"), "ANT", "ARM", "Made up."},
    };
}

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Taps the shown letter buttons that spell the answer of the question on `theme`.
inline void spellAnswer(engine::Harness& harness, const GameTheme* theme) {
    ASSERT_NE(theme, nullptr);
    ASSERT_NE(theme->currentLevel(), nullptr);
    for (char c : Level::lettersOf(theme->currentLevel()->getAnswer())) {
        ButtonText* hit = nullptr;
        for (ButtonText* b : harness.findAllOf<ButtonText>())
            if (b->isVisible() && b->text == std::string(1, c)) {
                hit = b;
                break;
            }
        ASSERT_NE(hit, nullptr) << "no letter " << c;
        harness.tapNode(hit);
    }
}

// A chapter picture from the resources, as a server would send it ("cup.png" is shipped drawn
// three times larger, as "cup@3x.png").
inline std::string picture(const std::string& name) {
    const std::string dir = engine::FileUtils::getInstance().resourceDir() + "figures/";
    const size_t dot = name.rfind('.');
    std::string larger = dot == std::string::npos ? name : name.substr(0, dot) + "@3x" + name.substr(dot);
    std::string bytes = readFile(dir + larger);
    return bytes.empty() ? readFile(dir + name) : bytes;
}

}  // namespace quiz

class QuizPackFixture : public MenuFixture {
protected:
    // A picture download the test holds until it hands it in.
    struct HeldPicture {
        std::string url, name;
        engine::HttpClient::Completion done;
    };

    // From now on the pictures of a pack wait for the test instead of the network.
    void holdPictures() {
        port.pictureAsked = [this](const std::string& url, const std::string& name,
                                   engine::HttpClient::Completion done) {
            held.push_back({url, name, std::move(done)});
        };
        port.install();
    }
    // Hands in held picture `i` as a saved download of a real picture (or a failed one).
    void arrive(size_t i, bool ok = true) {
        ASSERT_LT(i, held.size());
        engine::HttpResponse response;
        response.request.url = held[i].url;
        response.request.tag = held[i].name + ".png";
        response.succeeded = ok;
        response.responseCode = ok ? 200 : 404;
        const std::string bytes = quiz::picture("apple.png");
        if (ok) response.body.assign(bytes.begin(), bytes.end());
        held[i].done(&engine::HttpClient::getInstance(), &response);
    }

    // The player opens a notification, and the fade that follows runs out.
    void open(const std::string& json) {
        listener()->onNotificationOpened(json);
        waitFade();
    }

    // The push listener the launch registered.
    ZorvOneSignalListner* listener() const {
        auto* l = dynamic_cast<ZorvOneSignalListner*>(plugins.push->listener());
        EXPECT_NE(l, nullptr);
        return l;
    }
    DataGameManager* data() const { return DataGameManager::getInstance(); }
    LoadingScene* loading() const { return dynamic_cast<LoadingScene*>(harness->scene()); }
    GameTheme* theme() const { return dynamic_cast<GameTheme*>(harness->scene()); }
    engine::Label* label(const std::string& name) const { return harness->find<engine::Label>(name); }
    std::string text(const std::string& name) const {
        engine::Label* l = label(name);
        return l ? l->getString() : "<no " + name + ">";
    }

    // Solves the question on the theme screen by taps, waits for the overlay, and presses NEXT.
    void solveAndNext() {
        quiz::spellAnswer(*harness, theme());
        if (::testing::Test::HasFatalFailure()) return;
        harness->wait(2.6);
        ResultLayer* result = harness->find<ResultLayer>("resultLayer");
        ASSERT_TRUE(result && result->isVisible());
        harness->tapNode(result->btnNext);
        harness->wait(0.6);
    }

    std::vector<HeldPicture> held;
    PortStandIn port;
};

// Serves pictures of the resources under /p/<name> and pack documents registered by path, and
// counts the requests it saw.
class PictureServer {
public:
    PictureServer() {
        server.server().Get(R"(/p/([A-Za-z_]+\.png))", [](const httplib::Request& req, httplib::Response& res) {
            const std::string bytes = quiz::picture(req.matches[1]);
            if (bytes.empty()) {
                res.status = 404;
                return;
            }
            res.set_content(bytes, "image/png");
        });
        server.server().Get(R"(/doc/(\w+)\.json)", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard<std::mutex> lock(mutex);
            ++documentRequests;
            auto it = documents.find(req.matches[1]);
            if (it == documents.end()) {
                res.status = 404;
                return;
            }
            res.set_content(it->second, "application/json");
        });
    }
    bool start() { return server.start(); }
    std::string url(const std::string& path = "") const { return server.url(path); }
    void serve(const std::string& name, const std::string& body) {
        std::lock_guard<std::mutex> lock(mutex);
        documents[name] = body;
    }

    TestHttpServer server;
    std::mutex mutex;
    std::map<std::string, std::string> documents;
    std::atomic<int> documentRequests{0};
};
