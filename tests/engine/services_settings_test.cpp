// The settings store on a real SQLite file: typed values, defaults without writes, conversions, listing,
// corrupt files.
#include <sqlite3.h>

#include <climits>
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

// Each test works on the one process-wide store, opened on settings.db before the test body and
// closed after it. The static helpers go round the store: they open the file through their own
// SQLite connections, so a test can tell what was really committed from what the store itself
// answers.
class SettingsStoreTest : public ServicesTest {
protected:
    // A failed ASSERT here makes googletest skip the test body, so the tests can rely on an open
    // store.
    void SetUp() override {
        ServicesTest::SetUp();
        ASSERT_TRUE(store().open(path("settings.db")));
    }
    // Closes in the reverse order of SetUp, so the store lets go of its file before the base class
    // finishes. Some tests have closed the store already, so close() must also work on a closed
    // store.
    void TearDown() override {
        store().close();
        ServicesTest::TearDown();
    }
    SettingsStore& store() { return SettingsStore::getInstance(); }

    // Opens the file with SQLite directly and runs a query returning one text value.
    static std::string queryFile(const std::string& file, const char* sql) {
        sqlite3* db = nullptr;
        // Failures come back as text instead of stopping the test, so a failing comparison prints
        // the reason next to the value it expected.
        std::string out = "(open failed)";
        // Read-only, so that a check can neither create a missing file nor change what it looks
        // at.
        if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_stmt* st = nullptr;
            // A query that yields no row takes the error branch as well, so use queries that give
            // one, such as count(*).
            if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW) {
                const unsigned char* t = sqlite3_column_text(st, 0);
                // The text belongs to the statement and must be copied before sqlite3_finalize.
                // SQL NULL arrives as a null pointer and becomes "".
                out = t ? reinterpret_cast<const char*>(t) : "";
            } else {
                out = std::string("(error) ") + sqlite3_errmsg(db);
            }
            // The statement goes before the connection, because sqlite3_close refuses to close
            // while one is open. If the prepare failed, st is null and this does nothing.
            sqlite3_finalize(st);
        }
        // Called after a failed open too, since SQLite usually hands out a handle that must be
        // released even then.
        sqlite3_close(db);
        return out;
    }

    // Runs one statement on the file through its own connection; "" on success, else the error.
    static std::string execOnFile(const std::string& file, const std::string& sql) {
        sqlite3* db = nullptr;
        std::string out;
        // Without SQLITE_OPEN_CREATE a wrong path is an error, not a new empty database.
        if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
            out = "(open failed)";
        } else {
            char* err = nullptr;
            if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) out = err ? err : "(error)";
            // SQLite allocated the message, so SQLite must free it; `out` holds its own copy by
            // now. Null is accepted.
            sqlite3_free(err);
        }
        sqlite3_close(db);
        return out;
    }

    // Runs `step(store, i)` for i = 0, 1, 2... in a child process on `file`, confirming each i to
    // this process once the step returned, kills the child with SIGKILL after `atLeast` steps were
    // confirmed and gives the last confirmed i.
    static int killWhileWriting(const std::string& file, int atLeast,
                                const std::function<void(SettingsStore&, int)>& step) {
        int fds[2];
        // A result of -1 can mean that the pipe or fork failed, or that the child confirmed
        // nothing.
        if (pipe(fds) != 0) return -1;
        // The child inherits a copy of the store. Callers close it first, because an SQLite
        // connection must not be carried across a fork.
        pid_t child = fork();
        if (child < 0) return -1;
        if (child == 0) {
            close(fds[0]);
            engine::setLogToStderr(false);
            SettingsStore& s = SettingsStore::getInstance();
            // _exit skips the exit handlers and static destructors copied from the test process.
            // The exit closes the pipe, the parent's read ends, and the WIFSIGNALED check below
            // fails because the child was not ended by a signal.
            if (!s.open(file)) _exit(2);
            for (int i = 0;; ++i) {
                step(s, i);
                // The number is sent after the step returned, so the file may hold steps that were
                // not confirmed, but each confirmed one was finished. A write this small to a pipe
                // is atomic, so no half number is read.
                if (write(fds[1], &i, sizeof i) != sizeof i) _exit(3);
            }
        }
        // The parent must give up its copy of the write end, or the draining loop below would wait
        // forever for the end of the pipe.
        close(fds[1]);
        // Reading stops at the first number that reaches atLeast: with 150 that is after 0 to 150,
        // so 151 steps. It also stops if the child ends early.
        int confirmed = -1, value = 0;
        while (confirmed < atLeast && read(fds[0], &value, sizeof value) == sizeof value) confirmed = value;
        // SIGKILL cannot be caught, so the child gets no chance to close the store or finish a
        // commit.
        kill(child, SIGKILL);
        int status = 0;
        // Besides collecting the status, this waits until the child is gone and its write end
        // closed, which lets the next loop come to an end.
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFSIGNALED(status));
        // Steps confirmed just before the kill are still in the pipe.
        while (read(fds[0], &value, sizeof value) == sizeof value) confirmed = value;
        close(fds[0]);
        return confirmed;
    }

    std::vector<std::string> filesStartingWith(const std::string& prefix) const {
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(dir)) {
            std::string name = e.path().filename().string();
            // rfind with position 0 tries a match at the very start only, which makes it a
            // starts-with test.
            if (name.rfind(prefix, 0) == 0) out.push_back(name);
        }
        return out;
    }
};

TEST_F(SettingsStoreTest, eachTypeReadsBackWhatWasSetAndSurvivesReopening) {
    store().setInt("coins", -1234567);
    store().setBool("sound", false);
    store().setDouble("lastTime", 1712345678.125);
    // The quotes and the semicolon would break the statement if the value were pasted into the SQL
    // text.
    store().setString("name", "Zoë \"quoted\" ' ; DROP TABLE settings;");
    store().setString("empty", "");

    // Reopening makes the reads below depend on the file, not on anything the open store
    // remembered.
    store().close();
    ASSERT_TRUE(store().open(path("settings.db")));

    // Each default differs from the stored value, so a lost row cannot pass for a stored one.
    EXPECT_EQ(store().getInt("coins", 5), -1234567);
    EXPECT_FALSE(store().getBool("sound", true));
    EXPECT_DOUBLE_EQ(store().getDouble("lastTime", 0), 1712345678.125);
    EXPECT_EQ(store().getString("name", "x"), "Zoë \"quoted\" ' ; DROP TABLE settings;");
    EXPECT_EQ(store().getString("empty", "x"), "");
    // An empty string is a stored value, not an absent key.
    EXPECT_TRUE(store().has("empty"));
}

TEST_F(SettingsStoreTest, readingAMissingKeyGivesTheDefaultAndCreatesNothing) {
    EXPECT_EQ(store().getInt("nope", 42), 42);
    EXPECT_TRUE(store().getBool("nope", true));
    EXPECT_DOUBLE_EQ(store().getDouble("nope", 2.5), 2.5);
    EXPECT_EQ(store().getString("nope", "dflt"), "dflt");
    EXPECT_FALSE(store().has("nope"));
    EXPECT_TRUE(store().entries().empty());
    // Asks the file as well as the store. The answer "0" also shows that opening creates the
    // table, since a missing one would give an error text.
    EXPECT_EQ(queryFile(path("settings.db"), "SELECT count(*) FROM settings"), "0");
}

TEST_F(SettingsStoreTest, aSetReplacesTheValueAndTypeAndRemoveBringsBackTheDefault) {
    store().setInt("k", 3);
    store().setString("k", "three");
    EXPECT_EQ(store().getString("k"), "three");
    // "three" is no number, so the default comes back and not the earlier 3.
    EXPECT_EQ(store().getInt("k", -1), -1);
    // One entry means the second set replaced the row instead of adding another for the new type.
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
    // The rows fix these rules: a double loses its fraction toward zero (-2.75 gives -2), and a
    // nonzero number is true, so 0.1 is true although its int is 0. Text counts as a number only
    // as a whole, apart from spaces around it: " 3.5 " gives 3, "12abc" the default. A number
    // beyond int gives the default, not the nearest int.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the previous case, so a set that stored nothing shows up as defaults instead of
        // an old value.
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
    // The keys were set out of order; their first letters fix the order expected here.
    auto all = store().entries();
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[0].key, "a_coins");
    EXPECT_EQ(all[0].type, SettingsStore::Type::Int);
    EXPECT_EQ(all[0].intValue, 220);
    EXPECT_EQ(all[1].key, "b_name");
    EXPECT_EQ(all[1].type, SettingsStore::Type::String);
    EXPECT_EQ(all[1].stringValue, "Ann");
    EXPECT_EQ(all[2].type, SettingsStore::Type::Bool);
    // A bool entry carries its value in intValue, as 0 or 1.
    EXPECT_EQ(all[2].intValue, 1);
    EXPECT_EQ(all[3].type, SettingsStore::Type::Double);
    EXPECT_DOUBLE_EQ(all[3].doubleValue, 0.5);
}

TEST_F(SettingsStoreTest, aNaNDoubleReadsBackAsNaN) {
    // SQLite stores a bound NaN as NULL, and reading NULL as a double gives 0, so handing the
    // column back as read would not pass.
    store().setDouble("x", std::nan(""));
    EXPECT_TRUE(std::isnan(store().getDouble("x", 1)));
    EXPECT_TRUE(store().getBool("x", true));  // NaN is no truth value: the default
    EXPECT_EQ(store().getInt("x", 9), 9);
}

TEST_F(SettingsStoreTest, theFileUsesWriteAheadLogging) {
    // The WAL mode is recorded in the file, so a separate connection sees it. It also lets the
    // helpers read the file while the store has a write transaction open.
    EXPECT_EQ(queryFile(path("settings.db"), "PRAGMA journal_mode"), "wal");
}

TEST_F(SettingsStoreTest, afterCloseReadsGiveDefaultsAndSetsAreDropped) {
    store().setInt("k", 1);
    store().close();
    EXPECT_EQ(store().getInt("k", 7), 7);
    store().setInt("k", 2);  // logged, not crashed
    ASSERT_TRUE(store().open(path("settings.db")));
    // 1 and not 2: the set made while closed was dropped, not kept for the next open.
    EXPECT_EQ(store().getInt("k", 7), 1);
}

TEST_F(SettingsStoreTest, aFileThatIsNotADatabaseIsMovedAsideAndAFreshStoreMade) {
    store().close();
    const std::string junk = "this is not a database, just some text that happens to be long enough";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the store opens it.
    std::ofstream(path("settings.db"), std::ios::binary) << junk;

    LogCapture logs;
    EXPECT_TRUE(store().open(path("settings.db")));
    EXPECT_EQ(logs.count("moved aside"), 1);

    auto moved = filesStartingWith("settings.db.corrupt-");
    ASSERT_EQ(moved.size(), 1u);
    std::ifstream in(dir / moved[0], std::ios::binary);
    // The extra parentheses keep this from being parsed as a function declaration.
    std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The damaged file is kept byte for byte, so its content is not lost.
    EXPECT_EQ(kept, junk);

    store().setInt("coins", 5);
    EXPECT_EQ(store().getInt("coins"), 5);
    EXPECT_EQ(queryFile(path("settings.db"), "PRAGMA integrity_check"), "ok");
}

TEST_F(SettingsStoreTest, aDatabaseFailingItsIntegrityCheckIsMovedAside) {
    // At least 200,000 bytes of values fill many pages, so cutting the file in half removes real
    // data.
    for (int i = 0; i < 2000; ++i) store().setString("key" + std::to_string(i), std::string(100, 'a' + i % 26));
    // SQLite folds the write-ahead log into the main file when the last connection closes, so the
    // cut below hits the rows themselves.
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
    // False here does not leave the store closed: unlike after close(), sets still work and can be
    // read back.
    EXPECT_FALSE(store().open(path("no/such/folder/settings.db")));
    EXPECT_EQ(logs.count("kept in memory"), 1);
    store().setInt("coins", 3);
    EXPECT_EQ(store().getInt("coins"), 3);
}

TEST_F(SettingsStoreTest, everyConfirmedSetSurvivesAKillOfTheWritingProcess) {
    store().close();
    const std::string file = path("durable.db");
    // Each step makes two commits, the numbered key first. Finding "last" at i therefore implies
    // that key i was written before it.
    const int confirmed = killWhileWriting(file, 150, [](SettingsStore& s, int i) {
        s.setInt("k" + std::to_string(i), i * 7);
        s.setInt("last", i);
    });
    ASSERT_GE(confirmed, 150);

    EXPECT_EQ(queryFile(file, "PRAGMA integrity_check"), "ok");
    ASSERT_TRUE(store().open(file));
    // At least, not equal: the child may have finished a step that it could not confirm before the
    // kill.
    EXPECT_GE(store().getInt("last", -1), confirmed);
    int missing = 0;
    // The default -1 equals no i * 7, so an absent key counts as missing just like a wrong value.
    // Key k3, for example, must hold 21.
    for (int i = 0; i <= confirmed; ++i)
        if (store().getInt("k" + std::to_string(i), -1) != i * 7) ++missing;
    EXPECT_EQ(missing, 0);
    store().close();
}

// Rows changed behind the store's back (by hand, another tool or a damaged write) keep the type
// code the store wrote but hold another kind of value. The value decides, under the same rules.
TEST_F(SettingsStoreTest, aRowHoldingAnotherKindOfValueThanItsTypeFollowsTheConversionRules) {
    struct Case {
        // Goes into the UPDATE as raw SQL, so text brings its own quotes, and X'..' makes a blob.
        const char* sqlValue;  // what the value column is set to
        int typeCode;          // 0 int, 1 bool, 2 double, 3 text
        int asInt;
        bool asBool;
        double asDouble;
        const char* asString;
    };
    // Defaults used for the reads: int -7, bool true, double -0.5, text "dflt".
    const Case cases[] = {
        {"'lots'", 0, -7, true, -0.5, "lots"},
        {"'12'", 0, 12, true, 12.0, "12"},
        {"2.5", 0, 2, true, 2.5, "2.5"},
        {"X'00FF'", 0, -7, true, -0.5, "dflt"},
        {"NULL", 0, -7, true, -0.5, "dflt"},
        {"NULL", 1, -7, true, -0.5, "dflt"},
        {"NULL", 3, -7, true, -0.5, "dflt"},
        {"'yes'", 1, -7, true, -0.5, "yes"},
        {"'off'", 1, -7, false, -0.5, "off"},
        {"X'41'", 3, -7, true, -0.5, "dflt"},
        {"7", 3, 7, true, 7.0, "7"},
        {"'x'", 9, -7, true, -0.5, "dflt"},  // a type code we never write
    };
    // Blobs and NULL give the default for each read, even under the text code. Text under a number
    // code still reads as text and converts if it can: '12' gives 12, 'lots' gives -7. An unknown
    // code makes the row read as if it were absent, even as a string.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.sqlValue) + " as type " + std::to_string(c.typeCode));
        // Makes sure the row exists. An UPDATE that matches no row also succeeds, and the reads
        // would then show defaults for the wrong reason.
        store().setInt("v", 1);
        std::string sql = "UPDATE settings SET type = " + std::to_string(c.typeCode) + ", value = " + c.sqlValue +
                          " WHERE key = 'v'";
        // The change comes from another connection while the store is open, so the store must read
        // the file again and not answer with the 1 it has just set.
        ASSERT_EQ(execOnFile(path("settings.db"), sql), "");
        EXPECT_EQ(store().getInt("v", -7), c.asInt);
        EXPECT_EQ(store().getBool("v", true), c.asBool);
        EXPECT_DOUBLE_EQ(store().getDouble("v", -0.5), c.asDouble);
        EXPECT_EQ(store().getString("v", "dflt"), c.asString);
    }
}

TEST_F(SettingsStoreTest, getIntInRangePullsAValueOutsideTheRangeToTheNearerEnd) {
    EXPECT_EQ(store().getIntInRange("n", 5, 1, 376), 5);
    // 0 and 377 lie one step outside the range, 1 and 376 are its ends and stay as they are, and
    // the int limits show that extreme values are pulled in too.
    const struct {
        int stored, expected;
    } cases[] = {{INT_MAX, 376}, {INT_MIN, 1}, {0, 1}, {377, 376}, {1, 1}, {376, 376}, {42, 42}};
    for (const auto& c : cases) {
        store().setInt("n", c.stored);
        EXPECT_EQ(store().getIntInRange("n", 5, 1, 376), c.expected) << c.stored;
    }
}

TEST_F(SettingsStoreTest, aTransactionsSetsReachTheFileTogetherWhenTheOutermostEnds) {
    const std::string file = path("settings.db");
    const char* countAB = "SELECT count(*) FROM settings WHERE key IN ('a', 'b', 'c')";
    {
        SettingsStore::Transaction outer(store());
        store().setInt("a", 1);
        {
            // SQLite does not nest BEGIN, so an inner transaction must join the open one, and its
            // end must not commit.
            SettingsStore::Transaction inner(store());
            store().setString("b", "two");
        }
        // The inner one joined the outer one: nothing is in the file yet, but our reads see it.
        EXPECT_EQ(queryFile(file, countAB), "0");
        EXPECT_EQ(store().getInt("a", 0), 1);
        EXPECT_EQ(store().getString("b", ""), "two");
        store().setBool("c", true);
    }
    // The outer transaction committed when its scope closed, so the count goes from 0 to 3 at
    // once.
    EXPECT_EQ(queryFile(file, countAB), "3");
    // Plain sets commit one by one again afterwards.
    store().setInt("d", 4);
    EXPECT_EQ(queryFile(file, "SELECT value FROM settings WHERE key = 'd'"), "4");
}

TEST_F(SettingsStoreTest, aKillDuringTransactionsLeavesEachOneWholeOrAbsent) {
    store().close();
    const std::string file = path("atomic.db");
    const int confirmed = killWhileWriting(file, 120, [](SettingsStore& s, int i) {
        // The transaction ends as the lambda returns, before the child confirms i, so each
        // confirmed step is already committed.
        SettingsStore::Transaction tx(s);
        s.setInt("level", i);
        s.setInt("coins", 20 * i);
        s.setInt("chapter", i / 25 + 1);
    });

    EXPECT_EQ(queryFile(file, "PRAGMA integrity_check"), "ok");
    ASSERT_TRUE(store().open(file));
    // All three values come from the same i, so the level tells what the others must be: level 30
    // goes with coins 600 and chapter 2. A half-written step would break one of these relations.
    const int level = store().getInt("level", -1);
    EXPECT_GE(level, confirmed);
    EXPECT_EQ(store().getInt("coins", -1), 20 * level);
    EXPECT_EQ(store().getInt("chapter", -1), level / 25 + 1);
    store().close();
}

}  // namespace
