// The desktop push channel against a loopback stub of the server's poll: the acknowledgement kept
// across a restart, one poll at a time, the back-off, the lifecycle, bad answers and repeats.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <sstream>
#include <thread>

#include "engine/Application.h"
#include "engine/HttpClient.h"
#include "engine/NotificationCenter.h"
#include "engine/Scene.h"
#include "platform/DesktopPush.h"
#include "platform/PushAnswer.h"
#include "platform/TextUtil.h"
#include "platform_fixture.h"
#include "push_stub.h"
#include "support/ServerProcess.h"

namespace {

using platform::DesktopPush;
using platform::PushAnswer;
using platform_test::PollStub;
using platform_test::pushAnswer;
using platform_test::PushEvents;

class PushChannel : public platform_test::PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        ASSERT_TRUE(stub_.started());
        engine::Director::getInstance().runScene(engine::Scene::create());
        engine::Director::getInstance().applyPendingScene();
    }

    std::unique_ptr<DesktopPush> start(PushEvents* events = nullptr) {
        auto push = std::make_unique<DesktopPush>("", stub_.url());
        push->init();
        if (events) push->setListener(events);
        frames(1.0 / 60);
        return push;
    }
    // Frames of game time with the director's timers, as the host runs them.
    void frames(double seconds) {
        const double step = 1.0 / 60.0;
        int n = std::max(1, static_cast<int>(seconds / step + 0.5));
        for (int i = 0; i < n; ++i) {
            engine::Clock::getInstance().advance(step);
            engine::Clock::getInstance().beginFrame();
            engine::drainMainThreadQueue();
            engine::Director::getInstance().mainLoopStep(step, nullptr);
        }
    }
    // Runs frames without moving game time until `done` holds (bounded in real time).
    template <class F>
    bool until(F done) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            engine::drainMainThreadQueue();
            engine::Director::getInstance().mainLoopStep(0, nullptr);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    // Answers the held poll and waits until the plug-in has read the answer: its next poll is
    // on its way or it waits to retry.
    void answerAndSettle(DesktopPush& push, int status, const std::string& body) {
        ASSERT_TRUE(until([&] { return push.isPollInFlight(); }));
        size_t sent = push.pollsSent();
        ASSERT_TRUE(waitForPolls(sent));
        stub_.answer(status, body);
        ASSERT_TRUE(until([&] { return push.pollsSent() > sent || push.retryDelay() > 0; }));
    }
    // Runs frames until `n` polls have reached the stub.
    bool waitForPolls(size_t n) {
        return until([&] { return stub_.pollCount() >= n; });
    }
    std::string ackFile() { return platform_test::readFile(path("push-ack.txt")); }
    static void lifecycle(const char* name) { engine::NotificationCenter::getInstance().post(name); }

    PollStub stub_;
};

TEST_F(PushChannel, aReceivedNotificationIsDeliveredAndItsAckKeptUntilAnAnsweredPollCarriedIt) {
    PushEvents events;
    std::string deviceId;
    {
        auto push = start(&events);
        deviceId = push->deviceId();
        ASSERT_TRUE(waitForPolls(1));
        EXPECT_EQ(stub_.poll(0).at("device"), deviceId);
        EXPECT_EQ(stub_.poll(0).at("ack"), "0");
        EXPECT_EQ(stub_.poll(0).at("wait"), "10");

        stub_.answer(200, pushAnswer(12));
        ASSERT_TRUE(until([&] { return push->awaitingBanner() == 12; }));
        frames(0.1);
        ASSERT_EQ(events.log.count("notification"), 1u);
        EXPECT_EQ(events.log.last("notification")->args[0], "1");
        EXPECT_EQ(events.log.last("notification")->args[1], "3 new puzzles to play");
        EXPECT_EQ(events.log.last("notification")->args[2], R"({"quesArray":"[]","link":"","size":"3"})");
        // Not delivered while its banner is up: nothing is acknowledged and no poll goes out, so
        // a kill now would bring it back at the next start.
        frames(platform::PushBanner::kShowSeconds - 0.5);
        EXPECT_EQ(ackFile(), "");
        EXPECT_EQ(stub_.pollCount(), 1u);
        ASSERT_NE(push->banner().shown(), nullptr);

        // Shown its full time: delivered. The next poll follows at once and acknowledges 12; it
        // fails, so 12 stays on record.
        frames(1);
        EXPECT_EQ(push->banner().shown(), nullptr);
        EXPECT_EQ(ackFile(), "12\n");
        ASSERT_TRUE(waitForPolls(2));
        EXPECT_EQ(stub_.poll(1).at("ack"), "12");
        answerAndSettle(*push, 500, "{\"error\": \"down\"}");
        EXPECT_EQ(ackFile(), "12\n");
        EXPECT_EQ(push->pendingAck(), 12u);
    }
    // A restart (the plug-in made anew on the same folder) sends the kept ack with its first poll;
    // once that poll is answered the ack is gone.
    auto again = start();
    EXPECT_EQ(again->deviceId(), deviceId);
    ASSERT_TRUE(waitForPolls(3));
    EXPECT_EQ(stub_.poll(2).at("ack"), "12");
    answerAndSettle(*again, 200, "{\"id\": 0}");
    EXPECT_EQ(again->pendingAck(), 0u);
    EXPECT_FALSE(::access(path("push-ack.txt").c_str(), F_OK) == 0);
    ASSERT_TRUE(waitForPolls(4));
    EXPECT_EQ(stub_.poll(3).at("ack"), "0");
}

TEST_F(PushChannel, onePollIsInFlightAtATimeAndTheNextFollowsAnAnswerAtOnce) {
    auto push = start();
    ASSERT_TRUE(waitForPolls(1));
    // A minute of game time with the poll held: no second request.
    frames(60);
    EXPECT_EQ(stub_.pollCount(), 1u);
    EXPECT_TRUE(push->isPollInFlight());
    stub_.answer(200, "{\"id\": 0}");
    ASSERT_TRUE(waitForPolls(2));
    stub_.answer(200, pushAnswer(3));
    // The next one once its banner has been shown its time.
    ASSERT_TRUE(until([&] { return push->awaitingBanner() == 3; }));
    frames(platform::PushBanner::kShowSeconds + 0.5);
    ASSERT_TRUE(waitForPolls(3));
    frames(5);
    EXPECT_EQ(stub_.pollCount(), 3u);
    EXPECT_EQ(stub_.maxInFlight(), 1);
    EXPECT_EQ(stub_.poll(2).at("ack"), "3");
}

TEST_F(PushChannel, failuresBackOffFromTwoToSixtySecondsAndAnAnswerStartsAgainAtTwo) {
    auto push = start();
    const double expected[] = {2, 4, 8, 16, 32, 60, 60};
    size_t polls = 1;
    for (double delay : expected) {
        answerAndSettle(*push, 500, "{\"error\": \"busy\"}");
        EXPECT_DOUBLE_EQ(push->retryDelay(), delay);
        frames(delay - 0.5);
        EXPECT_EQ(stub_.pollCount(), polls) << "polled before the " << delay << " s wait was over";
        frames(1.0);
        ASSERT_TRUE(waitForPolls(++polls));
    }
    answerAndSettle(*push, 200, "{\"id\": 0}");
    EXPECT_EQ(push->retryDelay(), 0);
    ASSERT_TRUE(waitForPolls(++polls));
    answerAndSettle(*push, 404, "{\"error\": \"no such path\"}");
    EXPECT_DOUBLE_EQ(push->retryDelay(), 2);
}

TEST_F(PushChannel, aServerThatIsNotThereIsRetriedWithTheSameBackOff) {
    // Port 9 on loopback refuses at once, as a game without its server meets it.
    DesktopPush push("", "http://127.0.0.1:9");
    push.init();
    frames(1.0 / 60);
    ASSERT_TRUE(until([&] { return push.retryDelay() > 0; }));
    EXPECT_DOUBLE_EQ(push.retryDelay(), 2);
    frames(2.1);
    ASSERT_TRUE(until([&] { return push.retryDelay() > 2; }));
    EXPECT_DOUBLE_EQ(push.retryDelay(), 4);
}

TEST_F(PushChannel, noPollIsSentInTheBackgroundAndOneAtOnceOnTheWayBack) {
    PushEvents events;
    auto push = start(&events);
    answerAndSettle(*push, 500, "{}");
    frames(2.1);
    answerAndSettle(*push, 500, "{}");
    EXPECT_DOUBLE_EQ(push->retryDelay(), 4);
    lifecycle(engine::kEnteredBackgroundNotification);
    frames(300);
    EXPECT_EQ(stub_.pollCount(), 2u);

    lifecycle(engine::kEnteredForegroundNotification);
    ASSERT_TRUE(waitForPolls(3));  // at once, not after the 4 s
    EXPECT_TRUE(push->isPollInFlight());
    answerAndSettle(*push, 500, "{}");
    EXPECT_DOUBLE_EQ(push->retryDelay(), 2);  // the back-off started afresh

    // A poll held as the game goes to the background: its notification waits for the return,
    // unacknowledged, so quitting from the background would lose nothing.
    frames(2.1);
    ASSERT_TRUE(waitForPolls(4));
    lifecycle(engine::kEnteredBackgroundNotification);
    stub_.answer(200, pushAnswer(21));
    ASSERT_TRUE(until([&] { return !push->isPollInFlight(); }));
    frames(10);
    EXPECT_EQ(events.log.count("notification"), 0u);
    EXPECT_EQ(push->pendingAck(), 0u);
    EXPECT_EQ(stub_.pollCount(), 4u);
    lifecycle(engine::kEnteredForegroundNotification);
    frames(0.1);
    EXPECT_EQ(events.log.count("notification"), 1u);
    frames(platform::PushBanner::kShowSeconds + 0.5);
    ASSERT_TRUE(waitForPolls(5));
    EXPECT_EQ(stub_.poll(4).at("ack"), "21");
}

TEST_F(PushChannel, aPollStillHeldWhenThePlugInGoesIsAnsweredIntoNothing) {
    PushEvents events;
    auto push = start(&events);
    ASSERT_TRUE(until([&] { return push->isPollInFlight(); }));
    ASSERT_TRUE(waitForPolls(1));
    push.reset();  // a quit or a test's end: nothing waits for the held poll
    stub_.answer(200, pushAnswer(44));
    // Its answer comes in after the plug-in is gone and reaches nothing (ASan runs watch this).
    ASSERT_TRUE(until([&] { return engine::HttpClient::getInstance().pendingCount() == 0; }));
    frames(0.5);
    EXPECT_EQ(events.log.count("notification"), 0u);
    EXPECT_FALSE(::access(path("push-ack.txt").c_str(), F_OK) == 0);
}

TEST_F(PushChannel, aBuildWithoutABackendNeverPolls) {
    DesktopPush push("", "");
    push.init();
    frames(5);
    EXPECT_FALSE(push.isPollInFlight());
    EXPECT_EQ(push.retryDelay(), 0);
    EXPECT_EQ(stub_.pollCount(), 0u);
}

TEST_F(PushChannel, badAnswersCountAsFailuresOrAreSkippedAndTheLoopGoesOn) {
    PushEvents events;
    auto push = start(&events);
    answerAndSettle(*push, 200, "<html>proxy error</html>");
    EXPECT_DOUBLE_EQ(push->retryDelay(), 2);
    frames(2.1);
    // A readable id with an unusable notification is acknowledged and left out.
    answerAndSettle(*push, 200, R"({"id": 5, "title": "Broken", "notification": "not json"})");
    EXPECT_EQ(push->pendingAck(), 5u);
    ASSERT_TRUE(waitForPolls(3));
    EXPECT_EQ(stub_.poll(2).at("ack"), "5");
    ASSERT_TRUE(waitForPolls(3));
    stub_.answer(200, pushAnswer(6));
    ASSERT_TRUE(until([&] { return push->awaitingBanner() == 6; }));
    frames(0.1);
    ASSERT_EQ(events.log.count("notification"), 1u);
    ASSERT_NE(push->banner().shown(), nullptr);
    ASSERT_TRUE(push->banner().open());
    EXPECT_EQ(push->pendingAck(), 6u);
}

TEST_F(PushChannel, aNotificationThatComesAgainIsDroppedAndTheChannelBacksOff) {
    PushEvents events;
    auto push = start(&events);
    ASSERT_TRUE(waitForPolls(1));
    stub_.answer(200, pushAnswer(9));
    ASSERT_TRUE(until([&] { return push->awaitingBanner() == 9; }));
    ASSERT_TRUE(push->banner().open());
    answerAndSettle(*push, 200, pushAnswer(9));
    frames(0.1);
    EXPECT_EQ(events.log.count("notification"), 1u);
    EXPECT_EQ(push->pendingAck(), 9u);
    EXPECT_DOUBLE_EQ(push->retryDelay(), 2);
    frames(2.1);
    ASSERT_TRUE(waitForPolls(3));
    EXPECT_EQ(stub_.poll(2).at("ack"), "9");
}

TEST_F(PushChannel, withNotificationsOffAPushIsAcknowledgedAndDropped) {
    PushEvents events;
    auto push = start(&events);
    push->setSubscription(false);
    answerAndSettle(*push, 200, pushAnswer(4));
    frames(0.5);
    EXPECT_EQ(events.log.count("notification"), 0u);
    EXPECT_EQ(push->banner().shown(), nullptr);
    ASSERT_TRUE(waitForPolls(2));
    EXPECT_EQ(stub_.poll(1).at("ack"), "4");
}

TEST_F(PushChannel, aStoredAckThatIsNotAnIdIsIgnored) {
    for (const char* stored : {"abc\n", "-3\n", "0\n", "99999999999999999999999\n", ""}) {
        platform_test::writeFile(path("push-ack.txt"), stored);
        DesktopPush push("", "");
        push.init();
        EXPECT_EQ(push.pendingAck(), 0u) << stored;
    }
    platform_test::writeFile(path("push-ack.txt"), " 18446744073709551615 \n");
    DesktopPush push("", "");
    push.init();
    EXPECT_EQ(push.pendingAck(), 18446744073709551615u);
}

// The real server's poll: a pack queued for every device arrives with its addresses completed,
// the next poll acknowledges it, and one queued later for this device alone arrives next.
TEST_F(PushChannel, aPackQueuedOnTheRealServerArrivesOnceAndIsAcknowledged) {
    ServerProcess server;
    ASSERT_TRUE(server.seedDemo());
    ASSERT_TRUE(server.start());
    std::string first;
    ASSERT_EQ(server.admin({"push", "queue", "1", "--to", "all"}, &first), 0);
    first = platform::trim(first);
    // Waits (bounded) until the delivery column of push `id` in `pack list --all` starts with
    // `mark` ("to 1 device" for a push to all, a time such as "2026-..." for one to a device).
    auto delivered = [&](const std::string& id, const std::string& mark, int tries = 100) {
        for (int i = 0; i < tries; ++i) {
            std::string list;
            server.admin({"push", "list", "--all"}, &list);
            std::istringstream rows(list);
            for (std::string row; std::getline(rows, row);) {
                if (row.rfind(id + "\t", 0) != 0) continue;
                std::string column = row.substr(row.rfind('\t') + 1);
                if (column.rfind(mark, 0) == 0) return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    };

    PushEvents events;
    DesktopPush push("", server.url());
    push.init();
    push.setListener(&events);
    ASSERT_TRUE(until([&] { return events.log.count("notification") == 1; }));
    const std::string& data = events.log.last("notification")->args[2];
    EXPECT_NE(data.find("quesArray"), std::string::npos);
    EXPECT_NE(data.find(server.url("/media/")), std::string::npos) << data.substr(0, 300);
    ASSERT_NE(push.banner().shown(), nullptr);
    // Not delivered while its banner is up; once it has been shown its time, the poll after it
    // carries the ack: the server records the delivery and holds the poll.
    EXPECT_FALSE(delivered(first, "to 1 device", 3));
    frames(platform::PushBanner::kShowSeconds + 0.5);
    EXPECT_EQ(ackFile(), first + "\n");
    EXPECT_TRUE(delivered(first, "to 1 device"));

    std::string second;
    ASSERT_EQ(server.admin({"push", "queue", "1", "--to", push.deviceId()}, &second), 0);
    second = platform::trim(second);
    ASSERT_TRUE(until([&] { return events.log.count("notification") == 2; }));
    ASSERT_NE(push.banner().shown(), nullptr);
    ASSERT_TRUE(push.banner().open());  // opened: delivered as well
    EXPECT_EQ(ackFile(), second + "\n");
    EXPECT_TRUE(delivered(second, "20"));         // a delivery time, no longer "no"
}

// The reader on its own: every way an answer can be wrong.
TEST(PushAnswerReader, readsEachFormAndSaysWhatIsWrong) {
    using Kind = PushAnswer::Kind;
    struct Case {
        std::string text;
        Kind kind;
    } cases[] = {
        {"", Kind::Unusable},
        {"not json", Kind::Unusable},
        {"[1,2]", Kind::Unusable},
        {"{}", Kind::Unusable},
        {R"({"id": "12"})", Kind::Unusable},
        {R"({"id": 12.5})", Kind::Unusable},
        {R"({"id": -1})", Kind::Unusable},
        {R"({"id": 1e400})", Kind::Unusable},
        {R"({"id": null})", Kind::Unusable},
        {R"({"id": 0})", Kind::Nothing},
        {R"({"id": 0, "title": 5, "notification": []})", Kind::Nothing},
        {R"({"id": 0.0})", Kind::Unusable},
        {R"({"id": -0})", Kind::Nothing},
        {R"({"id": "0"})", Kind::Unusable},
        {R"({"id": 7})", Kind::Skipped},
        {R"({"id": 7, "notification": 3})", Kind::Skipped},
        {R"({"id": 7, "notification": "[1]"})", Kind::Skipped},
        {R"({"id": 7, "notification": "{\"a\":"})", Kind::Skipped},
        {R"({"id": 7, "title": ["x"], "notification": "{}"})", Kind::Skipped},
        {R"({"id": 7, "message": {}, "notification": "{}"})", Kind::Skipped},
        {R"({"id": 7, "title": ")" + std::string(2000, 'x') + R"(", "notification": "{}"})", Kind::Skipped},
        {R"({"id": 7, "notification": "{\"a\":\")" + std::string(1 << 20, 'x') + R"(\"}"})", Kind::Skipped},
        {R"({"id": 7, "notification": "{}"})", Kind::Push},
    };
    for (const Case& c : cases) {
        PushAnswer a = platform::readPushAnswer(c.text);
        EXPECT_EQ(static_cast<int>(a.kind), static_cast<int>(c.kind)) << c.text.substr(0, 80);
        if (c.kind == Kind::Skipped || c.kind == Kind::Unusable) {
            EXPECT_FALSE(a.why.empty()) << c.text.substr(0, 80);
        }
    }
    // Texts fall back on the payload's; additional data is passed on as JSON text.
    PushAnswer a = platform::readPushAnswer(
        R"({"id": 8, "notification": "{\"notification\":{\"payload\":{\"title\":\"Pack\",\"body\":\"Play it\",)"
        R"(\"additionalData\":{\"size\":\"3\"}}}}"})");
    ASSERT_EQ(a.kind, Kind::Push);
    EXPECT_EQ(a.title, "Pack");
    EXPECT_EQ(a.message, "Play it");
    EXPECT_EQ(a.additionalData, R"({"size":"3"})");
    PushAnswer bare = platform::readPushAnswer(R"({"id": 8, "message": "Hi", "notification": "{}"})");
    EXPECT_EQ(bare.title, "Hi");
    EXPECT_EQ(bare.additionalData, "");
}

}  // namespace
