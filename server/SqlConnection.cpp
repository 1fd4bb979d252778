// Opening a connection by address, and reading result cells.
#include "server/SqlConnection.h"

#include <cstdlib>

namespace glimzo::server {

// The prefix picks the back end. SQLite gets the path after "sqlite:", PostgreSQL the address
// whole.
std::unique_ptr<SqlConnection> openConnection(const std::string& address, std::string* error) {
    if (address.rfind("sqlite:", 0) == 0) {
        std::string path = address.substr(7);
        if (path.empty()) {
            *error = "sqlite: needs a file path (sqlite:PATH)";
            return nullptr;
        }
        return openSqlite(path, error);
    }
    if (address.rfind("postgresql://", 0) == 0 || address.rfind("postgres://", 0) == 0)
        return openPostgres(address, error);
    *error = "unknown database address (use sqlite:PATH or postgresql://...)";
    return nullptr;
}

// The whole text must be a number: "12" gives 12, "12x" the fallback.
int64_t cellInt(const std::optional<std::string>& cell, int64_t fallback) {
    if (!cell || cell->empty()) return fallback;
    char* end = nullptr;
    long long v = std::strtoll(cell->c_str(), &end, 10);
    return (end && *end == '\0') ? v : fallback;
}

// NULL and an empty text come out the same; a caller that must tell them apart has to test the
// cell.
std::string cellText(const std::optional<std::string>& cell) { return cell ? *cell : std::string(); }

}  // namespace glimzo::server
