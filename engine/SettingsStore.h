// Settings store: a typed key-value store kept in an SQLite file in the writable folder.
// Every set is its own committed transaction (WAL journal), so a value that `set*` returned for
// survives a crash. A read never creates a key. Used by the game state and by headless `dump`.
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

    // The process-wide store. Opens `settings.db` in the writable folder on first use.
    static SettingsStore& getInstance();

    // Opens (or re-opens) the store at `path`. A corrupt file is moved aside and a fresh one made.
    bool open(const std::string& path);
    void close();

    int getInt(const std::string& key, int defaultValue = 0) const;
    bool getBool(const std::string& key, bool defaultValue = false) const;
    double getDouble(const std::string& key, double defaultValue = 0.0) const;
    std::string getString(const std::string& key, const std::string& defaultValue = "") const;
    bool has(const std::string& key) const;

    void setInt(const std::string& key, int value);
    void setBool(const std::string& key, bool value);
    void setDouble(const std::string& key, double value);
    void setString(const std::string& key, const std::string& value);
    void remove(const std::string& key);

    // Every key with its type and value, ordered by key.
    std::vector<Entry> entries() const;

    ~SettingsStore();

private:
    SettingsStore();
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace engine
