// A real glimzo-server process for tests: a fresh folder with its SQLite file (or a given
// database address) and media folder, the admin tool run on it (`admin demo` seeds the demo
// content), and `serve` on 127.0.0.1 with a free port read from its "listening on" line.
// Its log goes to logPath(). Stopped (SIGTERM, then SIGKILL) and its folder removed when destroyed. Used by the server's
// tests and by the game's backend-client tests.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

class ServerProcess {
public:
    // `db` empty: "sqlite:" + a file in the fresh folder.
    explicit ServerProcess(std::string db = "");
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    // The binary: $GLIMZO_SERVER_BINARY, else glimzo-server beside $GLIMZO_BINARY.
    static std::string binary();

    // Runs `glimzo-server admin --db DB ARGS...`; its exit code, standard output in `out`.
    int admin(const std::vector<std::string>& args, std::string* out = nullptr) const;
    // `admin demo --media MEDIA`; true on exit code 0.
    bool seedDemo() const;
    // Starts `serve --db DB --media MEDIA --listen 127.0.0.1:0 --cache-ms 0 --db-connections 8 EXTRA...`
    // and waits (20 s at most)
    // for its port. False when it did not come up.
    bool start(const std::vector<std::string>& extra = {});
    // SIGTERM and wait; returns the exit status as waitpid gives it, or -1 when not running.
    int stop();
    // SIGKILL and wait, for crash tests.
    void kill9();

    int port() const { return port_; }
    pid_t pid() const { return pid_; }
    // "http://127.0.0.1:PORT" followed by `path`.
    std::string url(const std::string& path = "") const;
    const std::string& db() const { return db_; }
    const std::string& media() const { return media_; }
    const std::string& dir() const { return dir_; }
    // Where the server's standard error (its log) goes: server.log in the folder.
    std::string logPath() const { return dir_ + "/server.log"; }

private:
    std::string dir_, db_, media_;
    pid_t pid_ = -1;
    int port_ = -1;
};
