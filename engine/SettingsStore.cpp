#include "engine/SettingsStore.h"

#include <sqlite3.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <sys/stat.h>

#include "engine/FileUtils.h"
#include "engine/Log.h"

namespace engine {
namespace {

// Type codes as stored in the `type` column; never renumber them, files on players' machines use them.
int typeCode(SettingsStore::Type t) {
    switch (t) {
        case SettingsStore::Type::Int: return 0;
        case SettingsStore::Type::Bool: return 1;
        case SettingsStore::Type::Double: return 2;
        case SettingsStore::Type::String: return 3;
    }
    return 3;
}

// The reverse of typeCode, so a new type needs a case in both. An unknown code leaves *out
// untouched, and fill then treats the row as unreadable.
bool typeFromCode(int code, SettingsStore::Type* out) {
    switch (code) {
        case 0: *out = SettingsStore::Type::Int; return true;
        case 1: *out = SettingsStore::Type::Bool; return true;
        case 2: *out = SettingsStore::Type::Double; return true;
        case 3: *out = SettingsStore::Type::String; return true;
        default: return false;
    }
}

std::string trimmed(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return s.substr(b, e - b);
}

// Whole-string number parse: "12", "-3", "2.5", "1e3". Partial text ("12abc") does not count.
bool parseNumber(const std::string& text, double* out, bool* integral, long long* asInt) {
    std::string t = trimmed(text);
    // Without this test strtoll would give 0 for an empty text with end already on the terminator,
    // and a blank setting would count as the number 0.
    if (t.empty()) return false;
    errno = 0;
    char* end = nullptr;
    long long ll = strtoll(t.c_str(), &end, 10);
    // The integer parse goes first to keep all 64 bits, which a double cannot do above 2^53. It
    // stops at the point in "2.5" and at the e in "1e3", and strtod then gets the whole text.
    if (errno == 0 && end && *end == '\0') {
        *integral = true;
        *asInt = ll;
        *out = static_cast<double>(ll);
        return true;
    }
    errno = 0;
    end = nullptr;
    double d = strtod(t.c_str(), &end);
    // On this path *asInt is not set, so callers must look at *integral before they read it.
    if (end && *end == '\0' && end != t.c_str() && errno != ERANGE) {
        *integral = false;
        *out = d;
        return true;
    }
    return false;
}

bool doubleToInt(double d, int* out) {
    // The bounds allow for truncation: 2147483647.9 becomes 2147483647 and -2147483648.5 becomes
    // -2147483648, while 2147483648.0 is refused. The test must come before the cast, because
    // converting a NaN or an out-of-range double to int is undefined.
    if (!std::isfinite(d) || d >= 2147483648.0 || d <= -2147483649.0) return false;
    *out = static_cast<int>(d);  // truncates toward zero
    return true;
}

int clampToInt(long long v) {
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return static_cast<int>(v);
}

std::string formatDouble(double d) {
    if (std::isnan(d)) return "nan";
    if (std::isinf(d)) return d > 0 ? "inf" : "-inf";
    // Shortest text that reads back as the same double.
    char buf[40];
    // 0.1 is done at 15 digits, while 0.1 + 0.2 needs 17 and gives 0.30000000000000004. Seventeen
    // significant digits are enough for any finite double.
    for (int precision = 15; precision <= 17; ++precision) {
        snprintf(buf, sizeof buf, "%.*g", precision, d);
        if (strtod(buf, nullptr) == d) break;
    }
    return buf;
}

std::string lowered(const std::string& s) {
    std::string out = trimmed(s);
    for (char& c : out) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string timeStamp() {
    time_t now = time(nullptr);
    struct tm tmv;
    localtime_r(&now, &tmv);
    char buf[32];
    strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &tmv);
    return buf;
}

}  // namespace

struct SettingsStore::Impl {
    mutable std::recursive_mutex mutex;
    sqlite3* db = nullptr;
    std::string path;
    sqlite3_stmt* getStmt = nullptr;
    sqlite3_stmt* setStmt = nullptr;
    sqlite3_stmt* removeStmt = nullptr;
    sqlite3_stmt* listStmt = nullptr;
    // Open Transaction objects, and whether the outermost one began a transaction on `db`.
    int txDepth = 0;
    bool txOpen = false;
    // A write inside the open transaction failed: it ends in a rollback.
    bool txFailed = false;

    // One stored value as read from the file.
    struct Value {
        Type type = Type::String;
        long long i = 0;
        double d = 0;
        std::string s;
    };

    void closeDb() {
        // Statements are finalized first, because sqlite3_close_v2 would otherwise keep the
        // connection alive until the last of them is gone. With nothing open this does nothing.
        for (sqlite3_stmt** st : {&getStmt, &setStmt, &removeStmt, &listStmt}) {
            if (*st) sqlite3_finalize(*st);
            *st = nullptr;
        }
        if (db) sqlite3_close_v2(db);  // rolls back a transaction still open
        db = nullptr;
        // Tells the destructor of a Transaction still in scope that nothing is left to commit.
        txOpen = false;
    }

    // Opens `file` and makes sure it is a sound store. On failure leaves nothing open and fills `why`.
    bool tryOpen(const std::string& file, std::string* why, bool* corrupt) {
        *corrupt = false;
        int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
        int rc = sqlite3_open_v2(file.c_str(), &db, flags, nullptr);
        if (rc != SQLITE_OK) {
            *why = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
            closeDb();
            return false;
        }
        sqlite3_busy_timeout(db, 5000);
        // integrity_check also is the first read of the file, so "file is not a database" shows here.
        sqlite3_stmt* check = nullptr;
        rc = sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &check, nullptr);
        std::string verdict;
        if (rc == SQLITE_OK) {
            rc = sqlite3_step(check);
            // A sound database gives one row reading "ok"; otherwise the first row describes a
            // problem, which is enough for the log. The text is copied here because finalizing the
            // statement frees it.
            if (rc == SQLITE_ROW) {
                const unsigned char* t = sqlite3_column_text(check, 0);
                verdict = t ? reinterpret_cast<const char*>(t) : "";
                rc = SQLITE_OK;
            }
        }
        if (check) sqlite3_finalize(check);
        if (rc != SQLITE_OK) {
            *why = sqlite3_errmsg(db);
            // The low byte is the primary code within an extended one: 267 & 0xff is 11,
            // SQLITE_CORRUPT. Other errors here leave *corrupt false, so open does not move the
            // file aside for them.
            int code = rc & 0xff;
            *corrupt = code == SQLITE_NOTADB || code == SQLITE_CORRUPT;
            closeDb();
            return false;
        }
        if (verdict != "ok") {
            *why = "integrity check: " + verdict;
            *corrupt = true;
            closeDb();
            return false;
        }
        // In WAL mode synchronous=FULL syncs the log at each commit, so each set outside a
        // Transaction costs a sync of its own. The value column has no declared type, which makes
        // SQLite keep integers, reals and text as they were bound; fill relies on that to tell
        // them apart.
        const char* setup =
            "PRAGMA journal_mode=WAL;"
            "PRAGMA synchronous=FULL;"
            "CREATE TABLE IF NOT EXISTS settings ("
            " key TEXT PRIMARY KEY NOT NULL,"
            " type INTEGER NOT NULL,"
            " value)";
        char* err = nullptr;
        rc = sqlite3_exec(db, setup, nullptr, nullptr, &err);
        if (rc != SQLITE_OK) {
            *why = err ? err : sqlite3_errstr(rc);
            sqlite3_free(err);
            int code = rc & 0xff;
            *corrupt = code == SQLITE_NOTADB || code == SQLITE_CORRUPT;
            closeDb();
            return false;
        }
        struct {
            sqlite3_stmt** st;
            const char* sql;
        } statements[] = {
            {&getStmt, "SELECT type, value FROM settings WHERE key = ?1"},
            {&setStmt,
             "INSERT INTO settings(key, type, value) VALUES(?1, ?2, ?3)"
             " ON CONFLICT(key) DO UPDATE SET type = excluded.type, value = excluded.value"},
            {&removeStmt, "DELETE FROM settings WHERE key = ?1"},
            {&listStmt, "SELECT key, type, value FROM settings ORDER BY key"},
        };
        for (auto& s : statements) {
            rc = sqlite3_prepare_v3(db, s.sql, -1, SQLITE_PREPARE_PERSISTENT, s.st, nullptr);
            if (rc != SQLITE_OK) {
                // A table of that name with other columns: the file is not one of ours.
                *why = sqlite3_errmsg(db);
                *corrupt = true;
                closeDb();
                return false;
            }
        }
        return true;
    }

    // Moves a damaged file and its journal files aside so a fresh store can take the name.
    static std::string moveAside(const std::string& file) {
        std::string target = file + ".corrupt-" + timeStamp();
        std::string unique = target;
        struct stat st;
        for (int n = 2; stat(unique.c_str(), &st) == 0; ++n) unique = target + "-" + std::to_string(n);
        if (rename(file.c_str(), unique.c_str()) != 0) {
            // Cannot rename: remove it instead so the game can still keep settings.
            ::remove(file.c_str());
            unique.clear();
        }
        // The journals must go too, since SQLite finds them by the database name and would meet
        // the old ones beside the fresh file. They follow the damaged file under its new name, or
        // are deleted when that file was not kept.
        for (const char* suffix : {"-wal", "-shm"}) {
            std::string side = file + suffix;
            if (stat(side.c_str(), &st) != 0) continue;
            if (unique.empty() || rename(side.c_str(), (unique + suffix).c_str()) != 0) ::remove(side.c_str());
        }
        return unique;
    }

    // Opens the store if needed and reads one key under the lock; the copy is used after it.
    bool lookup(const SettingsStore& self, const std::string& key, Value* out) {
        std::lock_guard<std::recursive_mutex> lock(mutex);
        ensureOpen(self);
        return read(key, out);
    }

    bool read(const std::string& key, Value* out) const {
        if (!db || !getStmt) return false;
        sqlite3_reset(getStmt);
        sqlite3_bind_text(getStmt, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
        bool found = false;
        int rc = sqlite3_step(getStmt);
        if (rc == SQLITE_ROW) {
            found = fill(getStmt, 0, out);
        } else if (rc != SQLITE_DONE) {
            log("SettingsStore: reading \"%s\" failed: %s", key.c_str(), sqlite3_errmsg(db));
        }
        // Ends the read. A SELECT left on its row would hold on to its snapshot of the file and
        // keep WAL checkpoints from finishing.
        sqlite3_reset(getStmt);
        sqlite3_clear_bindings(getStmt);
        return found;
    }

    // Reads the type and value columns starting at `col`. False when the row holds nothing we can
    // read: an unknown type code, a blob, or NULL (other than a NaN double). The value in the file
    // decides what it is: a number-typed row edited to hold text reads as that text, so the
    // documented conversions apply to it too.
    static bool fill(sqlite3_stmt* st, int col, Value* out) {
        Type declared;
        if (!typeFromCode(sqlite3_column_int(st, col), &declared)) return false;
        switch (sqlite3_column_type(st, col + 1)) {
            case SQLITE_INTEGER:
                out->i = sqlite3_column_int64(st, col + 1);
                out->d = static_cast<double>(out->i);
                // An integer keeps a declared Bool or Double and is an Int otherwise, so a row
                // marked as a string but holding 5 reads as Int 5. For a declared Double, d was
                // filled above.
                out->type = declared == Type::Bool || declared == Type::Double ? declared : Type::Int;
                return true;
            case SQLITE_FLOAT:
                out->d = sqlite3_column_double(st, col + 1);
                out->type = Type::Double;
                return true;
            case SQLITE_TEXT: {
                const unsigned char* t = sqlite3_column_text(st, col + 1);
                out->s = t ? std::string(reinterpret_cast<const char*>(t), sqlite3_column_bytes(st, col + 1)) : "";
                out->type = Type::String;
                return true;
            }
            case SQLITE_NULL:
                // SQLite keeps NaN as NULL.
                if (declared != Type::Double) return false;
                out->d = std::nan("");
                out->type = Type::Double;
                return true;
            default:
                return false;
        }
    }

    // Runs one statement of transaction control; false (with a log line) when it fails.
    bool control(const char* sql) {
        char* err = nullptr;
        int rc = sqlite3_exec(db, sql, nullptr, nullptr, &err);
        if (rc != SQLITE_OK) log("SettingsStore: %s failed: %s", sql, err ? err : sqlite3_errstr(rc));
        sqlite3_free(err);
        return rc == SQLITE_OK;
    }

    void write(const std::string& key, Type type, long long i, double d, const std::string* s) {
        if (!db || !setStmt) {
            log("SettingsStore: no store open; \"%s\" not saved", key.c_str());
            return;
        }
        sqlite3_reset(setStmt);
        sqlite3_bind_text(setStmt, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int(setStmt, 2, typeCode(type));
        if (s) {
            sqlite3_bind_text(setStmt, 3, s->data(), static_cast<int>(s->size()), SQLITE_TRANSIENT);
        } else if (type == Type::Double) {
            sqlite3_bind_double(setStmt, 3, d);
        } else {
            sqlite3_bind_int64(setStmt, 3, i);
        }
        // Outside an explicit transaction each statement is its own committed transaction.
        int rc = sqlite3_step(setStmt);
        if (rc != SQLITE_DONE) {
            log("SettingsStore: saving \"%s\" failed: %s", key.c_str(), sqlite3_errmsg(db));
            if (txDepth > 0) txFailed = true;
        }
        sqlite3_reset(setStmt);
        sqlite3_clear_bindings(setStmt);
    }

    // The first use without an explicit `open` opens the default file. After `close` nothing
    // re-opens behind the caller's back.
    void ensureOpen(const SettingsStore& self) {
        if (db || !path.empty()) return;
        const_cast<SettingsStore&>(self).open(FileUtils::getInstance().writableDir() + "settings.db");
    }
};

SettingsStore::SettingsStore() : impl_(new Impl) {}

SettingsStore::~SettingsStore() { close(); }

SettingsStore& SettingsStore::getInstance() {
    static SettingsStore instance;
    return instance;
}

bool SettingsStore::open(const std::string& path) {
    std::lock_guard<std::recursive_mutex> lock(impl_->mutex);
    impl_->closeDb();
    impl_->path = path;
    std::string why;
    bool corrupt = false;
    if (impl_->tryOpen(path, &why, &corrupt)) return true;
    // Just a file judged corrupt gives up its name, and the second attempt then creates an empty
    // store there. A file that failed for another reason stays where it is.
    if (corrupt) {
        std::string moved = Impl::moveAside(path);
        log("SettingsStore: %s is damaged (%s); moved aside to %s and starting a fresh store", path.c_str(),
            why.c_str(), moved.empty() ? "(removed)" : moved.c_str());
        if (impl_->tryOpen(path, &why, &corrupt)) return true;
    }
    // The folder is unusable: keep settings in memory for this session so play goes on.
    log("SettingsStore: cannot open %s (%s); settings are kept in memory for this session", path.c_str(),
        why.c_str());
    // Gets and sets work on this store as usual, but its content is gone once it is closed, which
    // is why the result is still false.
    impl_->tryOpen(":memory:", &why, &corrupt);
    return false;
}

void SettingsStore::close() {
    std::lock_guard<std::recursive_mutex> lock(impl_->mutex);
    impl_->closeDb();
}

int SettingsStore::getInt(const std::string& key, int defaultValue) const {
    Impl::Value v;
    if (!impl_->lookup(*this, key, &v)) return defaultValue;
    switch (v.type) {
        // A stored integer beyond the int range is pulled to the nearest end, while a text such as
        // "3000000000" gives the default below.
        case Type::Int: return clampToInt(v.i);
        case Type::Bool: return v.i != 0 ? 1 : 0;
        case Type::Double: {
            int out;
            return doubleToInt(v.d, &out) ? out : defaultValue;
        }
        case Type::String: {
            double d;
            bool integral;
            long long ll;
            if (!parseNumber(v.s, &d, &integral, &ll)) return defaultValue;
            if (integral) return (ll > INT_MAX || ll < INT_MIN) ? defaultValue : static_cast<int>(ll);
            int out;
            return doubleToInt(d, &out) ? out : defaultValue;
        }
    }
    return defaultValue;
}

bool SettingsStore::getBool(const std::string& key, bool defaultValue) const {
    Impl::Value v;
    if (!impl_->lookup(*this, key, &v)) return defaultValue;
    switch (v.type) {
        case Type::Int:
        case Type::Bool: return v.i != 0;
        // NaN compares unequal to 0.0 and would otherwise count as true.
        case Type::Double: return std::isnan(v.d) ? defaultValue : v.d != 0.0;
        case Type::String: {
            // Words match in any case and with blanks around them, so " YES " is true. Other text
            // is tried as a number: "2" is true, "0.0" is false, and "maybe" gives the default.
            std::string t = lowered(v.s);
            if (t == "true" || t == "yes" || t == "on") return true;
            if (t == "false" || t == "no" || t == "off") return false;
            double d;
            bool integral;
            long long ll;
            if (parseNumber(t, &d, &integral, &ll)) return integral ? ll != 0 : d != 0.0;
            return defaultValue;
        }
    }
    return defaultValue;
}

double SettingsStore::getDouble(const std::string& key, double defaultValue) const {
    Impl::Value v;
    if (!impl_->lookup(*this, key, &v)) return defaultValue;
    switch (v.type) {
        case Type::Int:
        case Type::Bool: return static_cast<double>(v.i);
        case Type::Double: return v.d;
        case Type::String: {
            double d;
            bool integral;
            long long ll;
            return parseNumber(v.s, &d, &integral, &ll) ? d : defaultValue;
        }
    }
    return defaultValue;
}

std::string SettingsStore::getString(const std::string& key, const std::string& defaultValue) const {
    Impl::Value v;
    if (!impl_->lookup(*this, key, &v)) return defaultValue;
    switch (v.type) {
        case Type::Int: return std::to_string(v.i);
        case Type::Bool: return v.i != 0 ? "true" : "false";
        case Type::Double: return formatDouble(v.d);
        case Type::String: return v.s;
    }
    return defaultValue;
}

int SettingsStore::getIntInRange(const std::string& key, int defaultValue, int lo, int hi) const {
    // The default goes through the same range check: a default of 50 with the range 0..10 comes
    // back as 10 when the key is absent. The stored value is not changed. Callers must pass lo no
    // greater than hi.
    int v = getInt(key, defaultValue);
    if (v >= lo && v <= hi) return v;
    int pulled = v < lo ? lo : hi;
    log("SettingsStore: \"%s\" holds %d, outside %d..%d; using %d", key.c_str(), v, lo, hi, pulled);
    return pulled;
}

bool SettingsStore::has(const std::string& key) const {
    std::lock_guard<std::recursive_mutex> lock(impl_->mutex);
    impl_->ensureOpen(*this);
    Impl::Value v;
    // True just for a row that fill can read; a blob or an unknown type code counts as absent, as
    // it does for the getters.
    return impl_->read(key, &v);
}

void SettingsStore::setInt(const std::string& key, int value) {
    std::lock_guard<std::recursive_mutex> lock(impl_->mutex);
    impl_->ensureOpen(*this);
    impl_->write(key, Type::Int, value, 0, nullptr);
}

void SettingsStore::setBool(const std::string& key, bool value) {
    std::lock_guard<std::recursive_mutex> lock(impl_->mutex);
    impl_->ensureOpen(*this);
    impl_->write(key, Type::Bool, value ? 1 : 0, 0, nullptr);
}

void SettingsStore::setDouble(const std::string& key, double value) {
    std::lock_guard<std::recursive_mutex> lock(impl_->mutex);
    impl_->ensureOpen(*this);
    impl_->write(key, Type::Double, 0, value, nullptr);
}

void SettingsStore::setString(const std::string& key, const std::string& value) {
    std::lock_guard<std::recursive_mutex> lock(impl_->mutex);
    impl_->ensureOpen(*this);
    impl_->write(key, Type::String, 0, 0, &value);
}

void SettingsStore::remove(const std::string& key) {
    std::lock_guard<std::recursive_mutex> lock(impl_->mutex);
    impl_->ensureOpen(*this);
    if (!impl_->db || !impl_->removeStmt) return;
    sqlite3_stmt* st = impl_->removeStmt;
    sqlite3_reset(st);
    sqlite3_bind_text(st, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    if (sqlite3_step(st) != SQLITE_DONE) {
        log("SettingsStore: removing \"%s\" failed: %s", key.c_str(), sqlite3_errmsg(impl_->db));
        if (impl_->txDepth > 0) impl_->txFailed = true;
    }
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
}

SettingsStore::Transaction::Transaction(SettingsStore& store) : store_(store) {
    Impl& impl = *store_.impl_;
    impl.mutex.lock();
    impl.ensureOpen(store_);
    if (impl.txDepth++ == 0) {
        impl.txFailed = false;
        if (impl.db) impl.txOpen = impl.control("BEGIN IMMEDIATE");
    }
}

SettingsStore::Transaction::~Transaction() { commit(); }

bool SettingsStore::Transaction::commit() {
    Impl& impl = *store_.impl_;
    if (ended_) return !impl.txFailed;
    ended_ = true;
    bool ok = !impl.txFailed;
    if (--impl.txDepth == 0) {
        if (impl.txOpen) {
            impl.txOpen = false;
            if (impl.txFailed) {
                log("SettingsStore: a write inside a transaction failed; none of its writes are kept");
                impl.control("ROLLBACK");
            } else if (!impl.control("COMMIT")) {
                // A failed commit leaves SQLite's transaction open; roll it back so later sets commit again.
                impl.control("ROLLBACK");
                ok = false;
            }
        } else {
            ok = false;  // BEGIN failed: each write went on its own
        }
    }
    impl.mutex.unlock();
    return ok;
}

std::vector<SettingsStore::Entry> SettingsStore::entries() const {
    std::lock_guard<std::recursive_mutex> lock(impl_->mutex);
    impl_->ensureOpen(*this);
    std::vector<Entry> out;
    if (!impl_->db || !impl_->listStmt) return out;
    sqlite3_stmt* st = impl_->listStmt;
    sqlite3_reset(st);
    while (sqlite3_step(st) == SQLITE_ROW) {
        Impl::Value v;
        // The columns here are key, type and value, so fill starts at column 1. Rows it cannot
        // read are left out, in line with has.
        if (!Impl::fill(st, 1, &v)) continue;
        Entry e;
        const unsigned char* k = sqlite3_column_text(st, 0);
        e.key = k ? std::string(reinterpret_cast<const char*>(k), sqlite3_column_bytes(st, 0)) : "";
        e.type = v.type;
        // Just the member that matches the type is set, with a Bool reduced to 0 or 1.
        if (v.type == Type::Int) e.intValue = v.i;
        if (v.type == Type::Bool) e.intValue = v.i != 0 ? 1 : 0;
        if (v.type == Type::Double) e.doubleValue = v.d;
        if (v.type == Type::String) e.stringValue = v.s;
        out.push_back(std::move(e));
    }
    sqlite3_reset(st);
    return out;
}

}  // namespace engine
