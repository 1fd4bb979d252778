// Progress backups on the server: a code works once, snapshots that fail their checks are
// refused and store nothing, restore guesses and backups are braked per address, expired
// backups go, and the codes are what players can type.
#include <cctype>
#include <set>

#include "server/Admin.h"
#include "server/Backups.h"
#include "server/SqlConnection.h"
#include "protocol/Snapshot.h"
#include "server/server_fixture.h"

using namespace servertest;
using namespace glimzo::server;

namespace {

// This is the valid snapshot the tests start from. Some of them search it for exact pieces such as
// "level":57 and swap them, so its spelling and spacing matter as much as its values.
const char* const kSnapshot =
    R"({"version":1,"level":57,"chapter":3,"maxLevel":60,"maxChapter":3,"coins":1234,"dailyDay":4,)"
    R"("dailyLast":1766000000.5,"dailyStep":1765929600,"shared":true,"giftCodes":["WELCOME50","LUCKY3"]})";

// The snapshot is pasted in as it stands, without quoting or checking, so that a test can also
// send broken text. An empty replaces leaves the member out altogether.
std::string backupBody(const std::string& snapshot, const std::string& replaces = "") {
    return "{\"snapshot\":" + snapshot + (replaces.empty() ? "" : ",\"replaces\":\"" + replaces + "\"") + "}";
}

std::string restoreBody(const std::string& code, bool claim, const std::string& claimId = "") {
    return "{\"code\":\"" + code + "\",\"claim\":" + (claim ? "true" : "false") +
           (claimId.empty() ? "" : ",\"claimId\":\"" + claimId + "\"") + "}";
}

// The state GET /glimzo/backup/status gives for `code` ("" when it answered no state).
std::string stateOf(const InProcessServer& s, const std::string& code, int* status = nullptr) {
    std::string body;
    int st = s.get(std::string(protocol::kBackupStatusPath) + "?code=" + code, &body);
    if (status) *status = st;
    if (st != 200) return "";
    rapidjson::Document d = parseJson(body);
    return d.HasMember("state") && d["state"].IsString() ? d["state"].GetString() : "";
}

// Runs one statement on the test's database (to move a stored time or spoil a row).
void execute(const std::string& db, const std::string& sql, const std::vector<SqlValue>& params = {}) {
    std::string error;
    auto conn = openConnection(db, &error);
    ASSERT_TRUE(conn) << error;
    SqlResult r = conn->run(sql, params);
    ASSERT_TRUE(r.ok) << r.error;
}

// Returns the HTTP status, or -1 when no answer came, which matches no status a test expects. The
// answer's body is stored only if the caller passes a place for it.
int post(const InProcessServer& s, const std::string& path, const std::string& body, std::string* answer = nullptr) {
    httplib::Client c = s.client();
    auto res = c.Post(path.c_str(), body, "application/json");
    if (!res) return -1;
    if (answer) *answer = res->body;
    return res->status;
}

// Counts the rows over a connection of its own, past the store and its rules. A failed connection
// or query gives -1, so it cannot be mistaken for an empty table.
int64_t backupRows(const std::string& db) {
    std::string error;
    auto conn = openConnection(db, &error);
    if (!conn) return -1;
    SqlResult r = conn->run("SELECT COUNT(*) FROM backups");
    return (r.ok && !r.rows.empty()) ? cellInt(r.rows[0][0]) : -1;
}

// A store of its own for the rules, without HTTP.
struct RulesOnStore {
    explicit RulesOnStore(RuleSettings settings, std::string address = "") : server(settings, address) {
        std::string error;
        store = Store::open(server.db, &error);
        EXPECT_TRUE(store) << error;
        rules = std::make_unique<Rules>(*store, settings);
    }
    std::string backup(const std::string& address = "10.0.0.1") {
        Answer a = rules->backup(backupBody(kSnapshot), address);
        EXPECT_EQ(200, a.status) << a.body;
        return parseJson(a.body)["code"].GetString();
    }
    // Members are destroyed in reverse order, so the rules go before the store they were built on,
    // and the server's folder and database outlive both.
    InProcessServer server;  // only its folder and database address
    std::unique_ptr<Store> store;
    std::unique_ptr<Rules> rules;
};

class Backup : public ::testing::TestWithParam<Backend> {};

}  // namespace

TEST_P(Backup, aCodeRestoresItsSnapshotOnceAndANewBackupReplacesTheOldCode) {
    GLIMZO_DATABASE_OR_SKIP(GetParam(), db);
    InProcessServer s({}, db);
    ASSERT_TRUE(s.start());
    std::string answer;
    ASSERT_EQ(200, post(s, "/glimzo/backup", backupBody(kSnapshot), &answer)) << answer;
    rapidjson::Document made = parseJson(answer);
    std::string code = made["code"].GetString();
    // A new code must already be in the canonical form, so that making it canonical changes
    // nothing.
    EXPECT_EQ(code, canonicalBackupCode(code));
    int64_t expires = made["expires"].GetInt64();
    // The default lifetime is 30 days, or 2,592,000 seconds. The 120 seconds of tolerance cover
    // the time between making the backup and this check.
    EXPECT_NEAR(nowSeconds() + 30 * 24 * 3600, expires, 120);

    // Looking does not use the code up, and support sees what it holds.
    std::string lowerDashed = code.substr(0, 5) + "-" + code.substr(5);
    for (char& c : lowerDashed) c = static_cast<char>(std::tolower(c));
    // Looking twice matters: if the first look used the code up, the second would get 410.
    for (int look = 0; look < 2; ++look) {
        ASSERT_EQ(200, post(s, "/glimzo/restore", restoreBody(lowerDashed, false), &answer)) << answer;
        rapidjson::Document peek = parseJson(answer);
        EXPECT_FALSE(peek["claimed"].GetBool());
        EXPECT_EQ(57, peek["snapshot"]["level"].GetInt());
        EXPECT_EQ(1234, peek["snapshot"]["coins"].GetInt());
    }
    std::string shown;
    ASSERT_EQ(0, s.admin({"backup", "show", code}, &shown));
    EXPECT_NE(std::string::npos, shown.find("level: 57\n")) << shown;
    EXPECT_NE(std::string::npos, shown.find("coins: 1234\n")) << shown;
    EXPECT_NE(std::string::npos, shown.find("used: never\n")) << shown;

    ASSERT_EQ(200, post(s, "/glimzo/restore", restoreBody(code, true), &answer)) << answer;
    rapidjson::Document claimed = parseJson(answer);
    EXPECT_TRUE(claimed["claimed"].GetBool());
    // Claiming must not move the expiry time that was given when the backup was made.
    EXPECT_EQ(expires, claimed["expires"].GetInt64());
    const rapidjson::Value& snap = claimed["snapshot"];
    Snapshot back;
    std::string why;
    // The snapshot goes through the server's own reader, which checks it and fills the struct, so
    // the fields below are compared after a full round trip.
    ASSERT_TRUE(readSnapshot(snap, &back, &why)) << why;
    EXPECT_EQ(60, back.maxLevel);
    EXPECT_EQ(4, back.dailyDay);
    EXPECT_DOUBLE_EQ(1766000000.5, back.dailyLast);
    EXPECT_TRUE(back.shared);
    EXPECT_EQ((std::vector<std::string>{"WELCOME50", "LUCKY3"}), back.giftCodes);

    // Used: both ways of asking say so, and the server kept nothing of the progress.
    EXPECT_EQ(410, post(s, "/glimzo/restore", restoreBody(code, true), &answer));
    EXPECT_NE(std::string::npos, answer.find("was used")) << answer;
    EXPECT_EQ(410, post(s, "/glimzo/restore", restoreBody(code, false)));
    ASSERT_EQ(0, s.admin({"backup", "show", code}, &shown));
    // The record itself is still found after the claim, so the code can be reported as used, but
    // its progress is gone.
    EXPECT_EQ(std::string::npos, shown.find("coins:")) << shown;
    EXPECT_EQ(std::string::npos, shown.find("used: never")) << shown;

    // A second backup names the first: the old code stops working, the new one works.
    ASSERT_EQ(200, post(s, "/glimzo/backup", backupBody(kSnapshot), &answer));
    std::string first = parseJson(answer)["code"].GetString();
    ASSERT_EQ(200, post(s, "/glimzo/backup", backupBody(kSnapshot, first), &answer));
    std::string second = parseJson(answer)["code"].GetString();
    EXPECT_NE(first, second);
    // A replaced code answers 404, like one that never existed, while a claimed code answers 410.
    EXPECT_EQ(404, post(s, "/glimzo/restore", restoreBody(first, false)));
    EXPECT_EQ(200, post(s, "/glimzo/restore", restoreBody(second, false)));
    // A used code named as the one replaced stays, to answer that it was used.
    ASSERT_EQ(200, post(s, "/glimzo/backup", backupBody(kSnapshot, code)));
    EXPECT_EQ(410, post(s, "/glimzo/restore", restoreBody(code, false)));
}

TEST_P(Backup, snapshotsThatFailTheirChecksAreRefusedAndStoreNothing) {
    GLIMZO_DATABASE_OR_SKIP(GetParam(), db);
    InProcessServer s({}, db);
    ASSERT_TRUE(s.start());
    std::string good = kSnapshot;
    auto with = [&](const std::string& from, const std::string& to) {
        std::string t = good;
        size_t at = t.find(from);
        EXPECT_NE(std::string::npos, at) << from;
        return at == std::string::npos ? t : t.replace(at, from.size(), to);
    };
    std::string manyCodes = "[";
    for (int i = 0; i < 201; ++i) manyCodes += std::string(i ? "," : "") + "\"C" + std::to_string(i) + "\"";
    manyCodes += "]";
    const std::string cases[] = {
        backupBody(with("\"level\":57", "\"level\":0")),
        backupBody(with("\"level\":57", "\"level\":369")),
        backupBody(with("\"level\":57", "\"level\":61")),  // past the highest level open
        backupBody(with("\"level\":57", "\"level\":57.5")),
        backupBody(with("\"level\":57", "\"level\":\"57\"")),
        backupBody(with("\"chapter\":3", "\"chapter\":16")),
        // Each member in range, together wrong: the level's chapter, the highest level's chapter.
        backupBody(with("\"level\":57,\"chapter\":3,\"maxLevel\":60,\"maxChapter\":3",
                        "\"level\":1,\"chapter\":15,\"maxLevel\":1,\"maxChapter\":1")),
        backupBody(with("\"maxChapter\":3", "\"maxChapter\":4")),
        backupBody(with("\"maxChapter\":3", "\"maxChapter\":0")),
        backupBody(with("\"coins\":1234", "\"coins\":-1")),
        backupBody(with("\"coins\":1234", "\"coins\":2147483648")),
        backupBody(with("\"coins\":1234", "\"coins\":99999999999999999999999")),
        backupBody(with("\"dailyDay\":4", "\"dailyDay\":7")),
        backupBody(with("\"dailyLast\":1766000000.5", "\"dailyLast\":-1")),
        backupBody(with("\"dailyStep\":1765929600", "\"dailyStep\":1e300")),
        backupBody(with("\"shared\":true", "\"shared\":1")),
        backupBody(with("\"version\":1", "\"version\":2")),
        backupBody(with("\"version\":1,", "")),                              // a member missing
        backupBody(with("\"shared\":true", "\"shared\":true,\"extra\":1")),  // a member unknown
        backupBody(with("[\"WELCOME50\",\"LUCKY3\"]", manyCodes)),
        backupBody(with("\"LUCKY3\"", "\"ABCDEFGHIJKLMNOP\"")),  // 16 characters
        backupBody(with("\"LUCKY3\"", "\"LU CKY\"")),
        backupBody(with("\"LUCKY3\"", "3")),
        backupBody("[" + good + "]"),
        "{\"snapshot\":" + good + ",\"replaces\":7}",
        "{\"snapshot\":" + good + ",\"more\":1}",
        "{}",
        "not json",
        std::string(5000, '[') + std::string(5000, ']'),
        backupBody(std::string(20000, ' ') + good),  // over the body limit
    };
    for (const std::string& body : cases) {
        std::string answer;
        int status = post(s, "/glimzo/backup", body, &answer);
        EXPECT_TRUE(status == 400 || status == 413) << status << " for " << body.substr(0, 300);
        EXPECT_TRUE(parseJson(answer).HasMember("error")) << answer;
    }
    EXPECT_EQ(0, backupRows(s.db));
    std::string answer;
    ASSERT_EQ(400, post(s, "/glimzo/backup",
                        backupBody(with("\"level\":57,\"chapter\":3", "\"level\":1,\"chapter\":15")), &answer));
    EXPECT_EQ("snapshot refused: chapter is not the chapter of level", std::string(parseJson(answer)["error"].GetString()));
    for (const char* body : {"{\"code\":\"ABCDEFGHJK\",\"claim\":\"yes\"}",
                             "{\"code\":\"ABCDEFGHJK\",\"claim\":true,\"claimId\":\"short\"}",
                             "{\"code\":\"ABCDEFGHJK\",\"claim\":false,\"claimId\":\"0123456789abcdef0123\"}", "{\"code\":5}", "{\"code\":\"O0OOOOOOOO\"}",
                             "{\"code\":\"ABCDEFGHJ\"}", "[]", "{\"code\":\"ABCDEFGHJK\",\"x\":1}"}) {
        EXPECT_EQ(400, post(s, "/glimzo/restore", body)) << body;
    }
}

TEST_P(Backup, aStoredSnapshotIsCheckedAgainOnItsWayOutAndAFailedClaimLeavesTheBackupAsItWas) {
    GLIMZO_DATABASE_OR_SKIP(GetParam(), db);
    RulesOnStore r({}, db);
    const std::string good = kSnapshot;
    const struct {
        const char* code;
        std::string snapshot;
        const char* why;
    } cases[] = {
        {"ABCDEFGHJK", std::string(good).replace(good.find("1234"), 4, "-50"), "coins is out of range"},
        {"ABCDEFGHJM", std::string(good).replace(good.find("\"chapter\":3"), 11, "\"chapter\":9"),
         "chapter is not the chapter of level"},
        {"ABCDEFGHJN", "{\"version\":1", "not JSON"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        BackupRecord damaged;
        damaged.digest = backupCodeDigest(c.code);
        damaged.snapshot = c.snapshot;
        damaged.createdAt = nowSeconds();
        damaged.expiresAt = nowSeconds() + 3600;
        bool clash = false;
        ASSERT_TRUE(r.store->saveBackup(damaged, "", &clash));
        for (bool claim : {false, true, true}) {
            Answer a = r.rules->restore(restoreBody(c.code, claim, claim ? "0123456789abcdef0123456789abcdef" : ""),
                                        "10.0.0.1");
            EXPECT_EQ(500, a.status) << a.body;
            EXPECT_EQ("the stored backup is damaged: " + std::string(c.why),
                      std::string(parseJson(a.body)["error"].GetString()));
            EXPECT_EQ(std::string::npos, a.body.find("-50"));
        }
        // Neither used nor wiped: support can still look at it, and mend it.
        std::optional<BackupRecord> after = r.store->backup(damaged.digest);
        ASSERT_TRUE(after);
        EXPECT_FALSE(after->usedAt);
        EXPECT_EQ(c.snapshot, after->snapshot);
    }
}

TEST_P(Backup, aClaimRepeatedWithItsIdGetsTheSameSnapshotAndEveryOtherClaimIsRefused) {
    GLIMZO_DATABASE_OR_SKIP(GetParam(), db);
    InProcessServer s({}, db);
    ASSERT_TRUE(s.start());
    std::string answer;
    ASSERT_EQ(200, post(s, "/glimzo/backup", backupBody(kSnapshot), &answer));
    const std::string code = parseJson(answer)["code"].GetString();
    const std::string mine = "0123456789abcdef0123456789abcdef", other = "fedcba9876543210fedcba9876543210";
    EXPECT_EQ("live", stateOf(s, code));

    ASSERT_EQ(200, post(s, "/glimzo/restore", restoreBody(code, true, mine), &answer)) << answer;
    const std::string first = answer;
    EXPECT_EQ(57, parseJson(first)["snapshot"]["level"].GetInt());
    // The answer was lost, or the game was killed before it wrote it: the same claim again.
    for (int repeat = 0; repeat < 2; ++repeat) {
        ASSERT_EQ(200, post(s, "/glimzo/restore", restoreBody(code, true, mine), &answer)) << answer;
        EXPECT_EQ(first, answer);
    }
    // Any other claim, a look and the status say the code was used.
    EXPECT_EQ(410, post(s, "/glimzo/restore", restoreBody(code, true, other)));
    EXPECT_EQ(410, post(s, "/glimzo/restore", restoreBody(code, true)));
    EXPECT_EQ(410, post(s, "/glimzo/restore", restoreBody(code, false)));
    EXPECT_EQ("used", stateOf(s, code));

    // A day on, the repeat window is over: the snapshot goes at the next purge and the claim
    // itself is told the code was used.
    execute(s.db, "UPDATE backups SET claim_until = ?", {nowSeconds() - 1});
    EXPECT_EQ(410, post(s, "/glimzo/restore", restoreBody(code, true, mine)));
    ASSERT_EQ(0, s.admin({"backup", "purge"}));
    std::optional<BackupRecord> row = s.server->store().backup(backupCodeDigest(code));
    ASSERT_TRUE(row);
    EXPECT_EQ("", row->snapshot);

    // A claim kept for repeats outlives its backup's expiry until the window is over.
    ASSERT_EQ(200, post(s, "/glimzo/backup", backupBody(kSnapshot), &answer));
    const std::string late = parseJson(answer)["code"].GetString();
    ASSERT_EQ(200, post(s, "/glimzo/restore", restoreBody(late, true, mine)));
    execute(s.db, "UPDATE backups SET expires_at = ? WHERE claim_until > ?", {nowSeconds() - 1, nowSeconds()});
    ASSERT_EQ(0, s.admin({"backup", "purge"}));
    EXPECT_EQ(200, post(s, "/glimzo/restore", restoreBody(late, true, mine)));
    EXPECT_EQ(410, post(s, "/glimzo/restore", restoreBody(late, true, other)));
}

TEST_P(Backup, theStatusOfACodeUsesNothingAndIsBrakedLikeARestore) {
    GLIMZO_DATABASE_OR_SKIP(GetParam(), db);
    RuleSettings settings;
    settings.restoreFailureLimit = 2;
    InProcessServer s(settings, db);
    ASSERT_TRUE(s.start());
    std::string answer;
    ASSERT_EQ(200, post(s, "/glimzo/backup", backupBody(kSnapshot), &answer));
    const std::string code = parseJson(answer)["code"].GetString();
    for (int look = 0; look < 3; ++look) EXPECT_EQ("live", stateOf(s, code));
    ASSERT_EQ(200, post(s, "/glimzo/restore", restoreBody(code, false)));
    EXPECT_EQ("live", stateOf(s, code)) << "a look uses nothing";
    ASSERT_EQ(200, post(s, "/glimzo/backup", backupBody(kSnapshot), &answer));
    const std::string expired = parseJson(answer)["code"].GetString();
    execute(s.db, "UPDATE backups SET expires_at = ? WHERE digest = ?", {nowSeconds() - 1, backupCodeDigest(expired)});
    EXPECT_EQ("expired", stateOf(s, expired));
    int status = 0;
    stateOf(s, "O0", &status);
    EXPECT_EQ(400, status);
    // Unknown codes are guesses: two, and the address is braked for status and restores alike.
    EXPECT_EQ("unknown", stateOf(s, "ABCDEFGHJK"));
    EXPECT_EQ("unknown", stateOf(s, "ABCDEFGHJM"));
    stateOf(s, code, &status);
    EXPECT_EQ(429, status);
    EXPECT_EQ(429, post(s, "/glimzo/restore", restoreBody(code, true)));
}

TEST_P(Backup, theLargestLegalSnapshotIsTakenAndOneByteOverTheBodyLimitIsNot) {
    GLIMZO_DATABASE_OR_SKIP(GetParam(), db);
    InProcessServer s({}, db);
    ASSERT_TRUE(s.start());
    protocol::Snapshot big;
    big.level = big.maxLevel = protocol::kMaxLevelNumber;
    big.chapter = big.maxChapter = protocol::kLastChapter;
    big.coins = protocol::kMaxCoins;
    big.dailyDay = 6;
    big.dailyLast = protocol::kMaxTime - 0.123456789;
    big.dailyStep = protocol::kMaxTime;
    for (size_t i = 0; i < protocol::kMaxGiftCodes; ++i) {
        std::string code = "GIFT-" + std::to_string(i);
        big.giftCodes.push_back(code + std::string(protocol::kMaxGiftCodeLength - code.size(), '_'));
    }
    const std::string largest = backupBody(protocol::snapshotJson(big), "ABCDE-FGHJK-ABCDE-FGHJK");
    std::string answer;
    EXPECT_EQ(200, post(s, "/glimzo/backup", largest, &answer)) << answer;
    const std::string code = parseJson(answer)["code"].GetString();
    ASSERT_EQ(200, post(s, "/glimzo/restore", restoreBody(code, true), &answer));
    EXPECT_EQ(protocol::snapshotJson(big), protocol::snapshotJson([&] {
                  protocol::Snapshot back;
                  std::string why;
                  EXPECT_TRUE(protocol::readSnapshot(parseJson(answer)["snapshot"], &back, &why)) << why;
                  return back;
              }()));
    // The limit itself: a body padded to it is read, one byte more is not.
    ASSERT_LT(largest.size(), protocol::kMaxBackupBody);
    const std::string full = largest + std::string(protocol::kMaxBackupBody - largest.size(), ' ');
    EXPECT_EQ(200, post(s, "/glimzo/backup", full, &answer)) << answer;
    EXPECT_EQ(413, post(s, "/glimzo/backup", full + " ", &answer)) << answer;
    EXPECT_EQ(413, post(s, "/glimzo/restore", restoreBody(code, true) + std::string(protocol::kMaxBackupBody, ' ')));
}

TEST_P(Backup, restoreGuessesAndBackupsAreBrakedPerAddress) {
    GLIMZO_DATABASE_OR_SKIP(GetParam(), db);
    RuleSettings settings;
    settings.restoreFailureLimit = 3;
    settings.backupLimit = 4;
    RulesOnStore r(settings, db);
    std::string code = r.backup();
    // Three wrong codes from one address; then even the right code is refused there, while
    // another address is still served. Used and malformed codes are no guesses.
    for (int i = 0; i < 3; ++i) {
        std::string wrong = std::string("ABCDEFGHJ") + "KMN"[i];
        EXPECT_EQ(400, r.rules->restore(restoreBody("XYZ", false), "10.0.0.9").status);
        EXPECT_EQ(404, r.rules->restore(restoreBody(wrong, false), "10.0.0.9").status);
    }
    Answer braked = r.rules->restore(restoreBody(code, true), "10.0.0.9");
    EXPECT_EQ(429, braked.status);
    EXPECT_NE(std::string::npos, braked.body.find("too many")) << braked.body;
    EXPECT_EQ(200, r.rules->restore(restoreBody(code, true), "10.0.0.8").status);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(410, r.rules->restore(restoreBody(code, true), "10.0.0.7").status);

    // One backup was made from 10.0.0.1 already: three more, then the fifth is refused.
    for (int i = 0; i < 3; ++i) r.backup();
    EXPECT_EQ(429, r.rules->backup(backupBody(kSnapshot), "10.0.0.1").status);
    EXPECT_EQ(200, r.rules->backup(backupBody(kSnapshot), "10.0.0.2").status);
    // The gift-code brake counts apart: it has seen nothing of these.
    EXPECT_EQ(0, r.store->attempts(Brake{"gift-guess", 10, 60}, "10.0.0.9", nowSeconds()));
}

TEST_P(Backup, expiredBackupsAreRefusedAndPurged) {
    GLIMZO_DATABASE_OR_SKIP(GetParam(), db);
    RuleSettings settings;
    // With a lifetime of 0 the expiry equals the creation time, so a backup counts as expired at
    // that very moment and not only after it.
    settings.backupLifetime = 0;  // expired as soon as made
    RulesOnStore r(settings, db);
    std::string code = r.backup();
    EXPECT_EQ(1, backupRows(r.server.db));
    // An expired code answers 404 like an unknown one, not 410, because nobody has used it.
    EXPECT_EQ(404, r.rules->restore(restoreBody(code, false), "10.0.0.1").status);
    EXPECT_EQ(404, r.rules->restore(restoreBody(code, true), "10.0.0.1").status);
    std::string shown, err;
    // The record stays in the table until something purges it, so the tool can still show it and
    // mark it as expired.
    ASSERT_EQ(0, r.server.admin({"backup", "show", code}, &shown));
    EXPECT_NE(std::string::npos, shown.find("(expired)")) << shown;
    // The next backup stored takes the expired one away; the admin tool's purge takes the rest.
    r.backup();
    // The count is 1 and not 2: storing the new backup removed the old one but kept the new one,
    // though that has expired as well.
    EXPECT_EQ(1, backupRows(r.server.db));
    EXPECT_EQ(kAdminNotFound, r.server.admin({"backup", "show", code}, &shown, &err));
    EXPECT_EQ(0, r.server.admin({"backup", "purge"}, &shown));
    EXPECT_EQ("purged 1 expired backups\n", shown);
    EXPECT_EQ(0, backupRows(r.server.db));
    // Text that cannot be a code is a usage error, which the tool keeps apart from a well-formed
    // code that is not found.
    EXPECT_EQ(kAdminUsage, r.server.admin({"backup", "show", "NOT-A-CODE"}, &shown, &err));
}

INSTANTIATE_TEST_SUITE_P(Backends, Backup, ::testing::Values(Backend::Sqlite, Backend::Postgres), backendName);

TEST(BackupCodes, areTenCharactersWithoutLookAlikesAndTypedCodesAreMadeCanonical) {
    std::set<std::string> codes;
    std::set<char> seen;
    for (int i = 0; i < 2000; ++i) {
        std::string code = newBackupCode();
        ASSERT_EQ(kBackupCodeLength, code.size());
        ASSERT_EQ(code, canonicalBackupCode(code));
        seen.insert(code.begin(), code.end());
        codes.insert(code);
    }
    EXPECT_EQ(2000u, codes.size());
    EXPECT_EQ(31u, seen.size());  // 20,000 draws reach every character
    for (char c : std::string("0O1IL")) EXPECT_EQ(0u, seen.count(c)) << c;

    // The second text is the expected canonical form, and an empty one means the input is refused.
    // Blanks and dashes are dropped and letters put into upper case, but look-alikes are refused
    // rather than guessed at, and so is a line break or a wrong length.
    const std::pair<const char*, const char*> typed[] = {
        {"abcde-fghjk", "ABCDEFGHJK"}, {" ABCDE FGHJK ", "ABCDEFGHJK"}, {"ABCDEFGHJK", "ABCDEFGHJK"},
        {"ABCDEFGHJO", ""},            {"ABCDEFGHJ0", ""},              {"ABCDEFGHJ1", ""},
        {"ABCDEFGHJI", ""},            {"ABCDEFGHJL", ""},              {"ABCDEFGHJ", ""},
        {"ABCDEFGHJKM", ""},           {"ABCDE\nFGHJK", ""},            {"", ""},
    };
    for (const auto& t : typed) EXPECT_EQ(t.second, canonicalBackupCode(t.first)) << t.first;
    // The explicit length of 11 keeps the zero byte and the letters after it. Without it the text
    // would end at ABCDE and only the length check would be tested.
    EXPECT_EQ("", canonicalBackupCode(std::string("ABCDE\0FGHJK", 11)));
    EXPECT_TRUE(sameDigest(backupCodeDigest("ABCDEFGHJK"), backupCodeDigest("ABCDEFGHJK")));
    // The two codes differ only in their last character, so the digest has to depend on the whole
    // code.
    EXPECT_FALSE(sameDigest(backupCodeDigest("ABCDEFGHJK"), backupCodeDigest("ABCDEFGHJM")));
}
