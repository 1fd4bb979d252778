// SQLite back end of SqlConnection: one file, WAL journal, synchronous=FULL so that a committed
// redemption survives a power cut, and a busy time-out so that writers from other connections
// and processes queue instead of failing.
#include <sqlite3.h>

#include <chrono>
#include <thread>
#include <unordered_map>

#include "server/SqlConnection.h"

namespace glimzo::server {
namespace {

class SqliteConnection final : public SqlConnection {
public:
    explicit SqliteConnection(sqlite3* db) : db_(db) {}
    ~SqliteConnection() override {
        for (auto& entry : statements_) sqlite3_finalize(entry.second);
        sqlite3_close_v2(db_);
    }

    Dialect dialect() const override { return Dialect::Sqlite; }
    bool usable() const override { return usable_; }

    SqlResult run(const std::string& sql, const std::vector<SqlValue>& params) override {
        SqlResult result;
        sqlite3_stmt* stmt = prepared(sql, &result.error);
        if (!stmt) return result;
        for (size_t i = 0; i < params.size(); ++i) {
            const SqlValue& p = params[i];
            int index = static_cast<int>(i) + 1;
            if (p.kind == SqlValue::Kind::Int)
                sqlite3_bind_int64(stmt, index, p.integer);
            else if (p.kind == SqlValue::Kind::Text)
                sqlite3_bind_text(stmt, index, p.text.data(), static_cast<int>(p.text.size()), SQLITE_TRANSIENT);
            else
                sqlite3_bind_null(stmt, index);
        }
        int rc;
        // The busy handler waits for other writers; a few retries cover the rare busy answer
        // it gives up on (a lock held across the whole time-out by a slow disk).
        for (int attempt = 0;; ++attempt) {
            result.rows.clear();
            while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
                int columns = sqlite3_column_count(stmt);
                SqlRow row(columns);
                for (int c = 0; c < columns; ++c) {
                    if (sqlite3_column_type(stmt, c) == SQLITE_NULL) continue;
                    const unsigned char* text = sqlite3_column_text(stmt, c);
                    row[c] = std::string(reinterpret_cast<const char*>(text),
                                         static_cast<size_t>(sqlite3_column_bytes(stmt, c)));
                }
                result.rows.push_back(std::move(row));
            }
            if ((rc == SQLITE_BUSY || rc == SQLITE_LOCKED) && attempt < 5 && result.rows.empty()) {
                sqlite3_reset(stmt);
                std::this_thread::sleep_for(std::chrono::milliseconds(20 * (attempt + 1)));
                continue;
            }
            break;
        }
        if (rc == SQLITE_DONE) {
            result.ok = true;
            result.changed = sqlite3_changes(db_);
        } else {
            result.error = sqlite3_errmsg(db_);
            if (rc == SQLITE_CORRUPT || rc == SQLITE_NOTADB || rc == SQLITE_IOERR) usable_ = false;
        }
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
        return result;
    }

    SqlResult script(const std::string& sql) override {
        SqlResult result;
        char* message = nullptr;
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message) == SQLITE_OK) {
            result.ok = true;
        } else {
            result.error = message ? message : sqlite3_errmsg(db_);
        }
        sqlite3_free(message);
        return result;
    }

private:
    sqlite3_stmt* prepared(const std::string& sql, std::string* error) {
        auto found = statements_.find(sql);
        if (found != statements_.end()) return found->second;
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v3(db_, sql.c_str(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &stmt,
                               nullptr) != SQLITE_OK) {
            *error = sqlite3_errmsg(db_);
            sqlite3_finalize(stmt);
            return nullptr;
        }
        statements_.emplace(sql, stmt);
        return stmt;
    }

    sqlite3* db_;
    std::unordered_map<std::string, sqlite3_stmt*> statements_;
    bool usable_ = true;
};

}  // namespace

std::unique_ptr<SqlConnection> openSqlite(const std::string& path, std::string* error) {
    // Memory statistics take a global lock on every allocation, which makes the connections
    // of all worker threads queue behind each other; nothing here reads them. It has to be set
    // before SQLite initialises; later calls are refused harmlessly.
    static const bool configured = [] {
        sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
        return true;
    }();
    (void)configured;
    sqlite3* db = nullptr;
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
        *error = "cannot open " + path + ": " + (db ? sqlite3_errmsg(db) : "out of memory");
        sqlite3_close_v2(db);
        return nullptr;
    }
    sqlite3_busy_timeout(db, 10000);
    auto connection = std::make_unique<SqliteConnection>(db);
    SqlResult setup = connection->script(
        "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; PRAGMA foreign_keys=ON;");
    if (!setup.ok) {
        *error = "cannot set up " + path + ": " + setup.error;
        return nullptr;
    }
    return connection;
}

}  // namespace glimzo::server
