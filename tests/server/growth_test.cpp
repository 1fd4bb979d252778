// What one client address can add is bounded: made-up device ids of the push channel, players
// and push ids each stop at the limit per window (429 with a JSON error), while updates of known
// rows and other addresses go on. Delivery records of withdrawn and expired pushes go in
// bounded steps, and the pushes keep their delivery counts.
#include <functional>

#include "server/SqlConnection.h"
#include "server/Store.h"
#include "server/server_fixture.h"

using namespace servertest;
using namespace glimzo::server;

namespace {

int64_t count(Store& store, const std::string& sql) {
    int64_t n = -1;
    store.transaction([&](SqlConnection& c) {
        SqlResult r = c.run(sql);
        if (r.ok && !r.rows.empty()) n = cellInt(r.rows[0][0]);
        return r.ok;
    });
    return n;
}

int64_t queueToAll(Store& store, const std::string& title) {
    QueuedPush p;
    p.title = title;
    p.payload = "{}";
    return store.queuePush(p);
}

}  // namespace

class Growth : public ::testing::TestWithParam<Backend> {};

TEST_P(Growth, madeUpDevicesPlayersAndPushIdsStopAtTheLimitOfTheirAddress) {
    GLIMZO_DATABASE_OR_SKIP(GetParam(), db);
    RuleSettings settings;
    settings.growthLimit = 5;
    InProcessServer s(settings, db);
    ASSERT_TRUE(s.start());
    Store& store = s.server->store();
    int64_t push = queueToAll(store, "for everyone");
    ASSERT_GT(push, 0);

    struct Kind {
        const char* name;
        std::function<std::string(int)> path;  // the request adding row number i
        const char* table;
    };
    const std::string ack = "&ack=" + std::to_string(push) + "&wait=0";
    const Kind kinds[] = {
        {"devices", [&](int i) { return "/glimzo/push/poll?device=made-up-" + std::to_string(i) + ack; },
         "push_deliveries"},
        {"players",
         [](int i) { return "/Trelmo/playersupport/addPlayer.php?name=n&gmail=p" + std::to_string(i) + "%40x.org"; },
         "players"},
        {"push ids", [](int i) { return "/numbra/updateIdOneSignal.php?name=&idOnesignal=push-" + std::to_string(i); },
         "push_ids"},
    };
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.name);
        for (int i = 0; i < 5; ++i) EXPECT_EQ(200, s.get(k.path(i)));
        std::string body;
        EXPECT_EQ(429, s.get(k.path(5), &body));
        EXPECT_NE(std::string::npos, std::string(parseJson(body)["error"].GetString()).find("too many")) << body;
        EXPECT_EQ(429, s.get(k.path(6)));
        EXPECT_EQ(5, count(store, std::string("SELECT COUNT(*) FROM ") + k.table));
        // What is known already is no new row: it goes on being served.
        EXPECT_EQ(200, s.get(k.path(0)));
        EXPECT_EQ(5, count(store, std::string("SELECT COUNT(*) FROM ") + k.table));
    }
    // Another address has an allowance of its own.
    Rules other(store, settings);
    Player p;
    p.email = "p9@x.org";
    EXPECT_EQ(200, other.addPlayer(p, "10.0.0.2").status);
    EXPECT_EQ(200, other.updatePushId("", "push-9", "10.0.0.2").status);
    EXPECT_FALSE(other.acknowledgePush(push, "made-up-9", "10.0.0.2"));
    p.email = "p10@x.org";
    EXPECT_EQ(429, other.addPlayer(p, "127.0.0.1").status);
}

TEST_P(Growth, deliveriesOfWithdrawnAndExpiredPushesArePurgedInBoundedStepsAndTheirCountsStay) {
    GLIMZO_DATABASE_OR_SKIP(GetParam(), db);
    InProcessServer s({}, db);
    std::string error;
    auto store = Store::open(s.db, &error);
    ASSERT_TRUE(store) << error;
    const int64_t now = nowSeconds(), lifetime = 30 * 24 * 3600;
    int64_t withdrawn = queueToAll(*store, "withdrawn"), expired = queueToAll(*store, "expired"),
            live = queueToAll(*store, "live");
    for (int64_t id : {withdrawn, expired, live})
        for (int d = 0; d < 5; ++d) ASSERT_TRUE(store->markPushDelivered(id, "dev-" + std::to_string(d), now));
    bool found = false;
    ASSERT_TRUE(store->withdrawPush(withdrawn, now, &found));
    ASSERT_TRUE(store->transaction([&](SqlConnection& c) {
        return c.run("UPDATE push_queue SET created_at = ? WHERE id = ?", {now - lifetime - 1, expired}).ok;
    }));
    // Before the expiry a new device gets the old push still; after, never again.
    EXPECT_EQ(2u, store->pendingPushes("dev-new").size());

    int64_t total = 0;
    int steps = 0;
    for (int64_t deleted = 1; deleted > 0 && steps < 20; ++steps) {
        deleted = store->purgeDeliveries(now, lifetime, 3);
        ASSERT_GE(deleted, 0) << Store::lastError();
        EXPECT_LE(deleted, 3);
        total += deleted;
    }
    EXPECT_EQ(10, total);
    EXPECT_GE(steps, 4);
    EXPECT_EQ(5, count(*store, "SELECT COUNT(*) FROM push_deliveries"));
    EXPECT_EQ(5, count(*store, "SELECT COUNT(*) FROM push_deliveries WHERE queue_id = " + std::to_string(live)));
    std::vector<QueuedPush> queued = store->pushQueue(true);
    ASSERT_EQ(3u, queued.size());
    for (const QueuedPush& p : queued) EXPECT_EQ(5, p.deliveries) << p.title;
    EXPECT_TRUE(queued[1].withdrawnAt) << "the expired push is withdrawn";
    std::vector<QueuedPush> pending = store->pendingPushes("dev-new");
    ASSERT_EQ(1u, pending.size());
    EXPECT_EQ(live, pending[0].id);
    // An acknowledgement of a withdrawn push adds nothing.
    bool recorded = true;
    ASSERT_TRUE(store->markPushDelivered(expired, "dev-new", now, &recorded));
    EXPECT_FALSE(recorded);
}

INSTANTIATE_TEST_SUITE_P(Backends, Growth, ::testing::Values(Backend::Sqlite, Backend::Postgres), backendName);
