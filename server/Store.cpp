#include "server/Store.h"

#include "server/PushWakeups.h"

#include <algorithm>
#include <chrono>
#include <future>
#include <iterator>
#include <map>
#include <set>

namespace glimzo::server {
namespace {

// Per thread, so that another request cannot overwrite the reason between a failed call and
// lastError(). Success does not clear it, so it has a meaning only right after a failure.
thread_local std::string tlsLastError;

// Versioned schema steps, applied in order and recorded in schema_migrations. A step is never
// edited once released and never drops data; later changes are new steps. "{id}" stands for an
// auto-numbered primary key, the one spelling the two dialects do not share.
struct Migration {
    int version;
    // May hold several statements: it goes through dialectSql() and then to script(), which takes
    // no parameters.
    const char* sql;
};

const Migration kMigrations[] = {
    {1, R"SQL(
CREATE TABLE apps (
    package TEXT PRIMARY KEY,
    id_app TEXT NOT NULL,
    link_apk TEXT NOT NULL DEFAULT '',
    is_ban INTEGER NOT NULL DEFAULT 0,
    is_update INTEGER NOT NULL DEFAULT 0,
    is_review INTEGER NOT NULL DEFAULT 0,
    show_ad INTEGER NOT NULL DEFAULT 0,
    event_id BIGINT NOT NULL DEFAULT 0,
    updated_at BIGINT NOT NULL
);
CREATE INDEX apps_id_app ON apps (id_app);
CREATE TABLE house_ads (
    id {id},
    package TEXT NOT NULL,
    name TEXT NOT NULL DEFAULT '',
    link_apk TEXT NOT NULL,
    image TEXT NOT NULL,
    weight INTEGER NOT NULL DEFAULT 1,
    retired INTEGER NOT NULL DEFAULT 0,
    created_at BIGINT NOT NULL
);
CREATE TABLE events (
    id {id},
    name TEXT NOT NULL,
    package TEXT NOT NULL DEFAULT '',
    link_event TEXT NOT NULL,
    banner TEXT NOT NULL,
    type_event INTEGER NOT NULL DEFAULT 0,
    reward INTEGER NOT NULL DEFAULT 0,
    retired INTEGER NOT NULL DEFAULT 0,
    created_at BIGINT NOT NULL
);
CREATE TABLE gift_codes (
    code TEXT PRIMARY KEY,
    coins INTEGER NOT NULL,
    kind INTEGER NOT NULL,
    uses INTEGER NOT NULL,
    used INTEGER NOT NULL DEFAULT 0,
    expires_at BIGINT,
    created_at BIGINT NOT NULL,
    last_used_at BIGINT,
    CHECK (used >= 0 AND used <= uses)
);
CREATE TABLE gift_failures (
    address TEXT PRIMARY KEY,
    window_start BIGINT NOT NULL,
    failures INTEGER NOT NULL
);
CREATE INDEX gift_failures_window ON gift_failures (window_start);
CREATE TABLE players (
    email TEXT PRIMARY KEY,
    name TEXT NOT NULL DEFAULT '',
    country TEXT NOT NULL DEFAULT '',
    gender TEXT NOT NULL DEFAULT '',
    created_at BIGINT NOT NULL,
    updated_at BIGINT NOT NULL
);
CREATE TABLE push_ids (
    push_id TEXT PRIMARY KEY,
    email TEXT NOT NULL DEFAULT '',
    updated_at BIGINT NOT NULL
);
CREATE INDEX push_ids_email ON push_ids (email);
CREATE TABLE push_queue (
    id {id},
    push_id TEXT NOT NULL DEFAULT '',
    title TEXT NOT NULL DEFAULT '',
    payload TEXT NOT NULL,
    created_at BIGINT NOT NULL,
    delivered_at BIGINT
);
)SQL"},
    {2, R"SQL(
CREATE TABLE backups (
    digest TEXT PRIMARY KEY,
    snapshot TEXT NOT NULL,
    created_at BIGINT NOT NULL,
    expires_at BIGINT NOT NULL,
    used_at BIGINT
);
CREATE INDEX backups_expires ON backups (expires_at);
CREATE TABLE attempts (
    scope TEXT NOT NULL,
    address TEXT NOT NULL,
    window_start BIGINT NOT NULL,
    attempts INTEGER NOT NULL,
    PRIMARY KEY (scope, address)
);
CREATE INDEX attempts_window ON attempts (scope, window_start);
)SQL"},
    // Quiz packs built by the admin tool, and deliveries per device: a push to every device is
    // delivered once to each of them, so one delivered_at per push cannot say who has it.
    // Pushes to one device that were marked delivered keep that mark as their device's record.
    {3, R"SQL(
CREATE TABLE packs (
    id {id},
    name TEXT NOT NULL,
    title TEXT NOT NULL,
    questions INTEGER NOT NULL,
    document TEXT NOT NULL,
    created_at BIGINT NOT NULL
);
CREATE TABLE push_deliveries (
    queue_id BIGINT NOT NULL,
    device_id TEXT NOT NULL,
    delivered_at BIGINT NOT NULL,
    PRIMARY KEY (queue_id, device_id)
);
CREATE INDEX push_deliveries_device ON push_deliveries (device_id);
ALTER TABLE push_queue ADD COLUMN message TEXT NOT NULL DEFAULT '';
ALTER TABLE push_queue ADD COLUMN withdrawn_at BIGINT;
INSERT INTO push_deliveries (queue_id, device_id, delivered_at)
    SELECT id, push_id, delivered_at FROM push_queue WHERE delivered_at IS NOT NULL AND push_id <> '';
)SQL"},
    // The pack document's text beside its media path: queuing a pack's notification needs the
    // text, and the admin tool may run where the media folder is not.
    {4, R"SQL(
ALTER TABLE packs ADD COLUMN content TEXT NOT NULL DEFAULT '';
)SQL"},
    // Every held poll asks for its device's next push four times a second: an index over the
    // pushes still waiting keeps that from reading the whole queue. A push to every device is
    // never "delivered" as a whole (its devices' records say who has it), so a mark left on one
    // by the single-delivery scheme of version 2 is cleared.
    {5, R"SQL(
UPDATE push_queue SET delivered_at = NULL WHERE push_id = '';
CREATE INDEX push_queue_waiting ON push_queue (push_id, id) WHERE delivered_at IS NULL AND withdrawn_at IS NULL;
)SQL"},
    // One table for every windowed brake: the wrong gift codes of an address become attempts of
    // the scope "gift-guess", beside the attempts of the other scopes, counts and windows kept.
    {6, R"SQL(
CREATE TABLE brakes (
    scope TEXT NOT NULL,
    address TEXT NOT NULL,
    window_start BIGINT NOT NULL,
    attempts INTEGER NOT NULL,
    PRIMARY KEY (scope, address)
);
CREATE INDEX brakes_window ON brakes (scope, window_start);
INSERT INTO brakes (scope, address, window_start, attempts)
    SELECT scope, address, window_start, attempts FROM attempts;
INSERT INTO brakes (scope, address, window_start, attempts)
    SELECT 'gift-guess', address, window_start, failures FROM gift_failures;
DROP TABLE attempts;
DROP TABLE gift_failures;
)SQL"},
    // The delivery records of withdrawn and expired pushes are deleted in bounded steps; their
    // number stays with the push, so that its delivery count still says how many devices had it.
    {7, R"SQL(
ALTER TABLE push_queue ADD COLUMN purged_deliveries BIGINT NOT NULL DEFAULT 0;
)SQL"},
    // A restore claim names an id of the device's making; a repeat of that claim (its answer was
    // lost, or the game was killed before it applied it) is answered with the same snapshot for
    // a while, so the snapshot stays until then.
    {8, R"SQL(
ALTER TABLE backups ADD COLUMN claim_id TEXT NOT NULL DEFAULT '';
ALTER TABLE backups ADD COLUMN claim_until BIGINT;
)SQL"},
    // Bans name versions: some one by one, or every version below one. is_ban still bans every
    // version.
    {9, R"SQL(
ALTER TABLE apps ADD COLUMN ban_versions TEXT NOT NULL DEFAULT '';
ALTER TABLE apps ADD COLUMN ban_below TEXT NOT NULL DEFAULT '';
)SQL"},
};

// The search goes on from the start of the text just put in, which does not contain the token, so
// the loop ends. A step without "{id}", such as version 2, comes back unchanged.
std::string dialectSql(const std::string& sql, Dialect dialect) {
    const std::string token = "{id}";
    const std::string replacement = dialect == Dialect::Sqlite ? "INTEGER PRIMARY KEY AUTOINCREMENT"
                                                               : "BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY";
    std::string out = sql;
    for (size_t at = out.find(token); at != std::string::npos; at = out.find(token, at))
        out.replace(at, token.size(), replacement);
    return out;
}

// BEGIN IMMEDIATE takes SQLite's write lock at once. With a plain BEGIN, a transaction that reads
// before it writes, as setConfig() does, could be refused when it tries to turn its read lock into
// a write lock.
std::string beginSql(Dialect dialect) { return dialect == Dialect::Sqlite ? "BEGIN IMMEDIATE" : "BEGIN"; }

const char* kAdColumns = "id, package, name, link_apk, image, weight, retired";
const char* kEventColumns = "id, name, package, link_event, banner, type_event, reward, retired";
const char* kCodeColumns = "code, coins, kind, uses, used, expires_at, created_at, last_used_at";
// The last column counts the devices that have the push, with the records already purged.
const char* kPushColumns =
    "id, push_id, title, message, payload, created_at, delivered_at, withdrawn_at, "
    "(SELECT COUNT(*) FROM push_deliveries d WHERE d.queue_id = push_queue.id) + purged_deliveries";
const char* kPackColumns = "id, name, title, questions, document, created_at, content";

HouseAd adFromRow(const SqlRow& r) {
    HouseAd ad;
    ad.id = cellInt(r[0]);
    ad.package = cellText(r[1]);
    ad.name = cellText(r[2]);
    ad.linkApk = cellText(r[3]);
    ad.image = cellText(r[4]);
    // A cell that cannot be read as a number counts as weight 1, which is also the column's
    // default.
    ad.weight = static_cast<int>(cellInt(r[5], 1));
    ad.retired = cellInt(r[6]) != 0;
    return ad;
}

EventRecord eventFromRow(const SqlRow& r) {
    EventRecord e;
    e.id = cellInt(r[0]);
    e.name = cellText(r[1]);
    e.package = cellText(r[2]);
    e.linkEvent = cellText(r[3]);
    e.banner = cellText(r[4]);
    e.type = static_cast<int>(cellInt(r[5]));
    e.reward = static_cast<int>(cellInt(r[6]));
    e.retired = cellInt(r[7]) != 0;
    return e;
}

// Keeps NULL apart from 0: an expires_at of NULL means that the code does not expire, while 0
// would be a time long past.
std::optional<int64_t> optionalCell(const std::optional<std::string>& cell) {
    if (!cell) return std::nullopt;
    return cellInt(cell);
}

GiftCode codeFromRow(const SqlRow& r) {
    GiftCode c;
    c.code = cellText(r[0]);
    c.coins = static_cast<int>(cellInt(r[1]));
    c.kind = static_cast<int>(cellInt(r[2]));
    c.uses = static_cast<int>(cellInt(r[3]));
    c.used = static_cast<int>(cellInt(r[4]));
    c.expiresAt = optionalCell(r[5]);
    c.createdAt = cellInt(r[6]);
    c.lastUsedAt = optionalCell(r[7]);
    return c;
}

QueuedPush pushFromRow(const SqlRow& r) {
    QueuedPush p;
    p.id = cellInt(r[0]);
    p.pushId = cellText(r[1]);
    p.title = cellText(r[2]);
    p.message = cellText(r[3]);
    p.payload = cellText(r[4]);
    p.createdAt = cellInt(r[5]);
    p.deliveredAt = optionalCell(r[6]);
    p.withdrawnAt = optionalCell(r[7]);
    p.deliveries = cellInt(r[8]);
    return p;
}

PackRecord packFromRow(const SqlRow& r) {
    PackRecord p;
    p.id = cellInt(r[0]);
    p.name = cellText(r[1]);
    p.title = cellText(r[2]);
    p.questions = static_cast<int>(cellInt(r[3]));
    p.document = cellText(r[4]);
    p.createdAt = cellInt(r[5]);
    p.content = cellText(r[6]);
    return p;
}

// A failed query gives an empty list, just as a query without matches does. A caller that needs
// the difference has to ask ping(), as Rules::houseAd() does. T has to be named in the call, since
// it cannot be deduced from the arguments.
template <typename T, typename F>
std::vector<T> mapRows(const SqlResult& result, F convert) {
    std::vector<T> out;
    if (!result.ok) return out;
    out.reserve(result.rows.size());
    for (const SqlRow& row : result.rows) out.push_back(convert(row));
    return out;
}

}  // namespace

// Wall-clock time, because the values are stored and compared by other processes and after
// restarts, where the readings of a steady clock mean nothing.
int64_t nowSeconds() {
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

const std::string& Store::lastError() { return tlsLastError; }

Store::Store(Factory factory, Dialect dialect, int maxConnections)
    : factory_(std::move(factory)), dialect_(dialect), maxConnections_(std::max(1, maxConnections)) {}
Store::~Store() {
    {
        std::lock_guard<std::mutex> lock(groupMutex_);
        committerStop_ = true;
    }
    groupQueued_.notify_one();
    if (committer_.joinable()) committer_.join();
}

// The first connection shows that the address works and tells the dialect, then joins the pool,
// where migrate() picks it up. If the migration fails, the store is destroyed and null returned
// with the reason in error.
std::unique_ptr<Store> Store::open(const std::string& address, std::string* error, int maxConnections) {
    std::unique_ptr<SqlConnection> first = openConnection(address, error);
    if (!first) return nullptr;
    Dialect dialect = first->dialect();
    std::unique_ptr<Store> store(new Store([address](std::string* err) { return openConnection(address, err); },
                                           dialect, maxConnections));
    // Counted by hand, as this connection did not come through acquire(). release() adds it to the
    // idle ones and does not raise the count.
    store->openConnections_ = 1;
    store->release(std::move(first));
    if (!store->migrate(error)) return nullptr;
    return store;
}

// Returns an idle connection, opens one if the limit allows, or waits for one to come back. Null
// means that opening failed, with the reason in tlsLastError. Whatever it returns must go back
// through release(), or its place is lost to the pool. A thread must not call it while it holds a
// connection: with a limit of 1 it would wait for itself.
std::unique_ptr<SqlConnection> Store::acquire() {
    {
        // At most maxConnections_ are open: a PostgreSQL server has a connection limit shared by
        // every server process, and beyond a few per core more connections only queue there.
        std::unique_lock<std::mutex> lock(mutex_);
        connectionFreed_.wait(lock, [this] { return !idle_.empty() || openConnections_ < maxConnections_; });
        if (!idle_.empty()) {
            std::unique_ptr<SqlConnection> c = std::move(idle_.back());
            idle_.pop_back();
            return c;
        }
        // The place is reserved under the lock and the connection opened after it is let go. A
        // slow open then holds up nobody else, and two threads cannot both take the last place.
        ++openConnections_;
    }
    std::string error;
    std::unique_ptr<SqlConnection> c = factory_(&error);
    if (!c) {
        tlsLastError = error;
        std::lock_guard<std::mutex> lock(mutex_);
        // The reserved place is given back, and one waiter is woken so that it can try to open a
        // connection itself.
        --openConnections_;
        connectionFreed_.notify_one();
    }
    return c;
}

// A usable connection becomes idle again. An unusable one is destroyed when the call ends and its
// place becomes free. In both cases exactly one waiter can go on, so one is woken.
void Store::release(std::unique_ptr<SqlConnection> connection) {
    if (!connection) return;
    std::lock_guard<std::mutex> lock(mutex_);
    if (connection->usable())
        idle_.push_back(std::move(connection));
    else
        --openConnections_;  // dropped; a fresh one is opened when needed
    connectionFreed_.notify_one();
}

// Runs one statement on a borrowed connection, outside any transaction of this class. Having no
// connection is reported as a result with ok false, so callers have a single kind of failure to
// test.
SqlResult Store::run(const std::string& sql, const std::vector<SqlValue>& params) {
    std::unique_ptr<SqlConnection> c = acquire();
    if (!c) {
        SqlResult failed;
        failed.error = tlsLastError;
        return failed;
    }
    SqlResult result;
    // SQLite lets one writer in at a time, so this process queues its writers on a mutex instead
    // of having them collide on the file lock. The test looks at the first six characters: a read
    // must begin with SELECT in capitals, or it queues with the writers.
    if (dialect_ == Dialect::Sqlite && sql.compare(0, 6, "SELECT") != 0) {
        std::lock_guard<std::mutex> lock(sqliteWriter_);
        result = c->run(sql, params);
    } else {
        result = c->run(sql, params);
    }
    if (!result.ok) tlsLastError = result.error;
    // Given back after a failure too; release() decides whether the connection is still fit for
    // use.
    release(std::move(c));
    return result;
}

// Commits when body returns true and rolls back when it returns false; body then leaves the reason
// in tlsLastError or in a variable of its own. Inside body, use the connection passed in, not
// run() or another transaction(): on SQLite a write would lock sqliteWriter_ twice on one thread,
// and a second connection may not be free.
bool Store::transaction(const std::function<bool(SqlConnection&)>& body) {
    std::unique_ptr<SqlConnection> c = acquire();
    if (!c) return false;
    // Locked after the connection is borrowed, the same order as in run(), so that the two cannot
    // block each other. It is held until the transaction has ended.
    std::unique_lock<std::mutex> writer(sqliteWriter_, std::defer_lock);
    if (dialect_ == Dialect::Sqlite) writer.lock();
    SqlResult begin = c->run(beginSql(dialect_));
    if (!begin.ok) {
        tlsLastError = begin.error;
        release(std::move(c));
        return false;
    }
    bool ok = body(*c);
    SqlResult end = c->run(ok ? "COMMIT" : "ROLLBACK");
    if (!end.ok) {
        tlsLastError = end.error;
        ok = false;
        // SQLite can leave the transaction open when COMMIT is refused as busy, and the connection
        // must not return to the pool in the middle of one. The result is ignored, because there
        // may be nothing left to roll back.
        c->run("ROLLBACK");
    }
    release(std::move(c));
    return ok;
}

bool Store::migrate(std::string* error) {
    std::string failure;
    bool ok = transaction([&](SqlConnection& c) {
        // Several servers may start on one PostgreSQL database at once: one migrates, the
        // others wait here and then find nothing left to do.
        if (dialect_ == Dialect::Postgres) {
            SqlResult lock = c.run("SELECT pg_advisory_xact_lock(73952001)");
            if (!lock.ok) return failure = lock.error, false;
        }
        SqlResult table = c.script(
            "CREATE TABLE IF NOT EXISTS schema_migrations (version INTEGER PRIMARY KEY, applied_at BIGINT NOT NULL)");
        if (!table.ok) return failure = table.error, false;
        SqlResult recorded = c.run("SELECT version FROM schema_migrations ORDER BY version");
        if (!recorded.ok) return failure = recorded.error, false;
        std::set<int> applied;
        for (const SqlRow& row : recorded.rows) applied.insert(static_cast<int>(cellInt(row[0])));
        // A step this server does not know was written by another (later) server: what it
        // changed may not suit this one.
        const int latest = latestSchemaVersion();
        for (int version : applied) {
            bool known = std::any_of(std::begin(kMigrations), std::end(kMigrations),
                                     [version](const Migration& m) { return m.version == version; });
            if (known) continue;
            failure = version > latest ? "the database has schema version " + std::to_string(version) +
                                             ", newer than this server's " + std::to_string(latest) +
                                             "; refusing to touch it"
                                       : "the database has schema step " + std::to_string(version) +
                                             ", which this server does not know; refusing to touch it";
            return false;
        }
        // Every step not recorded runs, in the order of the versions: steps are added by
        // several hands, and one with a lower number may arrive after a higher one ran.
        std::vector<const Migration*> steps;
        for (const Migration& m : kMigrations) steps.push_back(&m);
        std::sort(steps.begin(), steps.end(),
                  [](const Migration* a, const Migration* b) { return a->version < b->version; });
        for (const Migration* step : steps) {
            const Migration& m = *step;
            if (applied.count(m.version)) continue;
            SqlResult done = c.script(dialectSql(m.sql, dialect_));
            if (!done.ok) return failure = "migration " + std::to_string(m.version) + ": " + done.error, false;
            SqlResult mark = c.run("INSERT INTO schema_migrations (version, applied_at) VALUES (?, ?)",
                                   {m.version, nowSeconds()});
            if (!mark.ok) return failure = mark.error, false;
        }
        return true;
    });
    if (!ok) *error = failure.empty() ? tlsLastError : failure;
    return ok;
}

int Store::latestSchemaVersion() {
    int latest = 0;
    for (const Migration& m : kMigrations) latest = std::max(latest, m.version);
    return latest;
}

// 0 stands both for a database without any applied step and for a failed query.
int Store::schemaVersion() {
    SqlResult r = run("SELECT COALESCE(MAX(version), 0) FROM schema_migrations");
    return (r.ok && !r.rows.empty()) ? static_cast<int>(cellInt(r.rows[0][0])) : 0;
}

// Touches no table, so it answers one question: does the database respond? The lookups return
// nothing both for a missing row and for a failed query, and Rules uses this call to choose
// between 404 and 503.
bool Store::ping() {
    SqlResult r = run("SELECT 1");
    return r.ok && !r.rows.empty();
}

// ---- configuration ----

static AppConfig configFromRow(const SqlRow& r) {
    AppConfig c;
    c.package = cellText(r[0]);
    c.idApp = cellText(r[1]);
    c.linkApk = cellText(r[2]);
    c.ban = cellInt(r[3]) != 0;
    c.update = cellInt(r[4]) != 0;
    c.review = cellInt(r[5]) != 0;
    c.showAd = static_cast<int>(cellInt(r[6]));
    c.eventId = cellInt(r[7]);
    c.banVersions = cellText(r[8]);
    c.banBelow = cellText(r[9]);
    return c;
}

static const char* kConfigColumns =
    "package, id_app, link_apk, is_ban, is_update, is_review, show_ad, event_id, ban_versions, ban_below";

// Gives the event id as it was entered, even when that event is retired; appInfo() is the variant
// that hides it.
std::optional<AppConfig> Store::config(const std::string& package) {
    SqlResult r = run(std::string("SELECT ") + kConfigColumns + " FROM apps WHERE package = ?", {package});
    if (!r.ok || r.rows.empty()) return std::nullopt;
    return configFromRow(r.rows[0]);
}

std::optional<AppConfig> Store::appInfo(const std::string& package) {
    SqlResult r = run(
        "SELECT a.package, a.id_app, a.link_apk, a.is_ban, a.is_update, a.is_review, a.show_ad, COALESCE(e.id, 0), "
        "a.ban_versions, a.ban_below FROM apps a LEFT JOIN events e ON e.id = a.event_id AND e.retired = 0 WHERE a.package = ?",
        {package});
    if (!r.ok || r.rows.empty()) return std::nullopt;
    return configFromRow(r.rows[0]);
}

std::vector<AppConfig> Store::configs() {
    return mapRows<AppConfig>(run(std::string("SELECT ") + kConfigColumns + " FROM apps ORDER BY package"),
                              configFromRow);
}

bool Store::setConfig(const ConfigChange& change) {
    return transaction([&](SqlConnection& c) {
        SqlResult existing =
            c.run(std::string("SELECT ") + kConfigColumns + " FROM apps WHERE package = ?", {change.package});
        if (!existing.ok) return tlsLastError = existing.error, false;
        AppConfig cfg;
        cfg.package = change.package;
        cfg.idApp = change.package;
        if (!existing.rows.empty()) cfg = configFromRow(existing.rows[0]);
        if (change.idApp) cfg.idApp = *change.idApp;
        if (change.linkApk) cfg.linkApk = *change.linkApk;
        if (change.ban) cfg.ban = *change.ban;
        if (change.banVersions) cfg.banVersions = *change.banVersions;
        if (change.banBelow) cfg.banBelow = *change.banBelow;
        if (change.update) cfg.update = *change.update;
        if (change.review) cfg.review = *change.review;
        if (change.showAd) cfg.showAd = *change.showAd;
        if (change.eventId) cfg.eventId = *change.eventId;
        SqlResult w = c.run(
            "INSERT INTO apps (package, id_app, link_apk, is_ban, is_update, is_review, show_ad, event_id, "
            "ban_versions, ban_below, updated_at) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT (package) DO UPDATE SET id_app = excluded.id_app, "
            "link_apk = excluded.link_apk, is_ban = excluded.is_ban, is_update = excluded.is_update, "
            "is_review = excluded.is_review, show_ad = excluded.show_ad, event_id = excluded.event_id, "
            "ban_versions = excluded.ban_versions, ban_below = excluded.ban_below, updated_at = excluded.updated_at",
            {cfg.package, cfg.idApp, cfg.linkApk, cfg.ban, cfg.update, cfg.review, cfg.showAd, cfg.eventId,
             cfg.banVersions, cfg.banBelow, nowSeconds()});
        if (!w.ok) return tlsLastError = w.error, false;
        return true;
    });
}

// ---- house ads ----

int64_t Store::addHouseAd(const HouseAd& ad) {
    // RETURNING brings back the new id from the insert itself. Ids are numbered by the database,
    // and 0 tells the caller that the insert failed; addEvent() and queuePush() keep to the same
    // rule.
    SqlResult r = run(
        "INSERT INTO house_ads (package, name, link_apk, image, weight, retired, created_at) "
        "VALUES (?, ?, ?, ?, ?, 0, ?) RETURNING id",
        {ad.package, ad.name, ad.linkApk, ad.image, ad.weight, nowSeconds()});
    return (r.ok && !r.rows.empty()) ? cellInt(r.rows[0][0]) : 0;
}

std::vector<HouseAd> Store::houseAds(bool includeRetired) {
    std::string sql = std::string("SELECT ") + kAdColumns + " FROM house_ads" +
                      (includeRetired ? "" : " WHERE retired = 0") + " ORDER BY id";
    return mapRows<HouseAd>(run(sql), adFromRow);
}

std::vector<HouseAd> Store::houseAdsFor(const std::string& idApp) {
    // The asking app is known by its backend id; its package is looked up so that an ad for the
    // app itself is never offered, whichever of the two the ad was entered with. A game that asks
    // before it knows its id sends none: no app configured here is offered then, nor ever (the
    // admin tool refuses such ads; one entered before its app was configured stays unused).
    std::string sql = std::string("SELECT ") + kAdColumns +
                      " FROM house_ads WHERE retired = 0 AND weight > 0 AND package <> ? AND package NOT IN "
                      "(SELECT package FROM apps) AND package NOT IN (SELECT id_app FROM apps) ORDER BY id";
    return mapRows<HouseAd>(run(sql, {idApp}), adFromRow);
}

// The return value says whether the statement ran, found whether a row matched: true with found
// false means that there is no such id. Retiring a row twice still counts as found, because the
// UPDATE matches it again.
static bool retireRow(SqlResult r, bool* found) {
    *found = r.ok && r.changed > 0;
    return r.ok;
}

bool Store::retireHouseAd(int64_t id, bool* found) {
    return retireRow(run("UPDATE house_ads SET retired = 1 WHERE id = ?", {id}), found);
}

// ---- events ----

int64_t Store::addEvent(const EventRecord& e) {
    SqlResult r = run(
        "INSERT INTO events (name, package, link_event, banner, type_event, reward, retired, created_at) "
        "VALUES (?, ?, ?, ?, ?, ?, 0, ?) RETURNING id",
        {e.name, e.package, e.linkEvent, e.banner, e.type, e.reward, nowSeconds()});
    return (r.ok && !r.rows.empty()) ? cellInt(r.rows[0][0]) : 0;
}

std::vector<EventRecord> Store::events(bool includeRetired) {
    std::string sql = std::string("SELECT ") + kEventColumns + " FROM events" +
                      (includeRetired ? "" : " WHERE retired = 0") + " ORDER BY id";
    return mapRows<EventRecord>(run(sql), eventFromRow);
}

// A retired event and an id that was never used look the same to the caller.
std::optional<EventRecord> Store::liveEvent(int64_t id) {
    SqlResult r = run(std::string("SELECT ") + kEventColumns + " FROM events WHERE id = ? AND retired = 0", {id});
    if (!r.ok || r.rows.empty()) return std::nullopt;
    return eventFromRow(r.rows[0]);
}

bool Store::retireEvent(int64_t id, bool* found) {
    return retireRow(run("UPDATE events SET retired = 1 WHERE id = ?", {id}), found);
}

// ---- gift codes ----

bool Store::addGiftCode(const GiftCode& code, bool* exists) {
    *exists = false;
    SqlResult r = run(
        "INSERT INTO gift_codes (code, coins, kind, uses, used, expires_at, created_at) VALUES (?, ?, ?, ?, 0, ?, ?) "
        "ON CONFLICT (code) DO NOTHING",
        {code.code, code.coins, code.kind, code.uses, SqlValue::optionalInt(code.expiresAt), nowSeconds()});
    if (!r.ok) return false;
    // DO NOTHING lets the insert of a duplicate succeed without writing a row, so the count of
    // changed rows shows the clash. The existing code keeps its coins, uses and expiry.
    if (r.changed == 0) {
        *exists = true;
        tlsLastError = "gift code exists already";
        return false;
    }
    return true;
}

std::optional<GiftCode> Store::giftCode(const std::string& code) {
    SqlResult r = run(std::string("SELECT ") + kCodeColumns + " FROM gift_codes WHERE code = ?", {code});
    if (!r.ok || r.rows.empty()) return std::nullopt;
    return codeFromRow(r.rows[0]);
}

std::vector<GiftCode> Store::giftCodes() {
    return mapRows<GiftCode>(run(std::string("SELECT ") + kCodeColumns + " FROM gift_codes ORDER BY code"),
                             codeFromRow);
}

namespace {

// A code's row, read once per group: locked on PostgreSQL until the group commits (SQLite's
// group holds the database's one write lock from its first statement on).
const char* kCodeRowSql = "SELECT coins, kind, uses, used, expires_at FROM gift_codes WHERE code = ?";
const char* kCodeRowLockedSql = "SELECT coins, kind, uses, used, expires_at FROM gift_codes WHERE code = ? FOR UPDATE";
// What a group paid of one code, counted in one statement; the condition keeps the count within
// the uses even if the row was read wrong.
const char* kPayCodeSql =
    "UPDATE gift_codes SET used = used + ?, last_used_at = ? WHERE code = ? AND used + ? <= uses";

// The one statement of every brake. It counts `n` attempts while the window running has room
// for them, or opens a new window once the old one is over, and hands back a row only when it
// counted: the check and the count cannot be pulled apart by another request. On PostgreSQL it
// also locks the row until the transaction ends, so every process sees the count it left. With
// n = 0 it only locks the row and reads it (a new window is opened all the same).
const char* kCountAttemptsSql =
    "INSERT INTO brakes (scope, address, window_start, attempts) VALUES (?, ?, ?, ?) "
    "ON CONFLICT (scope, address) DO UPDATE "
    "SET attempts = CASE WHEN brakes.window_start > ? THEN brakes.attempts + ? ELSE ? END, "
    "window_start = CASE WHEN brakes.window_start > ? THEN brakes.window_start ELSE ? END "
    "WHERE brakes.window_start <= ? OR brakes.attempts + ? <= ? RETURNING window_start, attempts";
// A brake's window and count as they stand.
const char* kBrakeCountSql = "SELECT window_start, attempts FROM brakes WHERE scope = ? AND address = ?";
// An attempt given back counts no more, in the window it was taken in only.
const char* kGiveBackAttemptSql =
    "UPDATE brakes SET attempts = attempts - 1 WHERE scope = ? AND address = ? AND window_start = ? AND attempts > 0";

// Counts `n` attempts of `brake` for `address` on `c` (see kCountAttemptsSql); `allowed` when
// they fit, with the window's count after them in `counted`.
bool countAttemptsOn(SqlConnection& c, const Brake& brake, const std::string& address, int64_t now, int n,
                     Attempt* out) {
    *out = Attempt();
    if (!brake.on()) return out->allowed = true, true;
    const int64_t since = now - brake.window;
    SqlResult r =
        c.run(kCountAttemptsSql, {brake.scope, address, now, n, since, n, n, since, now, since, n, brake.limit});
    if (!r.ok) return tlsLastError = r.error, false;
    if (!r.rows.empty()) {
        out->allowed = true;
        out->windowStart = cellInt(r.rows[0][0]);
        out->counted = static_cast<int>(cellInt(r.rows[0][1]));
    }
    return true;
}

bool takeAttemptOn(SqlConnection& c, const Brake& brake, const std::string& address, int64_t now, Attempt* out) {
    return countAttemptsOn(c, brake, address, now, 1, out);
}

}  // namespace

struct Store::PendingRedemption {
    std::string code;
    int64_t now = 0;
    Brake guesses;
    std::string address;
    Redeemed done;
    Redemption result;
};

bool Store::redeem(const std::string& code, int64_t now, Redemption* out, const Brake& guesses,
                   const std::string& address) {
    // The caller sleeps on its own promise: it is woken once, by the commit that holds its answer.
    struct Answer {
        bool ok = false;
        Redemption redemption;
        std::string error;
    };
    std::promise<Answer> promise;
    std::future<Answer> answer = promise.get_future();
    redeemLater(code, now, guesses, address, [&promise](bool ok, const Redemption& r) {
        promise.set_value(Answer{ok, r, ok ? std::string() : tlsLastError});
    });
    Answer a = answer.get();
    *out = a.redemption;
    if (!a.ok) tlsLastError = a.error;
    return a.ok;
}

void Store::redeemLater(const std::string& code, int64_t now, const Brake& guesses, const std::string& address,
                        Redeemed done) {
    PendingRedemption p;
    p.code = code;
    p.now = now;
    p.guesses = guesses;
    p.address = address;
    p.done = std::move(done);
    bool wake;
    {
        std::lock_guard<std::mutex> lock(groupMutex_);
        if (!committer_.joinable()) committer_ = std::thread([this] { commitLoop(); });
        groupQueue_.push_back(std::move(p));
        // The committer looks at the queue again after each group; only a sleeping one needs the
        // wake-up.
        wake = committerIdle_;
        committerIdle_ = false;
    }
    if (wake) groupQueued_.notify_one();
}

void Store::commitLoop() {
    std::vector<PendingRedemption> batch;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(groupMutex_);
            while (groupQueue_.empty() && !committerStop_) {
                committerIdle_ = true;
                groupQueued_.wait(lock);
            }
            committerIdle_ = false;
            if (groupQueue_.empty()) return;  // stopping, and nothing left
            batch.swap(groupQueue_);
        }
        redeemBatch(batch);
        batch.clear();
    }
}

void Store::redeemBatch(std::vector<PendingRedemption>& batch) {
    // Rows are locked in one order in every process, so that two processes' groups never wait
    // for each other in a circle: the brakes' rows first, by address, then the codes' rows, by
    // code. Each row is read and written once for the whole group.
    struct Guesses {
        Brake brake;
        int64_t now = 0;
        int left = 0;
        int found = 0;
    };
    std::map<std::pair<std::string, std::string>, Guesses> brakes;
    // The group's redemptions of each code, in the order they came.
    std::map<std::string, std::vector<PendingRedemption*>> byCode;
    for (PendingRedemption& p : batch) {
        if (p.guesses.on()) brakes.emplace(std::make_pair(p.guesses.scope, p.address), Guesses{p.guesses, p.now});
        byCode[p.code].push_back(&p);
    }
    const char* codeRow = dialect_ == Dialect::Postgres ? kCodeRowLockedSql : kCodeRowSql;
    std::string failure;
    bool committed = transaction([&](SqlConnection& c) {
        for (auto& [key, g] : brakes) {
            g.found = 0;
            if (dialect_ == Dialect::Sqlite) {
                // The group holds SQLite's one write lock: a plain read of the count is the one
                // every process sees until the commit, and writes nothing when nothing is counted.
                SqlResult r = c.run(kBrakeCountSql, {g.brake.scope, key.second});
                if (!r.ok) return failure = r.error, false;
                const bool open = !r.rows.empty() && cellInt(r.rows[0][0]) > g.now - g.brake.window;
                g.left = open ? std::max(0, g.brake.limit - static_cast<int>(cellInt(r.rows[0][1]))) : g.brake.limit;
                continue;
            }
            Attempt seen;
            if (!countAttemptsOn(c, g.brake, key.second, g.now, 0, &seen)) return failure = tlsLastError, false;
            g.left = seen.allowed ? g.brake.limit - seen.counted : 0;
        }
        for (auto& [code, requests] : byCode) {
            auto guessesOf = [&](const PendingRedemption* p) {
                return p->guesses.on() ? &brakes[std::make_pair(p->guesses.scope, p->address)] : nullptr;
            };
            // An address with no attempt left gets nothing looked up.
            bool anyAllowed = std::any_of(requests.begin(), requests.end(), [&](const PendingRedemption* p) {
                Guesses* g = guessesOf(p);
                return !g || g->left > 0;
            });
            SqlRow row;
            bool known = false;
            if (anyAllowed) {
                SqlResult r = c.run(codeRow, {code});
                if (!r.ok) return failure = r.error, false;
                known = !r.rows.empty();
                if (known) row = r.rows[0];
            }
            const int coins = known ? static_cast<int>(cellInt(row[0])) : 0;
            const int kind = known ? static_cast<int>(cellInt(row[1])) : 0;
            const int64_t uses = known ? cellInt(row[2]) : 0;
            const int64_t used = known ? cellInt(row[3]) : 0;
            const std::optional<int64_t> expires = known ? optionalCell(row[4]) : std::nullopt;
            int64_t paid = 0, lastPaidAt = 0;
            for (PendingRedemption* p : requests) {
                Guesses* g = guessesOf(p);
                Redemption& out = p->result;
                out = Redemption();
                if (g && g->left <= 0) {
                    out.outcome = Redemption::Outcome::Braked;
                    continue;
                }
                if (!known) {
                    // Only unknown codes are guesses: a code that paid, ran out or expired was a
                    // real one.
                    out.outcome = Redemption::Outcome::Unknown;
                    if (g) --g->left, ++g->found;
                    continue;
                }
                out.kind = kind;
                if (expires && *expires <= p->now) {
                    out.outcome = Redemption::Outcome::Expired;
                } else if (used + paid < uses) {
                    out.outcome = Redemption::Outcome::Paid;
                    out.coins = coins;
                    ++paid;
                    lastPaidAt = p->now;
                } else {
                    out.outcome = Redemption::Outcome::UsedUp;
                }
            }
            if (paid > 0) {
                SqlResult u = c.run(kPayCodeSql, {paid, lastPaidAt, code, paid});
                if (!u.ok) return failure = u.error, false;
                if (u.changed != 1) return failure = "gift code " + code + " changed under its lock", false;
            }
        }
        for (auto& [key, g] : brakes) {
            Attempt counted;
            if (g.found > 0 && !countAttemptsOn(c, g.brake, key.second, g.now, g.found, &counted))
                return failure = tlsLastError, false;
        }
        return true;
    });
    if (!committed && failure.empty()) failure = tlsLastError;
    // Rolled back as a whole: none of the group was counted, and none is paid. Each is answered
    // once; an answer may queue the next redemption of its connection at once.
    if (!committed)
        for (PendingRedemption& p : batch) p.result = Redemption();
    for (PendingRedemption& p : batch) {
        if (!committed) tlsLastError = failure;
        p.done(committed, p.result);
        p.done = nullptr;
    }
}


// ---- brakes ----

bool Store::takeAttempt(const Brake& brake, const std::string& address, int64_t now, Attempt* out) {
    if (!brake.on()) {
        *out = Attempt();
        out->allowed = true;
        return true;
    }
    std::unique_ptr<SqlConnection> c = acquire();
    if (!c) return false;
    bool ok;
    if (dialect_ == Dialect::Sqlite) {
        std::lock_guard<std::mutex> lock(sqliteWriter_);
        ok = takeAttemptOn(*c, brake, address, now, out);
    } else {
        ok = takeAttemptOn(*c, brake, address, now, out);
    }
    release(std::move(c));
    return ok;
}

bool Store::giveBackAttempt(const Brake& brake, const std::string& address, const Attempt& attempt) {
    if (!brake.on() || !attempt.allowed) return true;
    return run(kGiveBackAttemptSql, {brake.scope, address, attempt.windowStart}).ok;
}

int Store::attempts(const Brake& brake, const std::string& address, int64_t now) {
    SqlResult r = run("SELECT attempts FROM brakes WHERE scope = ? AND address = ? AND window_start > ?",
                      {brake.scope, address, now - brake.window});
    return (r.ok && !r.rows.empty()) ? static_cast<int>(cellInt(r.rows[0][0])) : 0;
}

int64_t Store::purgeAttempts(const Brake& brake, int64_t now, int most) {
    // Rows another process holds are left for the next round, so this never waits on a brake
    // taken inside a redemption group (nor makes one wait in a circle).
    const char* sql = dialect_ == Dialect::Postgres
                          ? "DELETE FROM brakes WHERE (scope, address) IN (SELECT scope, address FROM brakes "
                            "WHERE scope = ? AND window_start <= ? LIMIT ? FOR UPDATE SKIP LOCKED)"
                          : "DELETE FROM brakes WHERE rowid IN (SELECT rowid FROM brakes "
                            "WHERE scope = ? AND window_start <= ? LIMIT ?)";
    SqlResult r = run(sql, {brake.scope, now - brake.window, most});
    return r.ok ? r.changed : -1;
}

// ---- progress backups ----

bool Store::saveBackup(const BackupRecord& record, const std::string& replacesDigest, bool* clash) {
    *clash = false;
    // The new backup is stored and the old one removed in one transaction, so a failure leaves the
    // old one in place.
    return transaction([&](SqlConnection& c) {
        SqlResult r = c.run(
            "INSERT INTO backups (digest, snapshot, created_at, expires_at) VALUES (?, ?, ?, ?) "
            "ON CONFLICT (digest) DO NOTHING",
            {record.digest, record.snapshot, record.createdAt, record.expiresAt});
        if (!r.ok) return tlsLastError = r.error, false;
        // Returning false only undoes an insert that wrote nothing. The caller sees clash set and
        // tries again with another code.
        if (r.changed == 0) {
            *clash = true;
            tlsLastError = "backup code exists already";
            return false;
        }
        if (!replacesDigest.empty() && replacesDigest != record.digest) {
            // A used backup stays until it expires: it is what tells a second restore that
            // the code was used.
            SqlResult d = c.run("DELETE FROM backups WHERE digest = ? AND used_at IS NULL", {replacesDigest});
            if (!d.ok) return tlsLastError = d.error, false;
        }
        return true;
    });
}

static const char* kBackupColumns = "digest, snapshot, created_at, expires_at, used_at, claim_id, claim_until";

static BackupRecord backupFromRow(const SqlRow& r) {
    BackupRecord b;
    b.digest = cellText(r[0]);
    b.snapshot = cellText(r[1]);
    b.createdAt = cellInt(r[2]);
    b.expiresAt = cellInt(r[3]);
    b.usedAt = optionalCell(r[4]);
    b.claimId = cellText(r[5]);
    b.claimUntil = optionalCell(r[6]);
    return b;
}

std::optional<BackupRecord> Store::backup(const std::string& digest) {
    SqlResult r = run(std::string("SELECT ") + kBackupColumns + " FROM backups WHERE digest = ?", {digest});
    if (!r.ok || r.rows.empty()) return std::nullopt;
    return backupFromRow(r.rows[0]);
}

bool Store::claimBackup(const std::string& digest, const std::string& claimId, int64_t now, int64_t repeatFor,
                        const std::function<bool(const std::string& snapshot)>& sound, BackupClaim* outcome,
                        BackupRecord* out) {
    *outcome = BackupClaim::Unknown;
    bool damaged = false;
    bool ok = transaction([&](SqlConnection& c) {
        // The condition and the mark are one statement: of two restores racing for one code,
        // the second finds the row marked and gets nothing (or, with the same claim id, the
        // same snapshot).
        std::optional<int64_t> until;
        if (!claimId.empty()) until = now + repeatFor;
        SqlResult claimed = c.run(
            std::string("UPDATE backups SET used_at = ?, claim_id = ?, claim_until = ? "
                        "WHERE digest = ? AND used_at IS NULL AND expires_at > ? RETURNING ") +
                kBackupColumns,
            {now, claimId, until ? SqlValue(*until) : SqlValue(), digest, now});
        if (!claimed.ok) return tlsLastError = claimed.error, false;
        if (!claimed.rows.empty()) {
            *out = backupFromRow(claimed.rows[0]);
            // Rolled back: a failed claim leaves the backup unused and whole.
            if (!sound(out->snapshot)) return damaged = true, false;
            *outcome = BackupClaim::Claimed;
            if (!claimId.empty()) return true;
            // No repeat can come: the progress has moved to the device; the server keeps
            // nothing of it.
            SqlResult emptied = c.run("UPDATE backups SET snapshot = '' WHERE digest = ?", {digest});
            if (!emptied.ok) return tlsLastError = emptied.error, false;
            return true;
        }
        SqlResult known = c.run(std::string("SELECT ") + kBackupColumns + " FROM backups WHERE digest = ?", {digest});
        if (!known.ok) return tlsLastError = known.error, false;
        if (known.rows.empty()) return true;
        BackupRecord row = backupFromRow(known.rows[0]);
        if (!row.usedAt) return true;  // unused and expired: unknown
        bool repeatable = row.claimUntil && *row.claimUntil > now && !row.snapshot.empty();
        if (!claimId.empty() && row.claimId == claimId && repeatable) {
            *out = row;
            if (!sound(out->snapshot)) return damaged = true, false;
            *outcome = BackupClaim::Repeated;
            return true;
        }
        if (row.expiresAt > now || repeatable) {
            *outcome = BackupClaim::Used;
            *out = row;
        }
        return true;
    });
    if (damaged) {
        *outcome = BackupClaim::Damaged;
        return true;
    }
    return ok;
}

int64_t Store::purgeBackups(int64_t now) {
    SqlResult r = run("DELETE FROM backups WHERE expires_at <= ? AND (claim_until IS NULL OR claim_until <= ?)",
                      {now, now});
    if (!r.ok) return -1;
    // A claim that can no longer be repeated needs its snapshot no more.
    SqlResult e = run(
        "UPDATE backups SET snapshot = '' WHERE used_at IS NOT NULL AND snapshot <> '' "
        "AND (claim_until IS NULL OR claim_until <= ?)",
        {now});
    if (!e.ok) return -1;
    return r.changed;
}

// ---- players and push ids ----

namespace {

// A row written by a request: `update` changes the known row; when there is none, `insert` adds
// it, once `growth` allowed `address` one more new row (else nothing is written and `braked` is
// set). An update adds nothing and is never braked.
bool updateOrAdd(SqlConnection& c, const char* update, const std::vector<SqlValue>& updateParams, const char* insert,
                 const std::vector<SqlValue>& insertParams, const Brake& growth, const std::string& address,
                 int64_t now, bool* braked) {
    SqlResult u = c.run(update, updateParams);
    if (!u.ok) return tlsLastError = u.error, false;
    if (u.changed > 0) return true;
    Attempt attempt;
    if (!takeAttemptOn(c, growth, address, now, &attempt)) return false;
    if (!attempt.allowed) {
        if (braked) *braked = true;
        return true;
    }
    SqlResult r = c.run(insert, insertParams);
    if (!r.ok) return tlsLastError = r.error, false;
    return true;
}

}  // namespace

bool Store::upsertPlayer(const Player& p, const Brake& growth, const std::string& address, bool* braked) {
    int64_t now = nowSeconds();
    if (braked) *braked = false;
    return transaction([&](SqlConnection& c) {
        return updateOrAdd(
            c, "UPDATE players SET name = ?, country = ?, gender = ?, updated_at = ? WHERE email = ?",
            {p.name, p.country, p.gender, now, p.email},
            "INSERT INTO players (email, name, country, gender, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?) "
            "ON CONFLICT (email) DO UPDATE SET name = excluded.name, country = excluded.country, "
            "gender = excluded.gender, updated_at = excluded.updated_at",
            {p.email, p.name, p.country, p.gender, now, now}, growth, address, now, braked);
    });
}

std::vector<Player> Store::players() {
    return mapRows<Player>(
        run("SELECT email, name, country, gender, created_at, updated_at FROM players ORDER BY email"),
        [](const SqlRow& r) {
            Player p;
            p.email = cellText(r[0]);
            p.name = cellText(r[1]);
            p.country = cellText(r[2]);
            p.gender = cellText(r[3]);
            p.createdAt = cellInt(r[4]);
            p.updatedAt = cellInt(r[5]);
            return p;
        });
}

bool Store::upsertPushId(const std::string& pushId, const std::string& email, int64_t now, const Brake& growth,
                         const std::string& address, bool* braked) {
    if (braked) *braked = false;
    return transaction([&](SqlConnection& c) {
        return updateOrAdd(c, "UPDATE push_ids SET email = ?, updated_at = ? WHERE push_id = ?", {email, now, pushId},
                           "INSERT INTO push_ids (push_id, email, updated_at) VALUES (?, ?, ?) ON CONFLICT (push_id) "
                           "DO UPDATE SET email = excluded.email, updated_at = excluded.updated_at",
                           {pushId, email, now}, growth, address, now, braked);
    });
}

std::vector<PushDevice> Store::pushDevices() {
    return mapRows<PushDevice>(run("SELECT push_id, email, updated_at FROM push_ids ORDER BY push_id"),
                               [](const SqlRow& r) {
                                   PushDevice d;
                                   d.pushId = cellText(r[0]);
                                   d.email = cellText(r[1]);
                                   d.updatedAt = cellInt(r[2]);
                                   return d;
                               });
}

// ---- push queue ----

int64_t Store::queuePush(const QueuedPush& push) {
    int64_t id = 0;
    const char* insert =
        "INSERT INTO push_queue (push_id, title, message, payload, created_at) VALUES (?, ?, ?, ?, ?) RETURNING id";
    std::vector<SqlValue> values = {push.pushId, push.title, push.message, push.payload, nowSeconds()};
    if (dialect_ == Dialect::Postgres) {
        // Every server process on this database listens on the channel and wakes the polls the
        // push concerns; the notice goes out with the commit, so a woken poll finds the row.
        bool ok = transaction([&](SqlConnection& c) {
            SqlResult r = c.run(insert, values);
            if (!r.ok || r.rows.empty()) return tlsLastError = r.error, false;
            id = cellInt(r.rows[0][0]);
            SqlResult n = c.run("SELECT pg_notify(?, ?)", {std::string(kPushChannel), std::to_string(id) + " " + push.pushId});
            if (!n.ok) return tlsLastError = n.error, false;
            return true;
        });
        if (!ok) id = 0;
    } else {
        SqlResult r = run(insert, values);
        id = (r.ok && !r.rows.empty()) ? cellInt(r.rows[0][0]) : 0;
    }
    if (id > 0) {
        std::function<void(int64_t, const std::string&)> observer;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            observer = pushObserver_;
        }
        if (observer) observer(id, push.pushId);
    }
    return id;
}

void Store::setPushObserver(std::function<void(int64_t id, const std::string& device)> observer) {
    std::lock_guard<std::mutex> lock(mutex_);
    pushObserver_ = std::move(observer);
}

bool Store::waitingPushesSince(int64_t createdSince, std::vector<std::pair<int64_t, std::string>>* out) {
    out->clear();
    SqlResult r = run(
        "SELECT id, push_id FROM push_queue WHERE delivered_at IS NULL AND withdrawn_at IS NULL AND created_at >= ? "
        "ORDER BY id",
        {createdSince});
    if (!r.ok) return false;
    for (const SqlRow& row : r.rows) out->emplace_back(cellInt(row[0]), cellText(row[1]));
    return true;
}

std::vector<QueuedPush> Store::pushQueue(bool includeDelivered) {
    // Without the delivered ones: pushes to one device that has it, and withdrawn pushes. A push
    // to every device stays queued until it is withdrawn.
    std::string sql = std::string("SELECT ") + kPushColumns + " FROM push_queue" +
                      (includeDelivered ? "" : " WHERE delivered_at IS NULL AND withdrawn_at IS NULL") + " ORDER BY id";
    return mapRows<QueuedPush>(run(sql), pushFromRow);
}

namespace {
// Pushes meant for device ?1 (queued to it or to every device) that it has not received.
const char* kPendingFor =
    " FROM push_queue WHERE delivered_at IS NULL AND withdrawn_at IS NULL AND (push_id = ? OR push_id = '') "
    "AND NOT EXISTS "
    "(SELECT 1 FROM push_deliveries d WHERE d.queue_id = push_queue.id AND d.device_id = ?) ORDER BY id";
}  // namespace

// The device id is bound twice, once for whom the push is addressed to and once for the delivery
// record that must not exist. The oldest push comes first.
std::vector<QueuedPush> Store::pendingPushes(const std::string& deviceId) {
    return mapRows<QueuedPush>(run(std::string("SELECT ") + kPushColumns + kPendingFor, {deviceId, deviceId}),
                               pushFromRow);
}

// True with out empty means that nothing is waiting; false means that the query failed. Reading
// marks nothing, so the same push is returned until it is recorded as delivered or withdrawn.
bool Store::nextPush(const std::string& deviceId, std::optional<QueuedPush>* out) {
    out->reset();
    SqlResult r = run(std::string("SELECT ") + kPushColumns + kPendingFor + " LIMIT 1", {deviceId, deviceId});
    if (!r.ok) return false;
    if (!r.rows.empty()) *out = pushFromRow(r.rows[0]);
    return true;
}

bool Store::markPushDelivered(int64_t id, const std::string& deviceId, int64_t now, bool* recorded,
                              const Brake& growth, const std::string& address, bool* braked) {
    bool added = false;
    if (braked) *braked = false;
    bool ok = transaction([&](SqlConnection& c) {
        if (growth.on()) {
            // A device that has nothing yet is a new one: made-up ids would each add a record.
            SqlResult known = c.run("SELECT 1 FROM push_deliveries WHERE device_id = ? LIMIT 1", {deviceId});
            if (!known.ok) return tlsLastError = known.error, false;
            if (known.rows.empty()) {
                SqlResult meant = c.run(
                    "SELECT 1 FROM push_queue WHERE id = ? AND (push_id = ? OR push_id = '') AND withdrawn_at IS NULL",
                    {id, deviceId});
                if (!meant.ok) return tlsLastError = meant.error, false;
                if (meant.rows.empty()) return true;
                Attempt attempt;
                if (!takeAttemptOn(c, growth, address, now, &attempt)) return false;
                if (!attempt.allowed) {
                    if (braked) *braked = true;
                    return true;
                }
            }
        }
        // Only a push meant for this device counts; an id of another device's push is ignored.
        SqlResult r = c.run(
            "INSERT INTO push_deliveries (queue_id, device_id, delivered_at) "
            "SELECT id, CAST(? AS TEXT), CAST(? AS BIGINT) FROM push_queue "
            "WHERE id = ? AND (push_id = ? OR push_id = '') AND withdrawn_at IS NULL "
            "ON CONFLICT (queue_id, device_id) DO NOTHING",
            {deviceId, now, id, deviceId});
        if (!r.ok) return tlsLastError = r.error, false;
        added = r.changed > 0;
        if (!added) return true;
        // A push to one device is done once that device has it.
        SqlResult u = c.run("UPDATE push_queue SET delivered_at = ? WHERE id = ? AND push_id = ? AND delivered_at IS NULL",
                            {now, id, deviceId});
        if (!u.ok) return tlsLastError = u.error, false;
        return true;
    });
    if (recorded) *recorded = ok && added;
    return ok;
}

int64_t Store::purgeDeliveries(int64_t now, int64_t lifetime, int most) {
    const int64_t cutoff = now - lifetime;
    SqlResult expired = run(
        "UPDATE push_queue SET withdrawn_at = ? "
        "WHERE withdrawn_at IS NULL AND delivered_at IS NULL AND created_at <= ?",
        {now, cutoff});
    if (!expired.ok) return -1;
    SqlResult next = run(
        "SELECT id FROM push_queue WHERE (withdrawn_at IS NOT NULL OR created_at <= ?) AND EXISTS "
        "(SELECT 1 FROM push_deliveries d WHERE d.queue_id = push_queue.id) ORDER BY id LIMIT 1",
        {cutoff});
    if (!next.ok) return -1;
    if (next.rows.empty()) return 0;
    const int64_t id = cellInt(next.rows[0][0]);
    int64_t deleted = 0;
    bool ok = transaction([&](SqlConnection& c) {
        SqlResult d = c.run(
            "DELETE FROM push_deliveries WHERE queue_id = ? AND device_id IN "
            "(SELECT device_id FROM push_deliveries WHERE queue_id = ? LIMIT ?)",
            {id, id, most});
        if (!d.ok) return tlsLastError = d.error, false;
        deleted = d.changed;
        SqlResult u =
            c.run("UPDATE push_queue SET purged_deliveries = purged_deliveries + ? WHERE id = ?", {deleted, id});
        if (!u.ok) return tlsLastError = u.error, false;
        return true;
    });
    return ok ? deleted : -1;
}

// A push that was withdrawn before is reported as not found, and its first withdrawal time stays.
bool Store::withdrawPush(int64_t id, int64_t now, bool* found) {
    return retireRow(run("UPDATE push_queue SET withdrawn_at = ? WHERE id = ? AND withdrawn_at IS NULL", {now, id}),
                     found);
}

// ---- quiz packs ----

int64_t Store::addPack(const PackRecord& pack, const std::function<bool(int64_t id, PackRecord* published)>& publish) {
    // publish() needs the id that the insert creates, so the row first goes in without its
    // document and is completed by the UPDATE. If any step fails, the rollback removes the row
    // again.
    int64_t id = 0;
    bool ok = transaction([&](SqlConnection& c) {
        SqlResult r = c.run(
            "INSERT INTO packs (name, title, questions, document, created_at) VALUES (?, ?, ?, '', ?) RETURNING id",
            {pack.name, pack.title, pack.questions, nowSeconds()});
        if (!r.ok || r.rows.empty()) return tlsLastError = r.error, false;
        id = cellInt(r.rows[0][0]);
        // publish() works on a copy, from which only document and content are stored; changes to
        // its other fields are lost.
        PackRecord published = pack;
        published.id = id;
        // Runs inside the open transaction, on SQLite with the writer mutex held, so publish()
        // must not write through this store. A false return rolls the insert back.
        if (!publish(id, &published)) return false;
        SqlResult u = c.run("UPDATE packs SET document = ?, content = ? WHERE id = ?",
                            {published.document, published.content, id});
        if (!u.ok) return tlsLastError = u.error, false;
        return true;
    });
    // id is set as soon as the insert has run, so it counts only if the whole transaction was
    // committed.
    return ok ? id : 0;
}

std::optional<PackRecord> Store::pack(int64_t id) {
    SqlResult r = run(std::string("SELECT ") + kPackColumns + " FROM packs WHERE id = ?", {id});
    if (!r.ok || r.rows.empty()) return std::nullopt;
    return packFromRow(r.rows[0]);
}

std::vector<PackRecord> Store::packs() {
    return mapRows<PackRecord>(run(std::string("SELECT ") + kPackColumns + " FROM packs ORDER BY id"), packFromRow);
}

}  // namespace glimzo::server
