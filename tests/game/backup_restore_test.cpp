// Progress backups as a player meets them, against a real glimzo-server on loopback: a backup
// made in one data folder restored in another (progress, coins, ladder, share flag and gift
// codes carried; the code refused the second time), answers that fail their checks, the server
// down, the brake on wrong codes, and the real game killed at every step of a restore.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <sqlite3.h>

#include <array>
#include <atomic>
#include <filesystem>
#include <fstream>

#include "engine/Clipboard.h"
#include "game/backend/ProgressBackup.h"
#include "game/dialogs/DialogBackup.h"
#include "game/dialogs/DialogRestore.h"
#include "game/dialogs/DialogSetting.h"
#include "game/play/GameScene.h"
#include "game/state/DataGameManager.h"
#include "support/GameProcess.h"
#include "support/ServerProcess.h"
#include "support/TestHttpServer.h"
#include "tests/game/menu_fixture.h"

namespace fs = std::filesystem;

namespace {

// Writes a device's progress: level, chapter, highest level and chapter open, coins, ladder day,
// last gift collected, last ladder step, share flag.
void seed(engine::SettingsStore& s, const std::array<int, 6>& ints, double last, double step, bool shared) {
    // The transaction object stays in scope until seed returns, so the nine writes below all
    // happen while it is open.
    engine::SettingsStore::Transaction tx(s);
    // Pairs with ints by position, so the order here is the order callers must use: {57, 3, 60, 3,
    // 1234, 4} writes curLevel 57, curChap 3 and ends with timeDaily 4.
    const char* const keys[] = {"curLevel", "curChap", "maxLevelOpen", "maxChapOpen", "gqv_coin", "timeDaily"};
    for (size_t i = 0; i < ints.size(); ++i) s.setInt(keys[i], ints[i]);
    s.setDouble("timeBonus", last);
    s.setDouble("timeDailyStep", step);
    s.setBool("keyShare", shared);
}

// The progress of the device a backup is made on.
void seedProgress(engine::SettingsStore& s) { seed(s, {57, 3, 60, 3, 1234, 4}, 1699990000, 1699974000, true); }

// The keys a restore writes, as one comparable text.
std::string progressOf(engine::SettingsStore& s) {
    // Missing keys read as a new player's values: an empty store gives 1/1/1/1/200/0/0/0/not
    // shared/[]. The two times are cast to whole seconds because to_string on a double would add
    // six decimals to the text.
    return std::to_string(s.getInt("curLevel", 1)) + "/" + std::to_string(s.getInt("curChap", 1)) + "/" +
           std::to_string(s.getInt("maxLevelOpen", 1)) + "/" + std::to_string(s.getInt("maxChapOpen", 1)) + "/" +
           std::to_string(s.getInt("gqv_coin", 200)) + "/" + std::to_string(s.getInt("timeDaily", 0)) + "/" +
           std::to_string(static_cast<long long>(s.getDouble("timeBonus", 0))) + "/" +
           std::to_string(static_cast<long long>(s.getDouble("timeDailyStep", 0))) + "/" +
           (s.getBool("keyShare", false) ? "shared" : "not shared") + "/" + s.getString("keyGift", "[]");
}

// Stores `snapshot` (the snapshot object's JSON) on the server at `port` as a new backup; its
// code, or "" when the server did not answer 200.
std::string storeBackup(int port, const std::string& snapshot) {
    httplib::Client c("127.0.0.1", port);
    auto made = c.Post("/glimzo/backup", "{\"snapshot\":" + snapshot + "}", "application/json");
    EXPECT_TRUE(made && made->status == 200);
    if (!made || made->status != 200) return "";
    return made->body.substr(made->body.find("\"code\":\"") + 8, 10);
}

// A fresh data folder `root`/data whose settings hold the device's old progress (level 12,
// 300 coins, today's gift collected); the progress as progressOf() tells it, or "" when the
// settings file cannot be opened.
std::string layOldProgress(const fs::path& root) {
    fs::remove_all(root);
    const fs::path data = root / "data";
    fs::create_directories(data);
    engine::SettingsStore& store = engine::SettingsStore::getInstance();
    if (!store.open((data / "settings.db").string())) return "";
    seed(store, {12, 1, 12, 1, 300, 2}, 1700000000, 1699974000, false);
    std::string progress = progressOf(store);
    store.close();
    return progress;
}

// The tests play several devices by calling bootOn again while the server keeps running, so a code
// made before one boot is still known to the server after it.
class BackupRestore : public MenuFixture {
protected:
    void SetUp() override {
        // A fatal failure here leaves SetUp at once and gtest then skips the test body, so no game
        // is booted on the address of a server that did not start.
        ASSERT_TRUE(server.start());
        bootOn(server.url());
    }
    void bootOn(const std::string& backend) {
        boot({"--backend", backend});
        // The daily bonus would otherwise lie over the menu and take the taps meant for the
        // dialogs under test.
        menu()->dailyBonus->hide();
        harness->frame();
    }
    // Settings, then "Backup / Restore", as the player taps them.
    DialogBackup* openBackup() {
        DataGameManager::getInstance()->setCurrentScreen(ScreenMenu);
        engine::RefPtr<DialogSeting> settingsDialog = DialogSeting::create("res/bg_dialog.png");
        harness->scene()->addChild(settingsDialog, 3);
        settingsDialog->show();
        harness->wait(1.1);
        harness->tapNode(findText(settingsDialog.get(), "Backup / Restore"));
        harness->frame();
        // The search starts at the settings dialog made just now and not at the scene, since a
        // test may have left an earlier pair open. The result is null when the tap opened nothing,
        // and it belongs to the current boot, so tests fetch a new one after bootOn.
        return dynamic_cast<DialogBackup*>(findName(settingsDialog.get(), "DialogBackup"));
    }
    // Goes through a new settings dialog and a new backup dialog of its own, whatever the test has
    // open already. btnTwo of the backup dialog is the way into the restore.
    DialogRestore* openRestore() {
        DialogBackup* b = openBackup();
        EXPECT_NE(b, nullptr);
        // ASSERT macros need a function that returns void, so this helper records the failure with
        // EXPECT and leaves by hand before the pointer is used.
        if (!b) return nullptr;
        harness->tapNode(b->btnTwo);
        harness->frame();
        return dynamic_cast<DialogRestore*>(findName(b, "DialogRestore"));
    }
    // Types `code` and taps CHECK; waits for the answer.
    void check(DialogRestore* r, const std::string& code) {
        // The tap gives the box the focus so that the text lands in it. The text adds to what is
        // there, so a test that checks twice on one dialog must empty the box first.
        harness->tapNode(r->codeBox);
        harness->text(code);
        harness->tapNode(r->btnOne);
        harness->wait(0.1);
    }
    // Returns the code as stored in the settings, not as the label shows it, and an empty string
    // when no dialog opened or no code was stored.
    std::string makeBackup() {
        DialogBackup* b = openBackup();
        EXPECT_NE(b, nullptr);
        if (!b) return "";
        harness->tapNode(b->btnOne);
        harness->wait(0.1);
        return settings().getString(backup::kStoredCode, "");
    }
    // A failed screenshot is recorded as a test failure but does not stop the test, and a file of
    // the same name from an earlier run does not get in the way of the folder's creation.
    std::string shot(const std::string& name) {
        fs::path dir = fs::temp_directory_path() / "glimzo_backup_shots";
        fs::create_directories(dir);
        std::string path = (dir / name).string();
        EXPECT_TRUE(harness->screenshot(path));
        return path;
    }

    // Lives as long as the test object and outlasts the boots inside one test, which is what lets
    // a code travel between data folders.
    ServerProcess server;
};

}  // namespace

TEST_F(BackupRestore, aBackupMovesTheProgressToAnotherDataFolderOnce) {
    seedProgress(settings());
    DataGameManager::getInstance()->saveGiftCode("WELCOME50");
    DataGameManager::getInstance()->saveGiftCode("LUCKY3");
    const std::string before = progressOf(settings());

    DialogBackup* b = openBackup();
    ASSERT_NE(b, nullptr);
    EXPECT_FALSE(b->copyButton->isVisible()) << "no code yet";
    harness->tapNode(b->btnOne);
    harness->wait(0.1);
    const std::string code = settings().getString(backup::kStoredCode, "");
    ASSERT_EQ(code, backup::canonicalCode(code)) << "a code of the alphabet: " << code;
    ASSERT_FALSE(code.empty());
    EXPECT_EQ(b->codeLabel->getString(), backup::displayCode(code));
    const double expires = settings().getDouble(backup::kStoredExpiry, 0);
    EXPECT_NEAR(expires, static_cast<double>(time(nullptr)) + 30 * 86400, 600) << "the server's 30 days";
    EXPECT_EQ(b->expiryLabel->getString(),
              "Works once, until " + backup::formatDay(static_cast<int64_t>(expires)) + ".");
    harness->tapNode(b->copyButton);
    EXPECT_EQ(engine::Clipboard::text(), backup::displayCode(code));
    EXPECT_EQ(b->messageLabel->getString(), "The code is copied.");
    shot("backup_dialog.png");
    // A clipboard that does not take the code: the player is told so, never "copied".
    engine::Clipboard::refuseForTests(true);
    harness->tapNode(b->copyButton);
    engine::Clipboard::refuseForTests(false);
    EXPECT_EQ(b->messageLabel->getString(), "Copying failed. Please write the code down.");
    shot("backup_copy_failed.png");
    EXPECT_EQ(progressOf(settings()), before) << "a backup changes nothing here";

    // Another device: a fresh data folder.
    bootOn(server.url());
    DataGameManager::getInstance()->saveGiftCode("FREE10");
    const std::string fresh = progressOf(settings());
    DialogRestore* r = openRestore();
    ASSERT_NE(r, nullptr);
    shot("restore_typing.png");
    // Typed as a player may: lower case, with the dash.
    std::string typed = backup::displayCode(code);
    for (char& c : typed) c = static_cast<char>(std::tolower(c));
    check(r, typed);
    ASSERT_EQ(r->step, DialogRestore::Step::Confirming) << r->messageLabel->getString();
    EXPECT_EQ(r->infoLabel->getString(), "Code " + backup::displayCode(code) + " holds level 57 and 1,234 coins.");
    EXPECT_EQ(progressOf(settings()), fresh) << "nothing changes before REPLACE";
    shot("restore_dialog.png");

    harness->tapNode(r->btnOne);  // REPLACE
    harness->wait(0.1);
    ASSERT_EQ(r->step, DialogRestore::Step::Restored) << r->messageLabel->getString();
    EXPECT_EQ(progressOf(settings()),
              "57/3/60/3/1234/4/1699990000/1699974000/shared/[\"FREE10\",\"WELCOME50\",\"LUCKY3\"]");
    EXPECT_TRUE(DataGameManager::getInstance()->isGiftCodeUsed("LUCKY3"));
    EXPECT_EQ(DataGameManager::getInstance()->getCoin(), 1234);
    shot("restore_done.png");
    EXPECT_EQ(r->messageLabel->getString(), "Tap OK to go on from the main menu.");
    harness->tapNode(r->btnOne);  // OK: a fresh main menu shows the restored progress
    waitFade();
    ASSERT_NE(menu(), nullptr);
    EXPECT_NE(findText(harness->scene(), "1,234"), nullptr);

    // A third device: the code worked once.
    bootOn(server.url());
    const std::string third = progressOf(settings());
    r = openRestore();
    ASSERT_NE(r, nullptr);
    check(r, code);
    EXPECT_EQ(r->step, DialogRestore::Step::Typing);
    EXPECT_EQ(r->messageLabel->getString(), "This code was used already.");
    EXPECT_EQ(progressOf(settings()), third);
}

TEST_F(BackupRestore, theDeviceThatMadeABackupShowsItsCodeAsUsedOnceRestoredElsewhere) {
    seedProgress(settings());
    const std::string code = makeBackup();
    ASSERT_FALSE(code.empty());
    // Opened again while the code is live: the server's look (which uses nothing) changes nothing.
    DialogBackup* b = openBackup();
    ASSERT_NE(b, nullptr);
    harness->wait(0.1);
    EXPECT_EQ(b->expiryLabel->getString().rfind("Works once, until ", 0), 0u) << b->expiryLabel->getString();
    EXPECT_TRUE(b->copyButton->isVisible());
    b->hide();

    // Restored on another device (its claim straight to the server).
    httplib::Client c("127.0.0.1", server.port());
    auto used = c.Post(backup::kRestorePath, backup::restoreBody(code, true, "claim-from-another-device-01"),
                       "application/json");
    ASSERT_TRUE(used && used->status == 200) << (used ? used->body : "no answer");

    // This device still stores it as live; opening the dialog asks, and shows it used.
    b = openBackup();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->codeLabel->getString(), backup::displayCode(code));
    harness->wait(0.1);
    EXPECT_EQ(b->expiryLabel->getString(), "This code was used already.");
    EXPECT_FALSE(b->copyButton->isVisible()) << "nothing to copy that works";
    shot("backup_code_used.png");
    // The look used nothing: it can be asked again and a new backup still replaces the code.
    harness->tapNode(b->btnOne);
    harness->wait(0.1);
    EXPECT_NE(settings().getString(backup::kStoredCode, ""), code);
    EXPECT_TRUE(b->copyButton->isVisible());
}

TEST_F(BackupRestore, aWriteThatFailsInTheMiddleOfTheRestoreLeavesTheOldProgressWholeAndTheClaimToRepeat) {
    const std::string code =
        storeBackup(server.port(),
                    R"({"version":1,"level":57,"chapter":3,"maxLevel":60,"maxChapter":3,"coins":1234,)"
                    R"("dailyDay":4,"dailyLast":1699990000,"dailyStep":1699974000,"shared":true,"giftCodes":[]})");
    ASSERT_FALSE(code.empty());
    seed(settings(), {12, 1, 12, 1, 300, 2}, 1700000000, 1699974000, false);
    const std::string old = progressOf(settings());

    // A fault inside the restore's write: the settings file refuses one of the keys it writes,
    // after others were written (a trigger put into the file, as a full disk or a damaged page
    // would fail one statement).
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((harness->dataDir() + "settings.db").c_str(), &db), SQLITE_OK);
    auto exec = [db](const char* sql) {
        char* err = nullptr;
        const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &err);
        sqlite3_free(err);
        return rc;
    };
    ASSERT_EQ(exec("CREATE TRIGGER injected_fault BEFORE INSERT ON settings WHEN NEW.key = 'gqv_coin' "
                   "BEGIN SELECT RAISE(ABORT, 'injected fault'); END"),
              SQLITE_OK);

    DialogRestore* r = openRestore();
    ASSERT_NE(r, nullptr);
    check(r, code);
    ASSERT_EQ(r->step, DialogRestore::Step::Confirming) << r->messageLabel->getString();
    harness->tapNode(r->btnOne);  // REPLACE
    harness->wait(0.1);
    EXPECT_EQ(progressOf(settings()), old) << "nothing of the restore was kept";
    EXPECT_NE(r->step, DialogRestore::Step::Restored);
    EXPECT_EQ(r->messageLabel->getString(), DialogBackup::kSystemError);
    backup::PendingClaim claim;
    ASSERT_TRUE(backup::pendingClaim(&claim)) << "the claim is kept";

    // The fault gone, REPLACE sends the same claim again and the server answers it again.
    ASSERT_EQ(exec("DROP TRIGGER injected_fault"), SQLITE_OK);
    sqlite3_close(db);
    harness->tapNode(r->btnOne);
    harness->wait(0.1);
    ASSERT_EQ(r->step, DialogRestore::Step::Restored) << r->messageLabel->getString();
    EXPECT_EQ(progressOf(settings()), "57/3/60/3/1234/4/1699990000/1699974000/shared/[]");
    EXPECT_FALSE(backup::pendingClaim(&claim));
}

TEST_F(BackupRestore, theServersWordOnAStoredCodeDecidesHowItIsShown) {
    // What a live server cannot be made to say on demand (a code past its day while this
    // device's clock says otherwise, a code it no longer knows), from a stand-in.
    struct Case {
        const char* name;
        int status;
        const char* body;
        std::string line;  // empty: the device's own "Works once, until ..." stands
        bool copy;
    } cases[] = {
        {"expired", 200, R"({"state":"expired","expires":1702602000})",
         "This code expired on " + backup::formatDay(1702602000) + ".", false},
        {"unknown", 200, R"({"state":"unknown"})", "This code is unknown or has expired.", false},
        {"live", 200, R"({"state":"live","expires":1702602000})", "", true},
        {"no good answer", 500, R"({"error":"down"})", "", true},
        {"not JSON", 200, "<html>", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestHttpServer fake;
        const int status = c.status;
        const std::string body = c.body;
        fake.server().Get("/glimzo/backup/status", [status, body](const httplib::Request&, httplib::Response& res) {
            res.status = status;
            res.set_content(body, "application/json");
        });
        ASSERT_TRUE(fake.start());
        bootOn(fake.url(""));
        settings().setString(backup::kStoredCode, "K7QW2MXRTB");
        settings().setDouble(backup::kStoredExpiry, static_cast<double>(time(nullptr)) + 86400);
        DialogBackup* b = openBackup();
        ASSERT_NE(b, nullptr);
        harness->wait(0.1);
        EXPECT_EQ(b->codeLabel->getString(), "K7QW2-MXRTB");
        if (!c.line.empty())
            EXPECT_EQ(b->expiryLabel->getString(), c.line);
        else
            EXPECT_EQ(b->expiryLabel->getString().rfind("Works once, until ", 0), 0u) << b->expiryLabel->getString();
        EXPECT_EQ(b->copyButton->isVisible(), c.copy);
        if (std::string(c.name) == "expired") shot("backup_code_expired.png");
    }
}

TEST_F(BackupRestore, aRestoreOnThePuzzleScreenLeadsToAFreshMenuHoweverItsDialogCloses) {
    const std::string snapshot =
        R"({"version":1,"level":10,"chapter":1,"maxLevel":10,"maxChapter":1,"coins":777,"dailyDay":1,)"
        R"("dailyLast":0,"dailyStep":0,"shared":false,"giftCodes":[]})";
    const char* const ways[] = {"OK", "the close button", "Escape"};
    for (const char* way : ways) {
        SCOPED_TRACE(way);
        const std::string code = storeBackup(server.port(), snapshot);
        ASSERT_FALSE(code.empty());
        bootOn(server.url());
        harness->tapNode(findName(menu(), "btnPlay"));
        waitFade();
        ASSERT_NE(dynamic_cast<GameScene*>(harness->scene()), nullptr);
        DataGameManager::getInstance()->setCurrentScreen(ScreenGame);
        DialogBackup* b = openBackup();
        ASSERT_NE(b, nullptr);
        harness->tapNode(b->btnTwo);
        harness->frame();
        DialogRestore* r = dynamic_cast<DialogRestore*>(findName(b, "DialogRestore"));
        ASSERT_NE(r, nullptr);
        check(r, code);
        harness->tapNode(r->btnOne);  // REPLACE
        harness->wait(0.1);
        ASSERT_EQ(r->step, DialogRestore::Step::Restored) << r->messageLabel->getString();
        if (std::string(way) == "OK")
            harness->tapNode(r->btnOne);
        else if (std::string(way) == "Escape")
            harness->key("Escape");
        else
            harness->tapNode(r->btnX);
        waitFade();
        // Not the old level left on screen to be solved (which would pay and move the restored
        // progress on): the menu, with the restored progress.
        ASSERT_NE(menu(), nullptr);
        EXPECT_NE(findText(harness->scene(), "777"), nullptr);
        EXPECT_EQ(settings().getInt("curLevel", 0), 10);
        EXPECT_EQ(settings().getInt("gqv_coin", 0), 777);
    }
}

TEST_F(BackupRestore, aNewBackupReplacesTheOldCode) {
    const std::string first = makeBackup();
    ASSERT_FALSE(first.empty());
    bootOn(server.url());  // the dialog is rebuilt from the stored code
    // The new data folder holds no code, so the first one is planted by hand with an expiry of
    // 1700096400. The dialog must then show it on opening, before a request is made.
    settings().setString(backup::kStoredCode, first);
    settings().setDouble(backup::kStoredExpiry, 1700010000 + 86400);
    DialogBackup* b = openBackup();
    EXPECT_EQ(b->codeLabel->getString(), backup::displayCode(first));
    harness->tapNode(b->btnOne);
    harness->wait(0.1);
    const std::string second = settings().getString(backup::kStoredCode, "");
    // The code changes in the settings and on the dialog that is already open. The server then
    // answers the first code as if it had never existed, not as one that was used.
    ASSERT_NE(second, first);
    EXPECT_EQ(b->codeLabel->getString(), backup::displayCode(second));
    DialogRestore* r = openRestore();
    check(r, first);
    EXPECT_EQ(r->messageLabel->getString(), "This code is unknown or has expired.");
}

TEST_F(BackupRestore, theServerDownGivesTheSystemErrorAndChangesNothing) {
    // Stopping comes before the boot, so the game starts with an address where a connection is
    // refused.
    server.stop();
    bootOn(server.url());  // nothing listens there any more
    seedProgress(settings());
    const std::string before = progressOf(settings());
    DialogBackup* b = openBackup();
    harness->tapNode(b->btnOne);
    harness->wait(0.1);
    EXPECT_EQ(b->messageLabel->getString(), DialogBackup::kSystemError);
    EXPECT_EQ(settings().getString(backup::kStoredCode, ""), "");
    DialogRestore* r = openRestore();
    // Ten well-formed characters, so the dialog's own length check lets it through and the failure
    // really comes from the connection.
    check(r, "ABCDE-FGHJK");
    EXPECT_EQ(r->messageLabel->getString(), DialogBackup::kSystemError);
    EXPECT_EQ(r->step, DialogRestore::Step::Typing);
    EXPECT_EQ(progressOf(settings()), before);
}

TEST_F(BackupRestore, anAnswerThatFailsItsChecksIsRefusedAndChangesNothing) {
    const std::string good =
        R"({"version":1,"level":57,"chapter":3,"maxLevel":60,"maxChapter":3,"coins":1234,"dailyDay":4,)"
        R"("dailyLast":1699990000,"dailyStep":1699974000,"shared":true,"giftCodes":["WELCOME50"]})";
    auto tampered = [&](const std::string& from, const std::string& to) {
        std::string t = good;
        return t.replace(t.find(from), from.size(), to);
    };
    struct Case {
        const char* name;
        std::string body;
        const char* message;
        int status = 200;
    };
    const Case cases[] = {
        {"refused by the server", "{\"error\": \"not a backup code\"}", "This backup cannot be restored. Nothing changed.",
         400},
        {"coins past the int range", tampered("1234", "99999999999"), "This backup cannot be restored. Nothing changed."},
        {"level past the last", tampered("\"level\":57", "\"level\":400"), "This backup cannot be restored. Nothing changed."},
        {"level past the highest open", tampered("\"level\":57", "\"level\":61"), "This backup cannot be restored. Nothing changed."},
        {"a day of the ladder past 6", tampered("\"dailyDay\":4", "\"dailyDay\":9"), "This backup cannot be restored. Nothing changed."},
        {"a chapter that is not the level's", tampered("\"chapter\":3", "\"chapter\":15"), "This backup cannot be restored. Nothing changed."},
        {"a long gift code", tampered("WELCOME50", std::string(40, 'A')), "This backup cannot be restored. Nothing changed."},
        {"a missing member", tampered("\"shared\":true,", ""), "This backup cannot be restored. Nothing changed."},
        {"not JSON", "{\"snapshot\":", DialogBackup::kSystemError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestHttpServer fake;
        const std::string body = c.body.front() == '{' && c.body.back() == '}' && c.body != "{\"snapshot\":"
                                     ? "{\"snapshot\":" + c.body + ",\"expires\":1702602000,\"claimed\":false}"
                                     : c.body;
        const int status = c.status;
        fake.server().Post("/glimzo/restore", [body, status](const httplib::Request&, httplib::Response& res) {
            res.status = status;
            res.set_content(body, "application/json");
        });
        ASSERT_TRUE(fake.start());
        bootOn(fake.url(""));
        seedProgress(settings());
        const std::string before = progressOf(settings());
        DialogRestore* r = openRestore();
        check(r, "ABCDE-FGHJK");
        EXPECT_EQ(r->step, DialogRestore::Step::Typing);
        EXPECT_EQ(r->messageLabel->getString(), c.message);
        EXPECT_EQ(progressOf(settings()), before);
    }
}

TEST_F(BackupRestore, aBackupAnswerWithoutAGoodCodeStoresNothing) {
    // Each answer has one thing wrong. ABCDEFGHJK is itself a well-formed code, so the second and
    // third rows fail because of the expiry alone, missing in one and negative in the other.
    const char* const answers[] = {
        R"({"code":"O0O0O0O0O0","expires":1800000000})",  // look-alikes: no code of ours
        R"({"code":"ABCDEFGHJK"})",
        R"({"code":"ABCDEFGHJK","expires":-1})",
        R"({"code":7,"expires":1800000000})",
        "[]",
        "not json",
    };
    for (const char* answer : answers) {
        SCOPED_TRACE(answer);
        TestHttpServer fake;
        fake.server().Post("/glimzo/backup", [answer](const httplib::Request&, httplib::Response& res) {
            res.set_content(answer, "application/json");
        });
        ASSERT_TRUE(fake.start());
        bootOn(fake.url(""));
        DialogBackup* b = openBackup();
        harness->tapNode(b->btnOne);
        harness->wait(0.1);
        EXPECT_EQ(b->messageLabel->getString(), DialogBackup::kSystemError);
        EXPECT_EQ(b->codeLabel->getString(), "");
        // Asks whether the key exists, which is stricter than reading an empty string: a refused
        // answer must not write the key even with an empty value.
        EXPECT_FALSE(settings().has(backup::kStoredCode));
    }
}

TEST_F(BackupRestore, wrongCodesAreBrakedByTheServer) {
    // SetUp started the server with its default limit, so it is started again with a limit of 2
    // and the game booted anew on its address.
    server.stop();
    ASSERT_TRUE(server.start({"--restore-fail-limit", "2"}));
    bootOn(server.url());
    DialogRestore* r = openRestore();
    // With the limit at 2, the first two wrong codes are answered normally and the third meets the
    // brake.
    for (const char* message : {"This code is unknown or has expired.", "This code is unknown or has expired.",
                                "Too many wrong codes. Please try again later."}) {
        r->codeBox->setText("");
        check(r, "ABCDE-FGHJK");
        EXPECT_EQ(r->messageLabel->getString(), message);
    }
    r->codeBox->setText("");
    // The server is braking by now, so a request would bring the message about too many codes.
    // Getting the length message shows that five characters are turned down in the dialog.
    check(r, "ABCDE");
    EXPECT_EQ(r->messageLabel->getString(), "A backup code has 10 letters and digits.") << "checked before sending";
}

TEST_F(BackupRestore, aClaimWhoseAnswerWasLostIsSentAgainAndFinishedInTheSameDialog) {
    // Forwards to the real server; the answer of the first claim is lost on the way back.
    TestHttpServer proxy;
    std::atomic<int> claims{0};
    const int port = server.port();
    proxy.server().Post("/glimzo/restore", [&claims, port](const httplib::Request& req, httplib::Response& res) {
        httplib::Client c("127.0.0.1", port);
        auto real = c.Post("/glimzo/restore", req.body, "application/json");
        if (!real || (req.body.find("\"claim\":true") != std::string::npos && ++claims == 1)) return void(res.status = 502);
        res.status = real->status;
        res.set_content(real->body, "application/json");
    });
    ASSERT_TRUE(proxy.start());
    const std::string code =
        storeBackup(port, R"({"version":1,"level":57,"chapter":3,"maxLevel":60,"maxChapter":3,"coins":1234,)"
                          R"("dailyDay":4,"dailyLast":0,"dailyStep":0,"shared":false,"giftCodes":[]})");
    ASSERT_FALSE(code.empty());

    bootOn(proxy.url(""));
    DialogRestore* r = openRestore();
    ASSERT_NE(r, nullptr);
    check(r, code);
    ASSERT_EQ(r->step, DialogRestore::Step::Confirming);
    harness->tapNode(r->btnOne);  // REPLACE: the server uses the code, its answer is lost
    harness->wait(0.1);
    EXPECT_EQ(r->step, DialogRestore::Step::Confirming) << "REPLACE can be tapped again";
    EXPECT_EQ(r->messageLabel->getString(), DialogBackup::kSystemError);
    shot("restore_claim_lost.png");
    EXPECT_TRUE(settings().has(backup::kPendingClaim));
    EXPECT_EQ(settings().getInt("gqv_coin", 200), 200) << "nothing written yet";
    // The player goes back and checks the code again: it is this device's own claim, finished.
    harness->tapNode(r->btnTwo);  // CANCEL
    r->codeBox->setText("");
    check(r, code);
    harness->wait(0.1);
    EXPECT_EQ(r->step, DialogRestore::Step::Restored) << r->messageLabel->getString();
    EXPECT_EQ(settings().getInt("gqv_coin", 200), 1234);
    EXPECT_FALSE(settings().has(backup::kPendingClaim));
    EXPECT_EQ(2, claims.load());
}

// The real game, killed after each step of a restore; the settings file then holds either the
// old progress or the restored one, whole.
TEST(RestoreKill, aKillAfterAnyStepLeavesTheOldOrTheNewProgressWhole) {
    ServerProcess server;
    ASSERT_TRUE(server.start());
    const fs::path root = fs::temp_directory_path() / ("glimzo_restore_kill_" + std::to_string(::getpid()));
    const std::vector<std::string> args = {"--clock", "1700010000", "--tz", "Asia/Tokyo", "--seed", "7",
                                           "--backend", server.url()};
    const std::string snapshot =
        R"({"version":1,"level":57,"chapter":3,"maxLevel":60,"maxChapter":3,"coins":1234,"dailyDay":4,)"
        R"("dailyLast":1699990000,"dailyStep":1699974000,"shared":true,"giftCodes":["WELCOME50"]})";
    const std::string restored = "57/3/60/3/1234/4/1699990000/1699974000/shared/[\"WELCOME50\"]";
    // The old progress has collected today's gift, so no daily bonus covers the menu.
    const std::string old = "12/1/12/1/300/2/1700000000/1699974000/not shared/[]";
    // Settings (top left of the menu), "Backup / Restore", RESTORE, the field, CHECK, REPLACE.
    std::vector<std::string> steps = {"wait 1", "tap 60 1220", "wait 1.2", "tap 360 455", "wait 0.2",
                                      "tap 492 405", "wait 0.2", "tap 360 665", "text CODE", "tap 360 405",
                                      "wait 0.2", "tap 228 405", "wait 0.2"};
    for (size_t k = 0; k <= steps.size(); ++k) {
        SCOPED_TRACE("killed after step " + std::to_string(k));
        const std::string code = storeBackup(server.port(), snapshot);
        ASSERT_FALSE(code.empty());

        ASSERT_EQ(layOldProgress(root), old);
        const fs::path data = root / "data";
        engine::SettingsStore& store = engine::SettingsStore::getInstance();

        std::string script;
        for (size_t i = 0; i < k; ++i) {
            script += (steps[i] == "text CODE" ? "text " + code : steps[i]) + "\n";
            if (k == steps.size()) script += "shot " + (root / ("step" + std::to_string(i) + ".png")).string() + "\n";
        }
        if (k == steps.size()) script += "shot " + (root / "restored.png").string() + "\n";
        script += "kill\n";
        gametest::GameRun run = gametest::runGame(data.string(), script, args, (root / "run.log").string());
        ASSERT_TRUE(run.killed) << "exit code " << run.exitCode;

        ASSERT_TRUE(store.open((data / "settings.db").string()));
        const std::string now = progressOf(store);
        store.close();
        if (k == steps.size()) {
            EXPECT_EQ(now, restored) << "the whole road restores";
        } else {
            EXPECT_TRUE(now == old || now == restored) << now;
        }
    }
    // The last run's pictures stay for a look: the whole road, one picture a step.
    const fs::path keep = fs::temp_directory_path() / "glimzo_backup_shots" / "restore_road";
    fs::remove_all(keep);
    fs::create_directories(keep.parent_path());
    std::error_code ec;
    fs::rename(root, keep, ec);
    fs::remove_all(root);
}

// A restore whose claim reached the server but whose snapshot never reached the settings file:
// the answer lost on the way (a proxy drops it) or the game killed right after REPLACE. The
// claim was stored with its id before it was sent; the code is used up at the server, and the
// next start finishes the claim, so the device ends with the restored progress whole.
TEST(RestoreKill, aClaimKilledBeforeItsSnapshotWasWrittenIsFinishedAtTheNextStart) {
    ServerProcess server;
    ASSERT_TRUE(server.start());
    // Forwards the restore requests to the real server; a claim's answer is dropped.
    TestHttpServer proxy;
    std::atomic<int> claimsLost{0};
    proxy.server().Post("/glimzo/restore", [&](const httplib::Request& req, httplib::Response& res) {
        httplib::Client c("127.0.0.1", server.port());
        auto real = c.Post("/glimzo/restore", req.body, "application/json");
        if (!real) return void(res.status = 502);
        if (req.body.find("\"claim\":true") != std::string::npos) {
            ++claimsLost;
            res.status = 502;
            return;
        }
        res.status = real->status;
        res.set_content(real->body, "application/json");
    });
    ASSERT_TRUE(proxy.start());

    const fs::path root = fs::temp_directory_path() / ("glimzo_restore_claim_" + std::to_string(::getpid()));
    const std::string snapshot =
        R"({"version":1,"level":57,"chapter":3,"maxLevel":60,"maxChapter":3,"coins":1234,"dailyDay":4,)"
        R"("dailyLast":1699990000,"dailyStep":1699974000,"shared":true,"giftCodes":["WELCOME50"]})";
    const std::string restored = "57/3/60/3/1234/4/1699990000/1699974000/shared/[\"WELCOME50\"]";
    const std::string old = "12/1/12/1/300/2/1700000000/1699974000/not shared/[]";
    // Settings, "Backup / Restore", RESTORE, the field, CHECK, REPLACE.
    const std::string toReplace =
        "wait 1\ntap 60 1220\nwait 1.2\ntap 360 455\nwait 0.2\ntap 492 405\nwait 0.2\ntap 360 665\n"
        "text CODE\ntap 360 405\nwait 0.2\ntap 228 405\n";
    const struct {
        const char* name;
        bool throughProxy;    // the claim's answer is lost
        const char* afterReplace;
    } cases[] = {
        {"the answer lost on the way, then a kill", true, "wait 0.2\nshot " "LOST\nkill\n"},
        {"killed as the claim goes out", false, "kill\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string code = storeBackup(server.port(), snapshot);
        ASSERT_FALSE(code.empty());

        ASSERT_FALSE(layOldProgress(root).empty());
        httplib::Client direct("127.0.0.1", server.port());
        const fs::path data = root / "data";
        engine::SettingsStore& store = engine::SettingsStore::getInstance();

        auto args = [](const std::string& backend) {
            return std::vector<std::string>{"--clock", "1700010000", "--tz", "Asia/Tokyo", "--seed", "7",
                                            "--backend", backend};
        };
        std::string script = toReplace + c.afterReplace;
        script.replace(script.find("CODE"), 4, code);
        const size_t lost = script.find("LOST");
        if (lost != std::string::npos) script.replace(lost, 4, (root / "lost.png").string());
        gametest::GameRun run = gametest::runGame(
            data.string(), script, args(c.throughProxy ? proxy.url("") : server.url()), (root / "run1.log").string());
        ASSERT_TRUE(run.killed) << "exit code " << run.exitCode;

        ASSERT_TRUE(store.open((data / "settings.db").string()));
        EXPECT_EQ(progressOf(store), old) << "nothing was written yet";
        EXPECT_TRUE(store.has(backup::kPendingClaim)) << "the claim was stored before it was sent";
        store.close();
        if (c.throughProxy) {
            EXPECT_EQ(1, claimsLost.load());
            // The code is used up at the server: another device's claim is refused.
            auto other = direct.Post("/glimzo/restore",
                                     "{\"code\":\"" + code + "\",\"claim\":true,\"claimId\":\"another-device-claim-0001\"}",
                                     "application/json");
            ASSERT_TRUE(other);
            EXPECT_EQ(410, other->status);
        }

        // The next start, with an honest connection: the claim is finished on its own.
        run = gametest::runGame(data.string(), "wait 1.5\nshot " + (root / "next_start.png").string() + "\nquit\n",
                                args(server.url()), (root / "run2.log").string());
        ASSERT_TRUE(run.exited && run.exitCode == 0) << "see " << (root / "run2.log").string();
        ASSERT_TRUE(store.open((data / "settings.db").string()));
        EXPECT_EQ(progressOf(store), restored);
        EXPECT_FALSE(store.has(backup::kPendingClaim));
        store.close();
        // Once finished, the claim is done for good: a third start changes nothing.
        auto again = direct.Post("/glimzo/restore", "{\"code\":\"" + code + "\",\"claim\":false}", "application/json");
        ASSERT_TRUE(again);
        EXPECT_EQ(410, again->status);
    }
    const fs::path keep = fs::temp_directory_path() / "glimzo_backup_shots" / "restore_claim";
    fs::remove_all(keep);
    std::error_code ec;
    fs::rename(root, keep, ec);
    fs::remove_all(root);
}
