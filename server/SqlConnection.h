// One database connection as the store sees it: statements written with `?` placeholders,
// parameters bound as values, results handed back as text. SqliteConnection and PgConnection
// implement it; Store keeps a pool of them and holds all SQL of the server.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace glimzo::server {

enum class Dialect { Sqlite, Postgres };

// A bound parameter: NULL, a 64-bit integer or a text.
struct SqlValue {
    enum class Kind { Null, Int, Text };
    Kind kind = Kind::Null;
    int64_t integer = 0;
    std::string text;

    SqlValue() = default;
    SqlValue(int64_t v) : kind(Kind::Int), integer(v) {}
    SqlValue(int v) : kind(Kind::Int), integer(v) {}
    SqlValue(bool v) : kind(Kind::Int), integer(v ? 1 : 0) {}
    SqlValue(std::string v) : kind(Kind::Text), text(std::move(v)) {}
    SqlValue(const char* v) : kind(Kind::Text), text(v) {}
    static SqlValue null() { return SqlValue(); }
    static SqlValue optionalInt(const std::optional<int64_t>& v) { return v ? SqlValue(*v) : SqlValue(); }
};

using SqlRow = std::vector<std::optional<std::string>>;

struct SqlResult {
    bool ok = false;
    std::string error;
    std::vector<SqlRow> rows;
    int64_t changed = 0;  // rows written by an INSERT, UPDATE or DELETE
};

class SqlConnection {
public:
    virtual ~SqlConnection() = default;
    virtual Dialect dialect() const = 0;
    // Runs one statement with `?` placeholders. Prepared statements are kept per connection.
    virtual SqlResult run(const std::string& sql, const std::vector<SqlValue>& params = {}) = 0;
    // Runs a script of several statements without parameters (migrations).
    virtual SqlResult script(const std::string& sql) = 0;
    // False once the connection is known to be unusable; the pool then drops it.
    virtual bool usable() const = 0;
};

// Opens a connection for a database address: "sqlite:PATH" or "postgresql://..." (also
// "postgres://..."). Null with `error` set when the address is malformed or the open fails.
std::unique_ptr<SqlConnection> openConnection(const std::string& address, std::string* error);

// Opens a SQLite file (WAL, synchronous=FULL, busy time-out) or a PostgreSQL connection.
std::unique_ptr<SqlConnection> openSqlite(const std::string& path, std::string* error);
std::unique_ptr<SqlConnection> openPostgres(const std::string& conninfo, std::string* error);

// Whole-number reading of a result cell; `fallback` for NULL or text that is not a number.
int64_t cellInt(const std::optional<std::string>& cell, int64_t fallback = 0);
std::string cellText(const std::optional<std::string>& cell);

}  // namespace glimzo::server
