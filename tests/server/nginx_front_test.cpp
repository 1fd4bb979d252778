// The front for a real deployment, as shipped (packaging/server/nginx-glimzo.conf): Debian's nginx
// over TLS on loopback in front of two glimzo-server processes on one PostgreSQL database. The
// gift-code race stays exact through it, media come from the folder, and when one server is
// killed in the middle of a burst the other serves on and nothing answered is lost. nginx runs
// from a folder of its own (unprivileged; under root as `nobody`); the tests skip when it cannot.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "server/server_fixture.h"
#include "support/ServerProcess.h"

using namespace servertest;
namespace fs = std::filesystem;

namespace {

int freePort() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    int port = -1;
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    close(fd);
    return port;
}

void replaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// nginx started from the shipped configuration, with only what a test machine must change: the
// addresses, the certificate, the media folder, and the per-address limits (every client of a
// test comes from 127.0.0.1; the limits themselves are nginx's to keep).
class NginxFront {
public:
    ~NginxFront() { stop(); }

    // Empty when it runs; else why it cannot.
    std::string start(const std::vector<int>& upstreamPorts, const std::string& media) {
        const char* binary = "/usr/sbin/nginx";
        if (access(binary, X_OK) != 0) return "no nginx (Debian package nginx)";
        char tmpl[] = "/tmp/glimzo-nginx-XXXXXX";
        if (!mkdtemp(tmpl)) return "no temporary folder";
        dir_ = tmpl;
        std::string cert = dir_ + "/cert.pem", key = dir_ + "/key.pem";
        std::string cmd = "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 -keyout " + key +
                          " -out " + cert + " >/dev/null 2>&1";
        if (std::system(cmd.c_str()) != 0) return "openssl could not make a test certificate";

        std::ifstream in(sourceDir() + "/packaging/server/nginx-glimzo.conf");
        std::stringstream text;
        text << in.rdbuf();
        std::string conf = text.str();
        if (conf.empty()) return "the shipped nginx configuration is missing";
        port_ = freePort();
        replaceAll(conf, "listen 80;", "listen 127.0.0.1:" + std::to_string(freePort()) + ";");
        replaceAll(conf, "listen [::]:80;", "");
        replaceAll(conf, "listen 443 ssl http2;", "listen 127.0.0.1:" + std::to_string(port_) + " ssl http2;");
        replaceAll(conf, "listen [::]:443 ssl http2;", "");
        replaceAll(conf, "/etc/letsencrypt/live/play.example.com/fullchain.pem", cert);
        replaceAll(conf, "/etc/letsencrypt/live/play.example.com/privkey.pem", key);
        replaceAll(conf, "/var/lib/glimzo-server/media/", media + "/");
        replaceAll(conf, "rate=50r/s", "rate=100000r/s");
        replaceAll(conf, "limit_conn glimzo_conn 256;", "limit_conn glimzo_conn 4096;");
        std::string servers;
        for (int p : upstreamPorts)
            servers += "    server 127.0.0.1:" + std::to_string(p) + " max_fails=2 fail_timeout=10s;\n";
        size_t first = conf.find("    server 127.0.0.1:8080");
        size_t last = conf.find("\n", conf.find("    server 127.0.0.1:8081"));
        if (first == std::string::npos || last == std::string::npos) return "the upstream block changed shape";
        conf.replace(first, last + 1 - first, servers);
        std::ofstream(dir_ + "/glimzo.conf") << conf;

        std::ofstream main(dir_ + "/nginx.conf");
        main << "pid " << dir_ << "/nginx.pid;\nerror_log " << dir_ << "/error.log warn;\nworker_processes 2;\n"
             << "events { worker_connections 4096; }\nhttp {\n  access_log off;\n";
        for (const char* temp : {"client_body", "proxy", "fastcgi", "uwsgi", "scgi"})
            main << "  " << temp << "_temp_path " << dir_ << "/" << temp << ";\n";
        main << "  include " << dir_ << "/glimzo.conf;\n}\n";
        main.close();

        std::string run = std::string(binary) + " -p " + dir_ + " -c " + dir_ + "/nginx.conf -e " + dir_ + "/error.log";
        if (geteuid() == 0) {
            // nginx should not run as root: the folder and the files it reads go to `nobody`.
            if (std::system(("chown -R nobody " + dir_).c_str()) != 0) return "cannot hand the folder to nobody";
            run = "runuser -u nobody -- " + run;
        }
        if (std::system((run + " > " + dir_ + "/start.log 2>&1").c_str()) != 0) {
            std::ifstream log(dir_ + "/start.log");
            std::stringstream why;
            why << log.rdbuf();
            return "nginx did not start: " + why.str();
        }
        for (int i = 0; i < 500; ++i) {
            std::ifstream pidFile(dir_ + "/nginx.pid");
            if (pidFile >> pid_ && pid_ > 0) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (pid_ <= 0) return "nginx wrote no pid file";
        return {};
    }

    void stop() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            for (int i = 0; i < 500 && kill(pid_, 0) == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (kill(pid_, 0) == 0) kill(pid_, SIGKILL);
            pid_ = -1;
        }
        std::error_code ec;
        if (dir_.rfind("/tmp/glimzo-nginx-", 0) == 0) fs::remove_all(dir_, ec);
        dir_.clear();
    }

    std::unique_ptr<httplib::SSLClient> client() const {
        auto c = std::make_unique<httplib::SSLClient>("127.0.0.1", port_);
        c->enable_server_certificate_verification(true);
        c->set_ca_cert_path((dir_ + "/cert.pem").c_str());
        c->set_connection_timeout(5, 0);
        c->set_read_timeout(20, 0);
        return c;
    }

private:
    std::string dir_;
    int port_ = -1;
    pid_t pid_ = -1;
};

// Two servers on one fresh PostgreSQL database behind nginx; the test skips when either is
// missing.
struct Front {
    std::string db;
    std::unique_ptr<ServerProcess> a, b;
    NginxFront nginx;

    std::string up(const std::string& database) {
        db = database;
        a = std::make_unique<ServerProcess>(db);
        b = std::make_unique<ServerProcess>(db);
        // nginx reads the media folder of the first; under root it runs as `nobody`.
        if (geteuid() == 0) fs::permissions(a->dir(), fs::perms(0755));
        for (ServerProcess* s : {a.get(), b.get()})
            if (!s->start({"--trusted-proxy", "127.0.0.1", "--gift-fail-limit", "0"})) return "a server did not start";
        return nginx.start({a->port(), b->port()}, a->media());
    }
};

int usedCount(const ServerProcess& s, const std::string& code) {
    std::string shown;
    if (s.admin({"giftcode", "show", code}, &shown) != 0) return -1;
    size_t at = shown.find("used: ");
    return at == std::string::npos ? -1 : std::atoi(shown.c_str() + at + 6);
}

}  // namespace

TEST(NginxFront, theGiftRaceStaysExactAndMediaComeFromTheFolder) {
    GLIMZO_DATABASE_OR_SKIP(Backend::Postgres, db);
    Front f;
    std::string why = f.up(db);
    if (why.find("nginx") != std::string::npos || why.find("openssl") != std::string::npos) GTEST_SKIP() << why;
    ASSERT_EQ("", why);
    std::ofstream(f.a->media() + "/hello.txt") << "from the folder";
    if (geteuid() == 0) fs::permissions(f.a->media() + "/hello.txt", fs::perms(0644));
    auto c = f.nginx.client();
    auto media = c->Get("/media/hello.txt");
    ASSERT_TRUE(media) << httplib::to_string(media.error());
    EXPECT_EQ(200, media->status);
    EXPECT_EQ("from the folder", media->body);
    auto health = c->Get("/health");
    ASSERT_TRUE(health);
    EXPECT_EQ(200, health->status);

    const int uses = 40, clients = 256;
    ASSERT_EQ(0, f.a->admin({"giftcode", "add", "RACE", "--coins", "5", "--kind", "0", "--uses", std::to_string(uses)}));
    std::atomic<int> paid{0}, refused{0}, other{0};
    std::mutex gate;
    std::condition_variable open;
    bool go = false;
    std::vector<std::thread> threads;
    for (int i = 0; i < clients; ++i)
        threads.emplace_back([&] {
            auto client = f.nginx.client();
            {
                std::unique_lock<std::mutex> lock(gate);
                open.wait(lock, [&] { return go; });
            }
            auto res = client->Get("/Trelmo/GiftCode/getGift.php?typeOS=1&package=p&giftcode=RACE");
            if (res && res->status == 200 && res->body == "[5,0]")
                ++paid;
            else if (res && res->status == 200)
                ++refused;
            else
                ++other;
        });
    {
        std::lock_guard<std::mutex> lock(gate);
        go = true;
    }
    open.notify_all();
    for (auto& t : threads) t.join();
    EXPECT_EQ(uses, paid.load());
    EXPECT_EQ(clients - uses, refused.load());
    EXPECT_EQ(0, other.load());
    EXPECT_EQ(uses, usedCount(*f.a, "RACE"));
}

TEST(NginxFront, whenOneServerIsKilledMidBurstTheOtherServesOnAndNothingAnsweredIsLost) {
    GLIMZO_DATABASE_OR_SKIP(Backend::Postgres, db);
    Front f;
    std::string why = f.up(db);
    if (why.find("nginx") != std::string::npos || why.find("openssl") != std::string::npos) GTEST_SKIP() << why;
    ASSERT_EQ("", why);
    ASSERT_EQ(0, f.a->admin({"giftcode", "add", "BURST", "--coins", "7", "--kind", "0", "--uses", "100000"}));
    // Sixteen clients redeem through nginx; once 300 redemptions were answered server A is
    // killed. The clients go on through failures, 3,000 requests and 60 s at most in all.
    const int clients = 16;
    std::atomic<int> paid{0}, paidAfterKill{0}, sent{0}, failed{0};
    std::atomic<bool> killed{false};
    std::mutex killLock;
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    std::vector<std::thread> threads;
    for (int t = 0; t < clients; ++t)
        threads.emplace_back([&] {
            auto c = f.nginx.client();
            c->set_keep_alive(true);
            while (sent++ < 3000 && std::chrono::steady_clock::now() < until) {
                auto res = c->Get("/Trelmo/GiftCode/getGift.php?typeOS=1&package=p&giftcode=BURST");
                if (!res || res->status != 200 || res->body != "[7,0]") {
                    ++failed;
                    continue;
                }
                ++paid;
                if (killed) ++paidAfterKill;
                if (paid >= 300 && !killed) {
                    std::lock_guard<std::mutex> lock(killLock);
                    if (!killed) {
                        f.a->kill9();
                        killed = true;
                    }
                }
            }
        });
    for (auto& t : threads) t.join();
    ASSERT_TRUE(killed) << "the burst ended before the kill";
    // The other server took over: most of the burst after the kill was paid.
    EXPECT_GT(paidAfterKill.load(), 1000);
    // Every answered redemption is in the database; at most one per client was in flight at
    // the killed server, counted there without its answer arriving.
    int used = usedCount(*f.b, "BURST");
    EXPECT_GE(used, paid.load());
    EXPECT_LE(used, paid.load() + clients);
    EXPECT_LE(failed.load(), 3 * clients) << "only requests caught at the killed server fail";
}
