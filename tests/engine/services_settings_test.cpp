#include <sqlite3.h>

#include <cmath>
#include <fstream>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "engine/FileUtils.h"
#include "engine/SettingsStore.h"
#include "services_fixture.h"

using engine::SettingsStore;

namespace {

class SettingsStoreTest : public ServicesTest {
protected:
    void SetUp() override {
        ServicesTest::SetUp();
        ASSERT_TRUE(store().open(path("settings.db")));
    }
    void TearDown() override {
        store().close();
        ServicesTest::TearDown();
    }
    SettingsStore& store() { return SettingsStore::getInstance(); }

    // Opens the file with SQLite directly and runs a query returning one text value.
    static std::string queryFile(const std::string& file, const char* sql) {
        sqlite3* db = nullptr;
        std::string out = "(open failed)";
        if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_stmt* st = nullptr;
            if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW) {
                const unsigned char* t = sqlite3_column_text(st, 0);
                out = t ? reinterpret_cast<const char*>(t) : "";
            } else {
                out = std::string("(error) ") + sqlite3_errmsg(db);
            }
            sqlite3_finalize(st);
        }
        sqlite3_close(db);
        return out;
    }

    std::vector<std::string> filesStartingWith(const std::string& prefix) const {
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(dir)) {
            std::string name = e.path().filename().string();
            if (name.rfind(prefix, 0) == 0) out.push_back(name);
        }
        return out;
    }
};

TEST_F(SettingsStoreTest, eachTypeReadsBackWhatWasSetAndSurvivesReopening) {
    store().setInt("coins", -1234567);
    store().setBool("sound", false);
    store().setDouble("lastTime", 1712345678.125);
    store().setString("name", "Zoë \"quoted\" ' ; DROP TABLE settings;");
    store().setString("empty", "");

    store().close();
    ASSERT_TRUE(store().open(path("settings.db")));

    EXPECT_EQ(store().getInt("coins", 5), -1234567);
    EXPECT_FALSE(store().getBool("sound", true));
    EXPECT_DOUBLE_EQ(store().getDouble("lastTime", 0), 1712345678.125);
    EXPECT_EQ(store().getString("name", "x"), "Zoë \"quoted\" ' ; DROP TABLE settings;");
    EXPECT_EQ(store().getString("empty", "x"), "");
    EXPECT_TRUE(store().has("empty"));
}

TEST_F(SettingsStoreTest, readingAMissingKeyGivesTheDefaultAndCreatesNothing) {
    EXPECT_EQ(store().getInt("nope", 42), 42);
    EXPECT_TRUE(store().getBool("nope", true));
    EXPECT_DOUBLE_EQ(store().getDouble("nope", 2.5), 2.5);
    EXPECT_EQ(store().getString("nope", "dflt"), "dflt");
    EXPECT_FALSE(store().has("nope"));
    EXPECT_TRUE(store().entries().empty());
    EXPECT_EQ(queryFile(path("settings.db"), "SELECT count(*) FROM settings"), "0");
}

TEST_F(SettingsStoreTest, aSetReplacesTheValueAndTypeAndRemoveBringsBackTheDefault) {
    store().setInt("k", 3);
    store().setString("k", "three");
    EXPECT_EQ(store().getString("k"), "three");
    EXPECT_EQ(store().getInt("k", -1), -1);
    ASSERT_EQ(store().entries().size(), 1u);
    EXPECT_EQ(store().entries()[0].type, SettingsStore::Type::String);

    store().remove("k");
    EXPECT_FALSE(store().has("k"));
    EXPECT_EQ(store().getString("k", "gone"), "gone");
}

TEST_F(SettingsStoreTest, readingAnotherTypeConvertsOrGivesTheDefault) {
    struct Case {
        const char* what;
        std::function<void(SettingsStore&)> set;
        int asInt;
        bool asBool;
        double asDouble;
        const char* asString;
    };
    // Defaults used for the reads: int -7, bool true, double -0.5.
    const Case cases[] = {
        {"int 5", [](SettingsStore& s) { s.setInt("v", 5); }, 5, true, 5.0, "5"},
        {"int 0", [](SettingsStore& s) { s.setInt("v", 0); }, 0, false, 0.0, "0"},
        {"bool true", [](SettingsStore& s) { s.setBool("v", true); }, 1, true, 1.0, "true"},
        {"bool false", [](SettingsStore& s) { s.setBool("v", false); }, 0, false, 0.0, "false"},
        {"double 2.75", [](SettingsStore& s) { s.setDouble("v", 2.75); }, 2, true, 2.75, "2.75"},
        {"double -2.75", [](SettingsStore& s) { s.setDouble("v", -2.75); }, -2, true, -2.75, "-2.75"},
        {"double 0.1", [](SettingsStore& s) { s.setDouble("v", 0.1); }, 0, true, 0.1, "0.1"},
        {"double too big for int", [](SettingsStore& s) { s.setDouble("v", 1e12); }, -7, true, 1e12, "1000000000000"},
        {"text \"12\"", [](SettingsStore& s) { s.setString("v", "12"); }, 12, true, 12.0, "12"},
        {"text \" 3.5 \"", [](SettingsStore& s) { s.setString("v", " 3.5 "); }, 3, true, 3.5, " 3.5 "},
        {"text \"true\"", [](SettingsStore& s) { s.setString("v", "true"); }, -7, true, -0.5, "true"},
        {"text \"FALSE\"", [](SettingsStore& s) { s.setString("v", "FALSE"); }, -7, false, -0.5, "FALSE"},
        {"text \"12abc\"", [](SettingsStore& s) { s.setString("v", "12abc"); }, -7, true, -0.5, "12abc"},
        {"text \"\"", [](SettingsStore& s) { s.setString("v", ""); }, -7, true, -0.5, ""},
        {"text beyond int", [](SettingsStore& s) { s.setString("v", "99999999999"); }, -7, true, 99999999999.0,
         "99999999999"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        store().remove("v");
        c.set(store());
        EXPECT_EQ(store().getInt("v", -7), c.asInt);
        EXPECT_EQ(store().getBool("v", true), c.asBool);
        EXPECT_DOUBLE_EQ(store().getDouble("v", -0.5), c.asDouble);
        EXPECT_EQ(store().getString("v", "dflt"), c.asString);
    }
}

TEST_F(SettingsStoreTest, entriesListEveryKeyInOrderWithItsTypeAndValue) {
    store().setString("b_name", "Ann");
    store().setInt("a_coins", 220);
    store().setBool("c_sound", true);
    store().setDouble("d_time", 0.5);
    auto all = store().entries();
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[0].key, "a_coins");
    EXPECT_EQ(all[0].type, SettingsStore::Type::Int);
    EXPECT_EQ(all[0].intValue, 220);
    EXPECT_EQ(all[1].key, "b_name");
    EXPECT_EQ(all[1].type, SettingsStore::Type::String);
    EXPECT_EQ(all[1].stringValue, "Ann");
    EXPECT_EQ(all[2].type, SettingsStore::Type::Bool);
    EXPECT_EQ(all[2].intValue, 1);
    EXPECT_EQ(all[3].type, SettingsStore::Type::Double);
    EXPECT_DOUBLE_EQ(all[3].doubleValue, 0.5);
}

TEST_F(SettingsStoreTest, aNaNDoubleReadsBackAsNaN) {
    store().setDouble("x", std::nan(""));
    EXPECT_TRUE(std::isnan(store().getDouble("x", 1)));
    EXPECT_TRUE(store().getBool("x", true));  // NaN is no truth value: the default
    EXPECT_EQ(store().getInt("x", 9), 9);
}

TEST_F(SettingsStoreTest, theFileUsesWriteAheadLogging) {
    EXPECT_EQ(queryFile(path("settings.db"), "PRAGMA journal_mode"), "wal");
}

TEST_F(SettingsStoreTest, afterCloseReadsGiveDefaultsAndSetsAreDropped) {
    store().setInt("k", 1);
    store().close();
    EXPECT_EQ(store().getInt("k", 7), 7);
    store().setInt("k", 2);  // logged, not crashed
    ASSERT_TRUE(store().open(path("settings.db")));
    EXPECT_EQ(store().getInt("k", 7), 1);
}

TEST_F(SettingsStoreTest, aFileThatIsNotADatabaseIsMovedAsideAndAFreshStoreMade) {
    store().close();
    const std::string junk = "this is not a database, just some text that happens to be long enough";
    std::ofstream(path("settings.db"), std::ios::binary) << junk;

    LogCapture logs;
    EXPECT_TRUE(store().open(path("settings.db")));
    EXPECT_EQ(logs.count("moved aside"), 1);

    auto moved = filesStartingWith("settings.db.corrupt-");
    ASSERT_EQ(moved.size(), 1u);
    std::ifstream in(dir / moved[0], std::ios::binary);
    std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(kept, junk);

    store().setInt("coins", 5);
    EXPECT_EQ(store().getInt("coins"), 5);
    EXPECT_EQ(queryFile(path("settings.db"), "PRAGMA integrity_check"), "ok");
}

TEST_F(SettingsStoreTest, aDatabaseFailingItsIntegrityCheckIsMovedAside) {
    for (int i = 0; i < 2000; ++i) store().setString("key" + std::to_string(i), std::string(100, 'a' + i % 26));
    store().close();
    // Chop the file in the middle of its pages: the header still says it is a database.
    std::filesystem::resize_file(path("settings.db"), std::filesystem::file_size(path("settings.db")) / 2);

    LogCapture logs;
    EXPECT_TRUE(store().open(path("settings.db")));
    EXPECT_EQ(logs.count("moved aside"), 1);
    EXPECT_EQ(filesStartingWith("settings.db.corrupt-").size(), 1u);
    EXPECT_TRUE(store().entries().empty());
    store().setBool("sound", true);
    EXPECT_TRUE(store().getBool("sound"));
}

TEST_F(SettingsStoreTest, aFolderThatCannotHoldTheFileStillLetsThePlayerPlay) {
    store().close();
    LogCapture logs;
    EXPECT_FALSE(store().open(path("no/such/folder/settings.db")));
    EXPECT_EQ(logs.count("kept in memory"), 1);
    store().setInt("coins", 3);
    EXPECT_EQ(store().getInt("coins"), 3);
}

TEST_F(SettingsStoreTest, everyConfirmedSetSurvivesAKillOfTheWritingProcess) {
    store().close();
    const std::string file = path("durable.db");
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(fds[0]);
        engine::setLogToStderr(false);
        SettingsStore& s = SettingsStore::getInstance();
        if (!s.open(file)) _exit(2);
        for (int i = 0;; ++i) {
            s.setInt("k" + std::to_string(i), i * 7);
            s.setInt("last", i);
            // Only now is the value confirmed to the parent.
            if (write(fds[1], &i, sizeof i) != sizeof i) _exit(3);
        }
    }
    close(fds[1]);
    int confirmed = -1, value = 0;
    while (confirmed < 150 && read(fds[0], &value, sizeof value) == sizeof value) confirmed = value;
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    // Values confirmed just before the kill are still in the pipe.
    while (read(fds[0], &value, sizeof value) == sizeof value) confirmed = value;
    close(fds[0]);
    ASSERT_GE(confirmed, 150);

    EXPECT_EQ(queryFile(file, "PRAGMA integrity_check"), "ok");
    ASSERT_TRUE(store().open(file));
    EXPECT_GE(store().getInt("last", -1), confirmed);
    int missing = 0;
    for (int i = 0; i <= confirmed; ++i)
        if (store().getInt("k" + std::to_string(i), -1) != i * 7) ++missing;
    EXPECT_EQ(missing, 0);
    store().close();
}

}  // namespace
