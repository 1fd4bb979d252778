/*
 * Drives the server binary as child processes on one temporary folder and one database address.
 * admin() runs a command to its end and collects its output through a pipe, while start() leaves
 * the child running and reads only its first line to learn the port. pid_ and port_ describe the
 * running server; stop() and kill9() reset both to -1, after which start() may be called again on
 * the same data.
 */
#include "support/ServerProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace fs = std::filesystem;

namespace {

// Runs argv with standard output into `outFd` (or inherited when -1) and standard error
// appended to `errPath` (or inherited when empty); the child's pid.
pid_t spawn(const std::vector<std::string>& argv, int outFd, const std::string& errPath = "") {
    std::vector<char*> raw;
    for (const std::string& a : argv) raw.push_back(const_cast<char*>(a.c_str()));
    raw.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        if (outFd >= 0) dup2(outFd, 1);
        if (!errPath.empty()) {
            int errFd = open(errPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
            if (errFd >= 0) dup2(errFd, 2);
        }
        execv(raw[0], raw.data());
        // _exit skips the exit handlers and buffered output that the child copied from the test
        // process.
        _exit(127);
    }
    return pid;
}

}  // namespace

ServerProcess::ServerProcess(std::string db) {
    char tmpl[] = "/tmp/glimzo-server-test-XXXXXX";
    const char* made = mkdtemp(tmpl);
    dir_ = made ? made : "/tmp";
    media_ = dir_ + "/media";
    fs::create_directories(media_);
    db_ = db.empty() ? "sqlite:" + dir_ + "/server.db" : db;
}

ServerProcess::~ServerProcess() {
    stop();
    std::error_code ec;
    // Only a folder made by mkdtemp matches; the /tmp fallback from the constructor stays.
    if (dir_.rfind("/tmp/glimzo-server-test-", 0) == 0) fs::remove_all(dir_, ec);
}

std::string ServerProcess::binary() {
    // A variable set to an empty string counts as unset.
    if (const char* b = std::getenv("GLIMZO_SERVER_BINARY"); b && *b) return b;
    if (const char* g = std::getenv("GLIMZO_BINARY"); g && *g) return (fs::path(g).parent_path() / "glimzo-server").string();
    return "glimzo-server";
}

int ServerProcess::admin(const std::vector<std::string>& args, std::string* out) const {
    std::vector<std::string> argv = {binary(), "admin", "--db", db_};
    argv.insert(argv.end(), args.begin(), args.end());
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return -1;
    pid_t pid = spawn(argv, pipeFds[1]);
    // The parent must drop its copy of the write end, or the read loop would never see the end of
    // the output.
    close(pipeFds[1]);
    std::string text;
    char buf[4096];
    ssize_t n;
    while ((n = read(pipeFds[0], buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
    close(pipeFds[0]);
    int status = 0;
    // The wait comes after reading to the end: a child with more output than the pipe holds would
    // block on writing, and waiting first would hang both.
    if (pid < 0 || waitpid(pid, &status, 0) < 0) return -1;
    if (out) *out = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool ServerProcess::seedDemo() const { return admin({"demo", "--media", media_}) == 0; }

bool ServerProcess::start(const std::vector<std::string>& extra) {
    // With a server already running this does nothing, and `extra` is ignored.
    if (pid_ > 0) return true;
    // No answer caching: a test sees what the admin tool set at once. A small database pool:
    // many tests share one PostgreSQL cluster at once, and under load every pool grows to its cap.
    std::vector<std::string> argv = {binary(),    "serve", "--db",         db_, "--media",          media_,
                                     "--listen",  "127.0.0.1:0", "--cache-ms", "0", "--db-connections", "8"};
    argv.insert(argv.end(), extra.begin(), extra.end());
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return false;
    pid_ = spawn(argv, pipeFds[1], logPath());
    close(pipeFds[1]);
    std::string line;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd p{pipeFds[0], POLLIN, 0};
        // The 200 ms limit brings a silent server back to the deadline check.
        if (poll(&p, 1, 200) <= 0) continue;
        char buf[256];
        ssize_t n = read(pipeFds[0], buf, sizeof buf);
        // The end of the stream before a newline means that no address line will come, for example
        // because the server exited early.
        if (n <= 0) break;
        line.append(buf, static_cast<size_t>(n));
    }
    close(pipeFds[0]);
    const std::string prefix = "listening on 127.0.0.1:";
    if (line.rfind(prefix, 0) != 0) {
        stop();
        return false;
    }
    port_ = std::atoi(line.c_str() + prefix.size());
    return port_ > 0;
}

int ServerProcess::stop() {
    if (pid_ <= 0) return -1;
    kill(pid_, SIGTERM);
    int status = 0;
    // Bounded: a server that does not stop within 10 s is killed.
    for (int i = 0; i < 1000; ++i) {
        // WNOHANG returns 0 while the server still runs, so the loop sleeps and asks again, up to
        // 1000 times 10 ms.
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            port_ = -1;
            // This is the raw wait status, to be read with WIFEXITED and WEXITSTATUS; 0 means an
            // exit with code 0.
            return status;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill9();
    return -1;
}

void ServerProcess::kill9() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    int status = 0;
    // Collects the dead child so that no zombie remains. The pid is forgotten afterwards, since
    // the system may give it to another process that a later signal would hit.
    waitpid(pid_, &status, 0);
    pid_ = -1;
    port_ = -1;
}

std::string ServerProcess::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}
