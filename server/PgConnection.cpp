// PostgreSQL back end of SqlConnection on libpq. Statements are written with `?` and renumbered
// to `$1, $2, ...`; each distinct statement is prepared once per connection. All values travel as
// text, which keeps the result handling the same as SQLite's.
#include <libpq-fe.h>

#include <unordered_map>

#include "server/SqlConnection.h"

namespace glimzo::server {
namespace {

// `?` outside quoted literals becomes `$n`.
std::string numberPlaceholders(const std::string& sql) {
    // For example, "a = ? AND b = '?' AND c = ?" becomes "a = $1 AND b = '?' AND c = $2". A
    // doubled quote inside a literal flips the flag twice, so the literal stays open.
    std::string out;
    out.reserve(sql.size() + 16);
    int next = 1;
    bool quoted = false;
    for (char c : sql) {
        if (c == '\'') quoted = !quoted;
        if (c == '?' && !quoted) {
            out += '$';
            out += std::to_string(next++);
        } else {
            out += c;
        }
    }
    return out;
}

// Owns the PGconn and closes it on destruction. Prepared statements belong to the server session,
// so the name table lives and dies with this object.
class PgConnection final : public SqlConnection {
public:
    explicit PgConnection(PGconn* conn) : conn_(conn) {}
    ~PgConnection() override { PQfinish(conn_); }

    Dialect dialect() const override { return Dialect::Postgres; }
    // Reports the state libpq last noted, without asking the server; a dropped link shows up only
    // after a call has failed.
    bool usable() const override { return PQstatus(conn_) == CONNECTION_OK; }

    SqlResult run(const std::string& sql, const std::vector<SqlValue>& params) override {
        SqlResult result;
        std::string name;
        // The key is the SQL as the caller wrote it, with `?`, so a repeated statement skips both
        // renumbering and preparing.
        auto found = names_.find(sql);
        if (found != names_.end()) {
            name = found->second;
        } else {
            // Names run s1, s2 and so on. A statement that fails to prepare is not recorded, so
            // the next new one takes the same number.
            name = "s" + std::to_string(names_.size() + 1);
            // Zero declared parameter types leaves the server to infer each type from the
            // statement.
            PGresult* prep = PQprepare(conn_, name.c_str(), numberPlaceholders(sql).c_str(), 0, nullptr);
            bool ok = PQresultStatus(prep) == PGRES_COMMAND_OK;
            // The message must be copied before PQclear, which frees it.
            if (!ok) result.error = PQresultErrorMessage(prep);
            PQclear(prep);
            if (!ok) return result;
            names_.emplace(sql, name);
        }
        // Sized up front because `values` points into these strings; growing the vector later
        // could move them and leave the pointers dangling. An entry that stays null is sent as SQL
        // NULL.
        std::vector<std::string> texts(params.size());
        std::vector<const char*> values(params.size(), nullptr);
        for (size_t i = 0; i < params.size(); ++i) {
            if (params[i].kind == SqlValue::Kind::Int) {
                texts[i] = std::to_string(params[i].integer);
                values[i] = texts[i].c_str();
            } else if (params[i].kind == SqlValue::Kind::Text) {
                values[i] = params[i].text.c_str();
            }
        }
        PGresult* res = PQexecPrepared(conn_, name.c_str(), static_cast<int>(params.size()), values.data(),
                                       nullptr, nullptr, 0);
        collect(res, &result);
        return result;
    }

    // Goes through PQexec, which accepts several statements separated by semicolons and returns
    // the result of the last one run. No placeholders are handled here.
    SqlResult script(const std::string& sql) override {
        SqlResult result;
        collect(PQexec(conn_, sql.c_str()), &result);
        return result;
    }

private:
    // Takes over `res` and clears it on both paths, so callers must not touch it afterwards. A
    // null result is fine: libpq reports it as a fatal error and PQclear ignores it.
    static void collect(PGresult* res, SqlResult* result) {
        ExecStatusType status = PQresultStatus(res);
        if (status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK) {
            result->ok = true;
            int rows = PQntuples(res), columns = PQnfields(res);
            result->rows.reserve(rows);
            for (int r = 0; r < rows; ++r) {
                SqlRow row(columns);
                for (int c = 0; c < columns; ++c)
                    if (!PQgetisnull(res, r, c))
                        row[c] = std::string(PQgetvalue(res, r, c), static_cast<size_t>(PQgetlength(res, r, c)));
                result->rows.push_back(std::move(row));
            }
            // The count is an empty string for commands such as CREATE TABLE, which std::stoll
            // would throw on, hence 0 there.
            const char* tuples = PQcmdTuples(res);
            result->changed = (tuples && *tuples) ? std::stoll(tuples) : 0;
        } else {
            result->error = res ? PQresultErrorMessage(res) : "no result";
            while (!result->error.empty() && result->error.back() == '\n') result->error.pop_back();
        }
        PQclear(res);
    }

    PGconn* conn_;
    std::unordered_map<std::string, std::string> names_;
};

}  // namespace

std::unique_ptr<SqlConnection> openPostgres(const std::string& conninfo, std::string* error) {
    PGconn* conn = PQconnectdb(conninfo.c_str());
    if (PQstatus(conn) != CONNECTION_OK) {
        *error = std::string("cannot connect to PostgreSQL: ") + PQerrorMessage(conn);
        while (!error->empty() && error->back() == '\n') error->pop_back();
        // A failed connection attempt still returns an object that has to be freed, after its
        // message has been read.
        PQfinish(conn);
        return nullptr;
    }
    // From here the wrapper owns `conn`, so the early return below closes it without a PQfinish.
    auto connection = std::make_unique<PgConnection>(conn);
    // Keeps out notices, such as those from CREATE TABLE IF NOT EXISTS, which libpq prints to
    // stderr by default.
    SqlResult quiet = connection->script("SET client_min_messages TO warning");
    if (!quiet.ok) {
        *error = "cannot set up PostgreSQL session: " + quiet.error;
        return nullptr;
    }
    return connection;
}

}  // namespace glimzo::server
