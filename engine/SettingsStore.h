// Settings store: a typed key-value store kept in an SQLite file in the writable folder.
// Every set is its own committed transaction (WAL journal), so a value that `set*` returned for
// survives a crash; a `Transaction` makes several sets reach the file together, or none of them.
// A read never creates a key. Used by the game state and by headless `dump`.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace engine {

class SettingsStore {
public:
    enum class Type { Int, Bool, Double, String };
    struct Entry {
        std::string key;
        Type type;
        long long intValue = 0;   // Int and Bool (0/1)
        double doubleValue = 0;   // Double
        std::string stringValue;  // String
    };

    // The process-wide store. Without an `open` call, the first read or set opens `settings.db`
    // in the writable folder.
    static SettingsStore& getInstance();

    // Opens (or re-opens) the store at `path`. A file that is not a database or fails its
    // integrity check is renamed to "<path>.corrupt-YYYYMMDD-HHMMSS" and a fresh store made (one
    // log line). False when the file cannot be used at all; the store then lives in memory.
    bool open(const std::string& path);
    // Closes the file; reads then give defaults and sets are dropped until `open` is called.
    void close();

    // Typed reads. A missing key gives the default and is not created. A key stored as another
    // type converts: Int, Bool and Double into each other (a Double to Int truncates toward zero
    // and must fit an int); text that parses whole as a number ("12", "2.5"), or as
    // true/false/yes/no/on/off for Bool, converts; anything else gives the default. getString
    // gives any type as text: "12", "true"/"false", or the shortest text of the double.
    // What decides is the value actually in the file, not the type recorded beside it: a row
    // edited by hand to hold text, a blob or NULL follows the same rules (a blob, or NULL other
    // than a stored NaN double, gives the default).
    int getInt(const std::string& key, int defaultValue = 0) const;
    bool getBool(const std::string& key, bool defaultValue = false) const;
    double getDouble(const std::string& key, double defaultValue = 0.0) const;
    std::string getString(const std::string& key, const std::string& defaultValue = "") const;
    // getInt limited to lo..hi: a stored value outside the range is logged and pulled to the
    // nearer end, so arithmetic on it cannot overflow. A missing or unreadable key gives the default.
    int getIntInRange(const std::string& key, int defaultValue, int lo, int hi) const;
    // True when the key is stored (of any type).
    bool has(const std::string& key) const;

    // Each set is one committed transaction; it has reached the file when the call returns.
    void setInt(const std::string& key, int value);
    void setBool(const std::string& key, bool value);
    void setDouble(const std::string& key, double value);
    void setString(const std::string& key, const std::string& value);
    // Deletes the key; later reads give the default.
    void remove(const std::string& key);

    // Groups the sets and removes made while it lives into one transaction: they reach the file
    // together when the outermost Transaction ends, and a crash before that leaves none of them.
    // Reads in between already see the new values. Nesting is allowed (the inner ones join the
    // outer one). Use it wherever one step of the game writes several keys:
    //     { engine::SettingsStore::Transaction tx; store.setInt("a", 1); store.setInt("b", 2); }
    // It holds the store's lock, so keep it to one step of the main thread.
    // A write that fails inside it (a full disk, a damaged file) fails the whole transaction:
    // when the outermost one ends it is rolled back, so none of its writes reach the file and
    // what was there stays whole.
    class Transaction {
    public:
        explicit Transaction(SettingsStore& store = SettingsStore::getInstance());
        ~Transaction();
        Transaction(const Transaction&) = delete;
        Transaction& operator=(const Transaction&) = delete;
        // Ends it now (the destructor then does nothing): true when every write made inside
        // it so far succeeded and, for the outermost one, reached the file.
        bool commit();

    private:
        SettingsStore& store_;
        bool ended_ = false;
    };

    // Every key with its type and value, ordered by key.
    std::vector<Entry> entries() const;

    ~SettingsStore();
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

private:
    SettingsStore();
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace engine
