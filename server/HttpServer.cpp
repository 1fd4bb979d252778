#include "server/HttpServer.h"

#include <httplib.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <deque>
#include <fstream>
#include <sstream>
#include <thread>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "server/Media.h"
#include "server/Packs.h"
#include "server/PushPoll.h"
#include "protocol/Snapshot.h"

namespace glimzo::server {
namespace {

// Longest value accepted for any query key; e-mails, push ids and codes are far shorter.
constexpr size_t kMaxValue = 256;
constexpr size_t kMaxGiftCode = 64;
// A backup body: a snapshot with 200 gift codes of 15 characters is about 4 KiB.
constexpr size_t kMaxBackupBody = protocol::kMaxBackupBody;

// Reads the query of one request; the first problem found is kept for the 400 answer. Messages
// name the key, never the value (which may be an e-mail or a push id).
class Query {
public:
    explicit Query(const httplib::Request& req) : req_(req) {}

    std::string text(const char* key, bool required, size_t maxLength = kMaxValue) {
        if (!req_.has_param(key)) {
            if (required) fail(std::string("missing ") + key);
            return {};
        }
        std::string value = req_.get_param_value(key);
        if (value.size() > maxLength) fail(std::string(key) + " is too long");
        for (unsigned char c : value)
            if (c < 0x20 || c == 0x7f) {
                fail(std::string(key) + " holds control characters");
                break;
            }
        return value;
    }

    int64_t integer(const char* key, bool required, int64_t min, int64_t max) {
        if (!req_.has_param(key)) {
            if (required) fail(std::string("missing ") + key);
            return 0;
        }
        std::string value = req_.get_param_value(key);
        if (value.empty() || value.size() > 19) return fail(std::string(key) + " is not a whole number"), 0;
        size_t i = (value[0] == '-') ? 1 : 0;
        if (i == value.size()) return fail(std::string(key) + " is not a whole number"), 0;
        for (size_t j = i; j < value.size(); ++j)
            if (value[j] < '0' || value[j] > '9') return fail(std::string(key) + " is not a whole number"), 0;
        errno = 0;
        long long n = std::strtoll(value.c_str(), nullptr, 10);
        if (errno == ERANGE || n < min || n > max) return fail(std::string(key) + " is out of range"), 0;
        return n;
    }

    // A decimal number such as the game's "3.3".
    void number(const char* key) {
        if (!req_.has_param(key)) return;
        std::string value = req_.get_param_value(key);
        char* end = nullptr;
        if (value.empty() || value.size() > 32) return fail(std::string(key) + " is not a number");
        std::strtod(value.c_str(), &end);
        if (!end || *end != '\0') fail(std::string(key) + " is not a number");
    }

    bool failed() const { return !problem_.empty(); }
    const std::string& problem() const { return problem_; }

private:
    void fail(const std::string& problem) {
        if (problem_.empty()) problem_ = problem;
    }

    const httplib::Request& req_;
    std::string problem_;
};

void send(httplib::Response& res, const Answer& answer) {
    res.status = answer.status;
    res.set_header("Cache-Control", "no-store");
    res.set_content(answer.body, "application/json");
}

bool hostHeaderIsPlain(const std::string& host) {
    if (host.empty() || host.size() > 255) return false;
    for (char c : host) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
                  c == ':' || c == '[' || c == ']';
        if (!ok) return false;
    }
    return true;
}

}  // namespace

std::function<void()> widenListenBacklog(httplib::Server& server) {
    auto fd = std::make_shared<int>(-1);
    server.set_socket_options([fd](socket_t sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        *fd = sock;
    });
    return [fd] {
        // listen() on a listening socket only changes its backlog (Linux).
        if (*fd >= 0) ::listen(*fd, 4096);
    };
}

bool parseListen(const std::string& text, std::string* host, int* port) {
    size_t colon;
    if (!text.empty() && text[0] == '[') {
        size_t close = text.find(']');
        if (close == std::string::npos || close + 1 >= text.size() || text[close + 1] != ':') return false;
        *host = text.substr(1, close - 1);
        colon = close + 1;
    } else {
        colon = text.rfind(':');
        if (colon == std::string::npos || colon == 0) return false;
        *host = text.substr(0, colon);
        if (host->find(':') != std::string::npos) return false;  // a bare IPv6 address needs brackets
    }
    std::string digits = text.substr(colon + 1);
    if (digits.empty() || digits.size() > 5 || host->empty()) return false;
    for (char c : digits)
        if (c < '0' || c > '9') return false;
    *port = std::stoi(digits);
    return *port <= 65535;
}

std::unique_ptr<HttpServer> HttpServer::create(const ServeOptions& options, std::string* error) {
    std::unique_ptr<HttpServer> server(new HttpServer());
    server->options_ = options;
    if (options.media.empty()) {
        *error = "--media DIR is needed";
        return nullptr;
    }
    if (options.tlsCert.empty() != options.tlsKey.empty()) {
        *error = "--tls-cert and --tls-key go together";
        return nullptr;
    }
    // SQLite connections cost a file handle and a page cache each: one per worker keeps readers
    // from waiting for one another. PostgreSQL's connections are the database's to share.
    int connections = options.dbConnections;
    if (options.db.rfind("sqlite:", 0) == 0)
        connections = std::max(connections, options.threads > 0 ? options.threads : static_cast<int>(kDefaultThreads));
    server->store_ = Store::open(options.db, error, connections);
    if (!server->store_) return nullptr;
    server->rules_ = std::make_unique<Rules>(*server->store_, options.rules);
    PushWakeups::Settings wake;
    if (server->store_->dialect() == Dialect::Postgres) wake.listenAddress = options.db;
    wake.sweepInterval = std::chrono::milliseconds(std::max(50, options.pushSweepMillis));
    // cpp-httplib gives each held poll a worker of its own: a quarter of the workers at most,
    // and never the last one, so the other endpoints always find workers.
    unsigned threads = options.threads > 0 ? static_cast<unsigned>(options.threads) : kDefaultThreads;
    int workerShare = threads >= 2 ? std::max(1, static_cast<int>(threads / 4)) : 0;
    server->maxHeldPolls_ = std::max(0, std::min(options.maxHeldPolls, workerShare));
    wake.maxHeld = static_cast<size_t>(server->maxHeldPolls_);
    server->wakeups_ = std::make_unique<PushWakeups>(*server->store_, wake);
    PushWakeups* wakeups = server->wakeups_.get();
    server->store_->setPushObserver([wakeups](int64_t id, const std::string& device) { wakeups->pushQueued(id, device); });
    server->wakeups_->start();
    if (!options.tlsCert.empty()) {
        auto tls = std::make_unique<httplib::SSLServer>(options.tlsCert.c_str(), options.tlsKey.c_str());
        if (!tls->is_valid()) {
            *error = "cannot use the TLS certificate or key (" + options.tlsCert + ", " + options.tlsKey + ")";
            return nullptr;
        }
        server->http_ = std::move(tls);
    } else {
        server->http_ = std::make_unique<httplib::Server>();
    }
    server->installRoutes();
    return server;
}

HttpServer::~HttpServer() {
    if (store_) store_->setPushObserver(nullptr);
    wakeups_.reset();
}

int HttpServer::bind(std::string* error) {
    boundPort_ = options_.port == 0 ? http_->bind_to_any_port(options_.host.c_str())
                                    : (http_->bind_to_port(options_.host.c_str(), options_.port) ? options_.port : -1);
    if (boundPort_ > 0) widenBacklog_();
    if (boundPort_ <= 0) {
        *error = "cannot listen on " + options_.host + ":" + std::to_string(options_.port);
        boundPort_ = -1;
    }
    return boundPort_;
}

std::string HttpServer::listenAddress() const {
    std::string host = options_.host.find(':') != std::string::npos ? "[" + options_.host + "]" : options_.host;
    return host + ":" + std::to_string(boundPort_);
}

bool HttpServer::run() { return http_->listen_after_bind(); }

void HttpServer::stop() {
    wakeups_->stop();
    http_->stop();
}

std::string HttpServer::mediaBase(const std::string& hostHeader) const {
    if (!options_.publicUrl.empty()) return options_.publicUrl;
    std::string scheme = options_.tlsCert.empty() ? "http://" : "https://";
    bool wildcard = options_.host == "0.0.0.0" || options_.host == "::";
    if (wildcard && hostHeaderIsPlain(hostHeader)) return scheme + hostHeader;
    return scheme + listenAddress();
}

std::string HttpServer::clientAddress(const httplib::Request& req) const {
    const auto& trusted = options_.trustedProxies;
    if (std::find(trusted.begin(), trusted.end(), req.remote_addr) == trusted.end()) return req.remote_addr;
    std::string forwarded = req.get_header_value("X-Forwarded-For");
    // The last entry is the one the trusted proxy added; those before it came from the client.
    size_t comma = forwarded.rfind(',');
    std::string last = forwarded.substr(comma == std::string::npos ? 0 : comma + 1);
    size_t begin = last.find_first_not_of(' '), end = last.find_last_not_of(' ');
    if (begin == std::string::npos) return req.remote_addr;
    last = last.substr(begin, end - begin + 1);
    if (last.size() > 64 || last.find_first_not_of("0123456789abcdefABCDEF.:") != std::string::npos)
        return req.remote_addr;
    return last;
}

void HttpServer::installRoutes() {
    httplib::Server& s = *http_;
    unsigned threads = options_.threads > 0 ? static_cast<unsigned>(options_.threads) : kDefaultThreads;
    s.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
    // Without this every keep-alive answer waits for the peer's delayed acknowledgement.
    s.set_tcp_nodelay(true);
    widenBacklog_ = widenListenBacklog(s);
    s.set_keep_alive_max_count(100);
    s.set_keep_alive_timeout(5);
    s.set_read_timeout(10, 0);
    s.set_write_timeout(10, 0);
    s.set_payload_max_length(64 * 1024);

    if (options_.accessLog) {
        s.set_logger([](const httplib::Request& req, const httplib::Response& res) {
            // The path only: query strings carry e-mails and push ids.
            std::fprintf(stderr, "%s %s %d\n", req.method.c_str(), req.path.c_str(), res.status);
        });
    }
    s.set_error_handler([](const httplib::Request&, httplib::Response& res) {
        if (res.body.empty()) {
            const char* text = res.status == 404 ? "not found" : "bad request";
            res.set_content(errorAnswer(res.status, text).body, "application/json");
        }
    });

    s.Get("/Trelmo/processRequest.php", [this](const httplib::Request& req, httplib::Response& res) {
        Query q(req);
        int64_t cmd = q.integer("cmd", true, 0, 1);
        q.integer("typeos", false, -1000000, 1000000);
        q.integer("typeadmob", false, -1000000, 1000000);
        q.number("version");
        q.text("user", false);
        q.text("country", false);
        q.text("orientation", false);
        if (cmd == 0) {
            std::string package = q.text("package", true);
            if (q.failed()) return send(res, errorAnswer(400, q.problem()));
            if (package.empty()) return send(res, errorAnswer(400, "empty package"));
            return send(res, rules_->appInfo(package));
        }
        q.integer("local", false, -1000000, 1000000);
        std::string idApp = q.text("idapp", false);
        if (q.failed()) return send(res, errorAnswer(400, q.problem()));
        send(res, rules_->houseAd(idApp, mediaBase(req.get_header_value("Host"))));
    });

    s.Get("/Trelmo/getEvent.php", [this](const httplib::Request& req, httplib::Response& res) {
        Query q(req);
        int64_t id = q.integer("idEvent", true, 1, INT64_MAX);
        q.text("orientation", false);
        if (q.failed()) return send(res, errorAnswer(400, q.problem()));
        send(res, rules_->event(id, mediaBase(req.get_header_value("Host"))));
    });

    s.Get("/Trelmo/GiftCode/getGift.php", [this](const httplib::Request& req, httplib::Response& res) {
        Query q(req);
        q.integer("typeOS", false, -1000000, 1000000);
        q.text("package", false);
        std::string code = q.text("giftcode", true, kMaxGiftCode);
        if (q.failed()) return send(res, errorAnswer(400, q.problem()));
        send(res, rules_->giftCode(code, clientAddress(req)));
    });

    s.Get("/Trelmo/playersupport/addPlayer.php", [this](const httplib::Request& req, httplib::Response& res) {
        Query q(req);
        Player p;
        p.name = q.text("name", false);
        p.email = q.text("gmail", true);
        p.country = q.text("country", false);
        p.gender = q.text("male", false);
        if (q.failed()) return send(res, errorAnswer(400, q.problem()));
        if (p.email.empty()) return send(res, errorAnswer(400, "empty gmail"));
        send(res, rules_->addPlayer(p, clientAddress(req)));
    });

    s.Get("/numbra/updateIdOneSignal.php", [this](const httplib::Request& req, httplib::Response& res) {
        Query q(req);
        std::string email = q.text("name", false);
        std::string pushId = q.text("idOnesignal", true);
        if (q.failed()) return send(res, errorAnswer(400, q.problem()));
        if (pushId.empty()) return send(res, errorAnswer(400, "empty idOnesignal"));
        send(res, rules_->updatePushId(email, pushId, clientAddress(req)));
    });

    // Progress backups, under our own path: the game's fixed paths above belong to its protocol.
    s.Post("/glimzo/backup", [this](const httplib::Request& req, httplib::Response& res) {
        if (req.body.size() > kMaxBackupBody) return send(res, errorAnswer(413, "body too large"));
        send(res, rules_->backup(req.body, clientAddress(req)));
    });
    s.Post("/glimzo/restore", [this](const httplib::Request& req, httplib::Response& res) {
        if (req.body.size() > kMaxBackupBody) return send(res, errorAnswer(413, "body too large"));
        send(res, rules_->restore(req.body, clientAddress(req)));
    });
    s.Get(protocol::kBackupStatusPath, [this](const httplib::Request& req, httplib::Response& res) {
        Query q(req);
        std::string code = q.text("code", true, 64);
        if (q.failed()) return send(res, errorAnswer(400, q.problem()));
        send(res, rules_->backupStatus(code, clientAddress(req)));
    });

    installPushPoll();

    s.Get("/health", [this](const httplib::Request&, httplib::Response& res) {
        if (store_->ping()) return send(res, Answer{200, "{\"status\":\"ok\"}"});
        send(res, errorAnswer(503, "storage unavailable"));
    });

    s.Get(R"(/media/(.*))", [this](const httplib::Request& req, httplib::Response& res) {
        std::optional<std::string> file = resolveMediaPath(options_.media, req.matches[1]);
        if (!file) return send(res, errorAnswer(404, "not found"));
        std::ifstream in(*file, std::ios::binary);
        std::ostringstream data;
        data << in.rdbuf();
        if (!in.good() && !in.eof()) return send(res, errorAnswer(500, "cannot read file"));
        res.set_header("Cache-Control", "public, max-age=300");
        res.set_content(data.str(), mediaContentType(*file));
    });
}

// The desktop push channel: a long poll per device, held on the wake-up hub (PushWakeups) until
// a push that concerns the device is queued anywhere on the database, its wait runs out or the
// server stops. cpp-httplib answers on the worker that read the request, so that worker runs
// the poll's store steps and waits for its answer.
void HttpServer::installPushPoll() {
    http_->Get("/glimzo/push/poll", [this](const httplib::Request& req, httplib::Response& res) {
        Query q(req);
        PushPoll::Request poll;
        poll.device = q.text("device", true, kMaxDeviceIdLength);
        poll.ack = q.integer("ack", false, 0, INT64_MAX);
        poll.waitSeconds = req.has_param("wait") ? q.integer("wait", false, 0, INT64_MAX) : kMaxPollWait;
        if (q.failed()) return send(res, errorAnswer(400, q.problem()));
        if (!isDeviceId(poll.device)) return send(res, errorAnswer(400, "device must be 1 to 64 of A-Z a-z 0-9 . _ -"));
        poll.mediaBase = mediaBase(req.get_header_value("Host"));
        poll.address = clientAddress(req);

        struct Mailbox {
            std::mutex mutex;
            std::condition_variable changed;
            std::deque<std::function<void()>> tasks;
            std::optional<Answer> answer;
        };
        auto box = std::make_shared<Mailbox>();
        PushPoll::start(
            *store_, *rules_, *wakeups_, poll,
            [box](std::function<void()> task) {
                std::lock_guard<std::mutex> lock(box->mutex);
                box->tasks.push_back(std::move(task));
                box->changed.notify_one();
            },
            [box](Answer answer) {
                std::lock_guard<std::mutex> lock(box->mutex);
                box->answer = std::move(answer);
                box->changed.notify_one();
            });
        std::unique_lock<std::mutex> lock(box->mutex);
        for (;;) {
            box->changed.wait(lock, [&] { return box->answer || !box->tasks.empty(); });
            if (box->answer) break;
            std::function<void()> task = std::move(box->tasks.front());
            box->tasks.pop_front();
            lock.unlock();
            task();
            lock.lock();
        }
        if (box->answer->status == 503) res.set_header("Retry-After", "5");
        send(res, *box->answer);
    });
}

}  // namespace glimzo::server
