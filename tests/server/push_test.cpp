// The push queue and its poll: a push to every device reaches each device once, a push to one
// device only that device; a device's acknowledgement moves it on to the next push; the poll
// answers at once, waits when there is nothing, checks its query, and a held poll leaves
// workers for the rest of the server.
#include <atomic>
#include <fstream>
#include <future>
#include <thread>

#include "server/Packs.h"
#include "server/PushPoll.h"
#include "server/Store.h"
#include "server/server_fixture.h"

using namespace servertest;
using glimzo::server::QueuedPush;
using glimzo::server::Store;

namespace {

std::vector<int64_t> ids(const std::vector<QueuedPush>& pushes) {
    std::vector<int64_t> out;
    for (const QueuedPush& p : pushes) out.push_back(p.id);
    return out;
}

int64_t queue(Store& store, const std::string& device, const std::string& title) {
    QueuedPush p;
    p.pushId = device;
    p.title = title;
    p.message = "1 new puzzle to play";
    p.payload = "{}";
    return store.queuePush(p);
}

}  // namespace

class PushQueue : public ::testing::TestWithParam<Backend> {};

TEST_P(PushQueue, aPushToAllReachesEveryDeviceOnceAndAckOfAnotherDevicesPushIsIgnored) {
    GLIMZO_DATABASE_OR_SKIP(GetParam(), db);
    InProcessServer s({}, db);
    std::string error;
    auto store = Store::open(s.db, &error);
    ASSERT_TRUE(store) << error;
    int64_t all = queue(*store, "", "for everyone");
    int64_t one = queue(*store, "dev-1", "for dev-1");
    int64_t two = queue(*store, "dev-2", "for dev-2");
    ASSERT_GT(all, 0);

    EXPECT_EQ((std::vector<int64_t>{all, one}), ids(store->pendingPushes("dev-1")));
    EXPECT_EQ((std::vector<int64_t>{all, two}), ids(store->pendingPushes("dev-2")));

    bool recorded = false;
    ASSERT_TRUE(store->markPushDelivered(all, "dev-1", 100, &recorded));
    EXPECT_TRUE(recorded);
    ASSERT_TRUE(store->markPushDelivered(all, "dev-1", 101, &recorded));
    EXPECT_FALSE(recorded) << "a second ack records nothing";
    // dev-1 acknowledging dev-2's push, or one that does not exist, changes nothing.
    ASSERT_TRUE(store->markPushDelivered(two, "dev-1", 102, &recorded));
    EXPECT_FALSE(recorded);
    ASSERT_TRUE(store->markPushDelivered(999999, "dev-1", 102, &recorded));
    EXPECT_FALSE(recorded);

    EXPECT_EQ((std::vector<int64_t>{one}), ids(store->pendingPushes("dev-1")));
    EXPECT_EQ((std::vector<int64_t>{all, two}), ids(store->pendingPushes("dev-2")));
    std::optional<QueuedPush> next;
    ASSERT_TRUE(store->nextPush("dev-2", &next));
    ASSERT_TRUE(next);
    EXPECT_EQ(all, next->id) << "oldest first";
    EXPECT_EQ("1 new puzzle to play", next->message);

    ASSERT_TRUE(store->markPushDelivered(all, "dev-2", 103));
    ASSERT_TRUE(store->markPushDelivered(one, "dev-1", 104));
    // A device first seen now still gets the push to all devices.
    EXPECT_EQ((std::vector<int64_t>{all}), ids(store->pendingPushes("dev-new")));
    EXPECT_TRUE(store->pendingPushes("dev-1").empty());

    // The queue listing: a push to one device leaves it once delivered, a push to all stays.
    EXPECT_EQ((std::vector<int64_t>{all, two}), ids(store->pushQueue(false)));
    for (const QueuedPush& p : store->pushQueue(true)) {
        if (p.id == all) {
            EXPECT_EQ(2, p.deliveries);
        } else if (p.id == one) {
            EXPECT_EQ(std::optional<int64_t>(104), p.deliveredAt);
        } else {
            EXPECT_FALSE(p.deliveredAt);
        }
    }

    bool found = false;
    ASSERT_TRUE(store->withdrawPush(all, 105, &found));
    EXPECT_TRUE(found);
    EXPECT_TRUE(store->pendingPushes("dev-new").empty());
    ASSERT_TRUE(store->nextPush("dev-new", &next));
    EXPECT_FALSE(next);
}

TEST_P(PushQueue, migrationKeepsTheDeliveriesOfAnOlderDatabase) {
    GLIMZO_DATABASE_OR_SKIP(GetParam(), db);
    InProcessServer s({}, db);
    std::string error;
    {
        // Put the push tables back to how version 2 left them (steps 3 to 5 undone, the later
        // ones kept), with a delivered push to one device, and a push to all that the single
        // delivery mark of version 2 calls delivered (to some device).
        auto store = Store::open(s.db, &error);
        ASSERT_TRUE(store) << error;
        ASSERT_TRUE(store->transaction([](glimzo::server::SqlConnection& c) {
            for (const char* sql : {"DROP INDEX push_queue_waiting", "DROP TABLE push_deliveries", "DROP TABLE packs",
                                    "ALTER TABLE push_queue DROP COLUMN message",
                                    "ALTER TABLE push_queue DROP COLUMN withdrawn_at",
                                    "DELETE FROM schema_migrations WHERE version BETWEEN 3 AND 5",
                                    "INSERT INTO push_queue (push_id, title, payload, created_at, delivered_at) "
                                    "VALUES ('dev-1', 'old', '{}', 1, 50)",
                                    "INSERT INTO push_queue (push_id, title, payload, created_at, delivered_at) "
                                    "VALUES ('', 'old to all', '{}', 1, 60)"})
                if (!c.run(sql).ok) return false;
            return true;
        })) << Store::lastError();
    }
    auto store = Store::open(s.db, &error);
    ASSERT_TRUE(store) << error;
    EXPECT_EQ(Store::latestSchemaVersion(), store->schemaVersion());
    auto pending = store->pendingPushes("dev-1");
    ASSERT_EQ(1u, pending.size());
    EXPECT_EQ("old to all", pending[0].title);
    auto queued = store->pushQueue(true);
    ASSERT_EQ(2u, queued.size());
    EXPECT_EQ(1, queued[0].deliveries);
}

INSTANTIATE_TEST_SUITE_P(Backends, PushQueue, ::testing::Values(Backend::Sqlite, Backend::Postgres), backendName);

namespace {

// Queues a one-question pack for `device` ("" for all) with the admin tool; its push id.
int64_t queuePack(const InProcessServer& s, const std::string& device, const std::string& title) {
    std::string file = s.dir + "/pack-" + title + ".json";
    std::ofstream(file) << R"({"arr":[["packs/p/a.png","packs/p/b.png","AB",["B","A"],"A","B","hint"]]})";
    std::vector<std::string> args = {"push", "queue", "--pack", file, "--title", title};
    args.insert(args.end(), {"--to", device.empty() ? "all" : device});
    std::string out, err;
    EXPECT_EQ(0, s.admin(args, &out, &err)) << err;
    return std::atoll(out.c_str());
}

int64_t polledId(const InProcessServer& s, const std::string& query, rapidjson::Document* answer = nullptr) {
    std::string body;
    int status = s.get("/glimzo/push/poll?" + query, &body);
    EXPECT_EQ(200, status) << query << ": " << body;
    if (status != 200) return -1;
    rapidjson::Document d = parseJson(body);
    if (!d.IsObject() || !d.HasMember("id") || !d["id"].IsInt64()) return ADD_FAILURE() << body, -1;
    int64_t id = d["id"].GetInt64();
    if (answer) *answer = std::move(d);
    return id;
}

}  // namespace

TEST(PushPoll, answersTheOldestPendingPushUntilAcknowledgedThenTheNext) {
    InProcessServer s;
    ASSERT_TRUE(s.start());
    EXPECT_EQ(0, polledId(s, "device=dev-1&wait=0"));
    EXPECT_EQ(0, polledId(s, "device=dev-1&wait=1"));

    int64_t first = queuePack(s, "", "Everyone");
    int64_t second = queuePack(s, "dev-1", "Only-dev-1");
    rapidjson::Document answer;
    // "wait" above 10 is taken as 10, and a pending push is answered at once anyway.
    ASSERT_EQ(first, polledId(s, "device=dev-1&wait=100", &answer));
    EXPECT_STREQ("Everyone", answer["title"].GetString());
    EXPECT_STREQ("1 new puzzle to play", answer["message"].GetString());
    // The notification is a JSON text in the shape the game opens, with full media addresses.
    ASSERT_TRUE(answer["notification"].IsString());
    rapidjson::Document note = parseJson(answer["notification"].GetString());
    const rapidjson::Value& payload = note["notification"]["payload"];
    EXPECT_STREQ("Everyone", payload["title"].GetString());
    EXPECT_STREQ("1 new puzzle to play", payload["body"].GetString());
    EXPECT_STREQ("1", payload["additionalData"]["size"].GetString());
    rapidjson::Document pack = parseJson(payload["additionalData"]["quesArray"].GetString());
    EXPECT_EQ("http://127.0.0.1:" + std::to_string(s.port) + "/media/packs/p/a.png",
              std::string(pack["arr"][0][0].GetString()));

    // Not acknowledged: the same push again. Acknowledged: the next one, then nothing.
    EXPECT_EQ(first, polledId(s, "device=dev-1&wait=0"));
    EXPECT_EQ(second, polledId(s, "device=dev-1&ack=" + std::to_string(first) + "&wait=0"));
    EXPECT_EQ(0, polledId(s, "device=dev-1&ack=" + std::to_string(second) + "&wait=0"));
    // Another device acknowledging dev-1's push gets the push to all and leaves dev-1's alone.
    EXPECT_EQ(first, polledId(s, "device=dev-2&ack=" + std::to_string(second) + "&wait=0"));
    EXPECT_EQ(0, polledId(s, "device=dev-2&ack=" + std::to_string(first) + "&wait=0"));
    std::string list;
    ASSERT_EQ(0, s.admin({"push", "list", "--all"}, &list));
    EXPECT_NE(std::string::npos, list.find("to 2 devices")) << list;
    std::string out, err;
    EXPECT_EQ(0, s.admin({"push", "withdraw", std::to_string(first)}, &out, &err)) << err;
    EXPECT_EQ(0, polledId(s, "device=dev-3&wait=0"));
    EXPECT_EQ(3, s.admin({"push", "withdraw", std::to_string(first)}, &out, &err));
}

TEST(PushPoll, badQueriesAreRefusedWith400) {
    InProcessServer s;
    ASSERT_TRUE(s.start());
    for (const std::string& query : std::vector<std::string>{"", "device=", "device=" + std::string(65, 'a'), "device=a%2Fb", "device=a%20b",
                                    "device=d%C3%A9v", "device=a&ack=-1", "device=a&ack=x", "device=a&ack=1.5",
                                    "device=a&wait=-1", "device=a&wait=2.5", "device=a&wait=",
                                    "device=a&ack=99999999999999999999"}) {
        std::string body;
        EXPECT_EQ(400, s.get("/glimzo/push/poll?" + query, &body)) << query;
        rapidjson::Document d = parseJson(body);
        EXPECT_TRUE(d.IsObject() && d.HasMember("error")) << query << ": " << body;
    }
    EXPECT_EQ(0, polledId(s, "device=" + std::string(64, 'a') + "&ack=0&wait=0"));
}

TEST(PushPoll, aHeldPollAnswersAPushQueuedWhileItWaitsAndPastTheCapOthersAreToldToComeBack) {
    InProcessServer s;
    s.maxHeldPolls = 2;
    ASSERT_TRUE(s.start());
    const int cap = s.server->maxHeldPolls();
    ASSERT_EQ(2, cap);
    // Fill every slot for held polls; the next poll is told at once to come back later.
    std::vector<std::future<int64_t>> held;
    for (int i = 0; i < cap; ++i)
        held.push_back(std::async(std::launch::async, [&s, i] {
            return polledId(s, "device=waiting-" + std::to_string(i) + "&wait=10");
        }));
    for (int i = 0; i < 2000 && s.server->heldPolls() < cap; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(cap, s.server->heldPolls());
    httplib::Client c = s.client();
    auto busy = c.Get("/glimzo/push/poll?device=one-more&wait=10");
    ASSERT_TRUE(busy);
    EXPECT_EQ(503, busy->status);
    EXPECT_EQ("5", busy->get_header_value("Retry-After"));
    EXPECT_EQ(200, s.get("/health"));
    EXPECT_EQ(0, polledId(s, "device=one-more&wait=0")) << "a poll that does not wait is always answered";

    // A push queued meanwhile reaches the polls that wait for it.
    int64_t id = queuePack(s, "waiting-0", "Late");
    EXPECT_EQ(id, held[0].get());
    // Stopping the server answers the poll still held instead of waiting it out.
    s.stop();
    EXPECT_EQ(0, held[1].get());
}

// A poll is held for its wait less up to a fifth, drawn at random, and never beyond its wait
// nor beyond the longest hold.
TEST(PushPoll, holdTimeSpreadsBelowTheWaitAndNeverPassesIt) {
    using glimzo::server::PushPoll;
    struct Case {
        int64_t wait;
        double draw;
        int64_t millis;
    };
    const Case cases[] = {{10, 0.0, 10000}, {10, 0.5, 9000}, {10, 0.75, 8500}, {100, 0.0, 10000}, {100, 0.5, 9000},
                          {1, 1.0, 800},    {1, 0.25, 950},  {0, 0.7, 0},         {-5, 0.3, 0},     {10, 7.0, 8000}};
    for (const Case& c : cases)
        EXPECT_EQ(c.millis, PushPoll::holdTime(c.wait, c.draw).count()) << c.wait << " " << c.draw;
}
