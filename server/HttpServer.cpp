#include "server/HttpServer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <strings.h>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "protocol/Snapshot.h"
#include "server/Media.h"
#include "server/Packs.h"
#include "server/PushPoll.h"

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
    explicit Query(const HttpRequest& req) : req_(req) {}

    std::string text(const char* key, bool required, size_t maxLength = kMaxValue) {
        if (!req_.has(key)) {
            if (required) fail(std::string("missing ") + key);
            return {};
        }
        std::string value = req_.param(key);
        if (value.size() > maxLength) fail(std::string(key) + " is too long");
        for (unsigned char c : value)
            if (c < 0x20 || c == 0x7f) {
                fail(std::string(key) + " holds control characters");
                break;
            }
        return value;
    }

    int64_t integer(const char* key, bool required, int64_t min, int64_t max) {
        if (!req_.has(key)) {
            if (required) fail(std::string("missing ") + key);
            return 0;
        }
        std::string value = req_.param(key);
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

    // A decimal number such as the game's "3.3", as given.
    std::string number(const char* key) {
        if (!req_.has(key)) return {};
        std::string value = req_.param(key);
        char* end = nullptr;
        if (value.empty() || value.size() > 32) return fail(std::string(key) + " is not a number"), std::string();
        std::strtod(value.c_str(), &end);
        if (!end || *end != '\0') fail(std::string(key) + " is not a number");
        return value;
    }

    bool failed() const { return !problem_.empty(); }
    const std::string& problem() const { return problem_; }

private:
    void fail(const std::string& problem) {
        if (problem_.empty()) problem_ = problem;
    }

    const HttpRequest& req_;
    std::string problem_;
};

HttpReply replyOf(Answer answer) {
    HttpReply reply;
    reply.status = answer.status;
    reply.body = std::move(answer.body);
    reply.headers.emplace_back("Cache-Control", "no-store");
    return reply;
}

void send(const Responder& res, Answer answer) { res.send(replyOf(std::move(answer))); }

// The query of /Trelmo/processRequest.php, read the same way on both paths.
struct ProcessRequest {
    std::string problem;  // the 400 answer's message, when not empty
    int64_t cmd = 0;
    std::string version, package, idApp;
};

ProcessRequest readProcessRequest(const HttpRequest& req) {
    Query q(req);
    ProcessRequest r;
    r.cmd = q.integer("cmd", true, 0, 1);
    q.integer("typeos", false, -1000000, 1000000);
    q.integer("typeadmob", false, -1000000, 1000000);
    r.version = q.number("version");
    q.text("user", false);
    q.text("country", false);
    q.text("orientation", false);
    if (r.cmd == 0) {
        r.package = q.text("package", true);
        if (q.failed()) r.problem = q.problem();
        else if (r.package.empty()) r.problem = "empty package";
        return r;
    }
    q.integer("local", false, -1000000, 1000000);
    r.idApp = q.text("idapp", false);
    if (q.failed()) r.problem = q.problem();
    return r;
}

// The Host header ends up inside addresses in JSON answers, so only the characters of host names,
// ports and bracketed IPv6 hosts pass. A slash, quote or space makes mediaBase() fall back on the
// listening address.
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

// Writes *host before the port is checked, so a false return can leave the outputs changed. Port 0
// is accepted and makes bind() pick a free one.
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
    // At most five digits, so stoi cannot overflow; 99999 still gets past this line and is refused
    // by the last comparison.
    if (digits.empty() || digits.size() > 5 || host->empty()) return false;
    for (char c : digits)
        if (c < '0' || c > '9') return false;
    *port = std::stoi(digits);
    return *port <= 65535;
}

MediaRange mediaRange(const std::string& header, uint64_t size) {
    MediaRange range;
    if (header.size() < 6 || strncasecmp(header.c_str(), "bytes=", 6) != 0) return range;
    std::string spec = header.substr(6);
    // Several ranges (overlapping or not) are answered with the whole file, once.
    if (spec.find(',') != std::string::npos) return range;
    size_t begin = spec.find_first_not_of(" \t"), end = spec.find_last_not_of(" \t");
    if (begin == std::string::npos) return range;
    spec = spec.substr(begin, end - begin + 1);
    size_t dash = spec.find('-');
    if (dash == std::string::npos) return range;
    auto number = [](const std::string& digits, uint64_t* out) {
        if (digits.empty() || digits.size() > 18 || digits.find_first_not_of("0123456789") != std::string::npos)
            return false;
        *out = std::stoull(digits);
        return true;
    };
    std::string from = spec.substr(0, dash), to = spec.substr(dash + 1);
    uint64_t first = 0, last = 0;
    if (from.empty()) {
        // The last N bytes.
        if (!number(to, &last)) return range;
        if (last == 0 || size == 0) return MediaRange{MediaRange::Unsatisfiable, 0, 0};
        return MediaRange{MediaRange::Part, size - std::min(last, size), size - 1};
    }
    if (!number(from, &first)) return range;
    if (to.empty()) last = UINT64_MAX;
    else if (!number(to, &last) || last < first) return range;
    if (first >= size) return MediaRange{MediaRange::Unsatisfiable, 0, 0};
    return MediaRange{MediaRange::Part, first, std::min(last, size - 1)};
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
    unsigned threads = options.threads > 0 ? static_cast<unsigned>(options.threads) : kDefaultThreads;
    // SQLite connections cost a file handle and a page cache each: one per worker keeps readers
    // from waiting for one another. PostgreSQL's connections are the database's to share.
    int connections = options.dbConnections;
    if (options.db.rfind("sqlite:", 0) == 0) connections = std::max(connections, static_cast<int>(threads));
    server->store_ = Store::open(options.db, error, connections);
    if (!server->store_) return nullptr;
    server->rules_ = std::make_unique<Rules>(*server->store_, options.rules);
    PushWakeups::Settings wake;
    if (server->store_->dialect() == Dialect::Postgres) wake.listenAddress = options.db;
    wake.sweepInterval = std::chrono::milliseconds(std::max(50, options.pushSweepMillis));
    // A held poll takes no worker: only the hub's own cap bounds them.
    server->maxHeldPolls_ = std::max(0, options.maxHeldPolls);
    wake.maxHeld = static_cast<size_t>(server->maxHeldPolls_);
    server->wakeups_ = std::make_unique<PushWakeups>(*server->store_, wake);
    PushWakeups* wakeups = server->wakeups_.get();
    server->store_->setPushObserver([wakeups](int64_t id, const std::string& device) { wakeups->pushQueued(id, device); });
    server->wakeups_->start();

    NetworkOptions net;
    net.host = options.host;
    net.port = options.port;
    net.tlsCert = options.tlsCert;
    net.tlsKey = options.tlsKey;
    net.ioThreads = options.ioThreads;
    net.workerThreads = static_cast<int>(threads);
    net.trustedProxies = options.trustedProxies;
    net.accessLog = options.accessLog;
    net.limits = options.limits;
    HttpServer* self = server.get();
    server->network_ = HttpNetwork::create(
        net, [self](const HttpRequest& req, Responder responder) { self->handle(req, std::move(responder)); }, error,
        [self](const HttpRequest& req) { return self->handleFast(req); },
        [self](const HttpRequest& req, const Responder& responder) { return self->handOver(req, responder); });
    if (!server->network_) return nullptr;
    server->installRoutes();
    return server;
}

HttpServer::~HttpServer() {
    if (wakeups_) wakeups_->stop();
    // The network goes first: it finishes the answers under way, which may still use the rules.
    network_.reset();
    if (store_) store_->setPushObserver(nullptr);
    wakeups_.reset();
}

int HttpServer::bind(std::string* error) {
    boundPort_ = network_->bind(error);
    bool wildcard = options_.host == "0.0.0.0" || options_.host == "::";
    fixedMediaBase_.clear();
    if (boundPort_ > 0 && (!options_.publicUrl.empty() || !wildcard)) fixedMediaBase_ = mediaBase("");
    return boundPort_;
}

std::string HttpServer::listenAddress() const {
    std::string host = options_.host.find(':') != std::string::npos ? "[" + options_.host + "]" : options_.host;
    return host + ":" + std::to_string(boundPort_);
}

bool HttpServer::run() { return network_->run(); }

void HttpServer::stop() {
    // The held polls are answered first; the network then lets their answers go out.
    wakeups_->stop();
    network_->stop();
}

std::string HttpServer::mediaBase(const std::string& hostHeader) const {
    if (!fixedMediaBase_.empty()) return fixedMediaBase_;
    if (!options_.publicUrl.empty()) return options_.publicUrl;
    std::string scheme = options_.tlsCert.empty() ? "http://" : "https://";
    bool wildcard = options_.host == "0.0.0.0" || options_.host == "::";
    if (wildcard && hostHeaderIsPlain(hostHeader)) return scheme + hostHeader;
    return scheme + listenAddress();
}

const HttpServer::Route* HttpServer::route(const HttpRequest& req, std::string* allowed) const {
    const std::string& method = req.method == "HEAD" ? std::string("GET") : req.method;
    for (const Route& route : routes_) {
        bool match = route.prefix ? req.path.rfind(route.path, 0) == 0 : req.path == route.path;
        if (!match) continue;
        if (route.method == method) return &route;
        if (allowed) *allowed += (allowed->empty() ? "" : ", ") + route.method;
    }
    return nullptr;
}

std::optional<HttpReply> HttpServer::handleFast(const HttpRequest& req) const {
    const Route* found = route(req, nullptr);
    if (!found || !found->fast) return std::nullopt;
    return found->fast(req);
}

bool HttpServer::handOver(const HttpRequest& req, const Responder& responder) const {
    const Route* found = route(req, nullptr);
    return found && found->handOver && found->handOver(req, responder);
}

void HttpServer::handle(const HttpRequest& req, Responder responder) {
    std::string allowed;
    if (const Route* found = route(req, &allowed)) return found->handler(req, std::move(responder));
    if (allowed.empty()) return responder.send(jsonError(404, "not found"));
    HttpReply reply = jsonError(405, "method not allowed");
    reply.headers.emplace_back("Allow", allowed);
    responder.send(std::move(reply));
}

void HttpServer::installRoutes() {
    auto get = [this](const char* path, Handler handler, FastHandler fast = nullptr, HandOver handOver = nullptr) {
        routes_.push_back({"GET", path, false, std::move(handler), std::move(fast), std::move(handOver)});
    };
    auto post = [this](const char* path, Handler handler) {
        routes_.push_back({"POST", path, false, std::move(handler), nullptr, nullptr});
    };

    // App info and house ads: the answers in the rules' cache (fresh for --cache-ms) are given
    // from memory; a miss or a stale entry goes to the pool, which asks the store.
    get("/Trelmo/processRequest.php", [this](const HttpRequest& req, Responder res) {
        ProcessRequest r = readProcessRequest(req);
        if (!r.problem.empty()) return send(res, errorAnswer(400, r.problem));
        if (r.cmd == 0) return send(res, rules_->appInfo(r.package, r.version));
        send(res, rules_->houseAd(r.idApp, mediaBase(req.header("Host"))));
    }, [this](const HttpRequest& req) -> std::optional<HttpReply> {
        ProcessRequest r = readProcessRequest(req);
        if (!r.problem.empty()) return std::nullopt;
        if (r.cmd == 0) {
            std::optional<Answer> cached = rules_->cachedAppInfo(r.package, r.version);
            if (!cached) return std::nullopt;
            return replyOf(std::move(*cached));
        }
        // The media base is copied only when it comes from the request's Host header.
        std::string fromHost;
        if (fixedMediaBase_.empty()) fromHost = mediaBase(req.header("Host"));
        const std::string& base = fixedMediaBase_.empty() ? fromHost : fixedMediaBase_;
        std::optional<Answer> cached = rules_->cachedHouseAd(r.idApp, base);
        if (!cached) return std::nullopt;
        return replyOf(std::move(*cached));
    });

    get("/Trelmo/getEvent.php", [this](const HttpRequest& req, Responder res) {
        Query q(req);
        int64_t id = q.integer("idEvent", true, 1, INT64_MAX);
        q.text("orientation", false);
        if (q.failed()) return send(res, errorAnswer(400, q.problem()));
        send(res, rules_->event(id, mediaBase(req.header("Host"))));
    });

    // A redemption is checked here and queued for the store's committer, which answers once its
    // group's commit is durable: from the I/O thread that read it when nothing is due on the
    // pool (the round of clean-up, once a minute), otherwise from the pool.
    auto readGift = [](const HttpRequest& req, std::string* code) {
        Query q(req);
        q.integer("typeOS", false, -1000000, 1000000);
        q.text("package", false);
        *code = q.text("giftcode", true, kMaxGiftCode);
        return q.failed() ? q.problem() : std::string();
    };
    get("/Trelmo/GiftCode/getGift.php", [this, readGift](const HttpRequest& req, Responder res) {
        std::string code, problem = readGift(req, &code);
        if (!problem.empty()) return send(res, errorAnswer(400, problem));
        rules_->tidy(nowSeconds());
        rules_->giftCodeLater(code, req.client, [res](Answer answer) { send(res, answer); });
    }, nullptr, [this, readGift](const HttpRequest& req, const Responder& res) {
        if (rules_->tidyDue(nowSeconds())) return false;
        std::string code, problem = readGift(req, &code);
        if (!problem.empty()) return false;
        rules_->giftCodeLater(code, req.client, [res](Answer answer) { send(res, answer); });
        return true;
    });

    get("/Trelmo/playersupport/addPlayer.php", [this](const HttpRequest& req, Responder res) {
        Query q(req);
        Player p;
        p.name = q.text("name", false);
        p.email = q.text("gmail", true);
        p.country = q.text("country", false);
        p.gender = q.text("male", false);
        if (q.failed()) return send(res, errorAnswer(400, q.problem()));
        if (p.email.empty()) return send(res, errorAnswer(400, "empty gmail"));
        send(res, rules_->addPlayer(p, req.client));
    });

    get("/numbra/updateIdOneSignal.php", [this](const HttpRequest& req, Responder res) {
        Query q(req);
        std::string email = q.text("name", false);
        std::string pushId = q.text("idOnesignal", true);
        if (q.failed()) return send(res, errorAnswer(400, q.problem()));
        if (pushId.empty()) return send(res, errorAnswer(400, "empty idOnesignal"));
        send(res, rules_->updatePushId(email, pushId, req.client));
    });

    // Progress backups, under our own path: the game's fixed paths above belong to its protocol.
    post("/glimzo/backup", [this](const HttpRequest& req, Responder res) {
        if (req.body.size() > kMaxBackupBody) return send(res, errorAnswer(413, "body too large"));
        send(res, rules_->backup(req.body, req.client));
    });
    post("/glimzo/restore", [this](const HttpRequest& req, Responder res) {
        if (req.body.size() > kMaxBackupBody) return send(res, errorAnswer(413, "body too large"));
        send(res, rules_->restore(req.body, req.client));
    });
    get(protocol::kBackupStatusPath, [this](const HttpRequest& req, Responder res) {
        Query q(req);
        std::string code = q.text("code", true, 64);
        if (q.failed()) return send(res, errorAnswer(400, q.problem()));
        send(res, rules_->backupStatus(code, req.client));
    });

    get("/glimzo/push/poll", [this](const HttpRequest& req, Responder res) { pushPoll(req, std::move(res)); });

    get("/health", [this](const HttpRequest&, Responder res) {
        if (store_->ping()) return send(res, Answer{200, "{\"status\":\"ok\"}"});
        send(res, errorAnswer(503, "storage unavailable"));
    });

    // Media files are streamed from disk in pieces; a Range of one span is answered with 206.
    routes_.push_back({"GET", "/media/", true, [this](const HttpRequest& req, Responder res) {
        std::optional<std::string> file = resolveMediaPath(options_.media, req.path.substr(7));
        if (!file) return res.send(jsonError(404, "not found"));
        int fd = ::open(file->c_str(), O_RDONLY | O_CLOEXEC);
        struct stat st {};
        if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            if (fd >= 0) ::close(fd);
            return res.send(jsonError(500, "cannot read file"));
        }
        auto handle = std::shared_ptr<int>(new int(fd), [](int* f) {
            ::close(*f);
            delete f;
        });
        uint64_t size = static_cast<uint64_t>(st.st_size);
        MediaRange range = mediaRange(req.header("Range"), size);
        if (range.kind == MediaRange::Unsatisfiable) {
            HttpReply reply = jsonError(416, "range not satisfiable");
            reply.headers.emplace_back("Content-Range", "bytes */" + std::to_string(size));
            return res.send(std::move(reply));
        }
        HttpReply reply;
        reply.contentType = mediaContentType(*file);
        reply.headers.emplace_back("Cache-Control", "public, max-age=300");
        reply.headers.emplace_back("Accept-Ranges", "bytes");
        reply.file = handle;
        reply.fileOffset = 0;
        reply.fileLength = size;
        if (range.kind == MediaRange::Part) {
            reply.status = 206;
            reply.fileOffset = range.first;
            reply.fileLength = range.last - range.first + 1;
            reply.headers.emplace_back("Content-Range", "bytes " + std::to_string(range.first) + "-" +
                                                            std::to_string(range.last) + "/" + std::to_string(size));
        }
        res.send(std::move(reply));
    }, nullptr, nullptr});
}

// The desktop push channel: a long poll per device, held on the wake-up hub (PushWakeups) until
// a push that concerns the device is queued anywhere on the database, its wait runs out or the
// server stops. The poll's store steps run on the worker pool; while it is held it takes no
// thread at all, and its answer goes out from whichever thread ends it.
void HttpServer::pushPoll(const HttpRequest& req, Responder res) {
    Query q(req);
    PushPoll::Request poll;
    poll.device = q.text("device", true, kMaxDeviceIdLength);
    poll.ack = q.integer("ack", false, 0, INT64_MAX);
    poll.waitSeconds = req.has("wait") ? q.integer("wait", false, 0, INT64_MAX) : kMaxPollWait;
    if (q.failed()) return send(res, errorAnswer(400, q.problem()));
    if (!isDeviceId(poll.device)) return send(res, errorAnswer(400, "device must be 1 to 64 of A-Z a-z 0-9 . _ -"));
    poll.mediaBase = mediaBase(req.header("Host"));
    poll.address = req.client;
    HttpNetwork* network = network_.get();
    std::shared_ptr<PushPoll> started = PushPoll::start(
        *store_, *rules_, *wakeups_, poll, [network](std::function<void()> task) { network->post(std::move(task)); },
        [res](Answer answer) {
            HttpReply reply;
            reply.status = answer.status;
            reply.body = std::move(answer.body);
            reply.headers.emplace_back("Cache-Control", "no-store");
            if (answer.status == 503) reply.headers.emplace_back("Retry-After", "5");
            res.send(std::move(reply));
        });
    // A client that leaves while its poll is held frees the hub's place at once.
    std::weak_ptr<PushPoll> weak = started;
    res.onGone([weak] {
        if (std::shared_ptr<PushPoll> p = weak.lock()) p->cancel();
    });
}

}  // namespace glimzo::server
