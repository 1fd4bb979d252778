// glimzo-server: `serve` answers the game's backend requests; `admin` edits the database.
#include <getopt.h>
#include <signal.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "server/Admin.h"
#include "server/HttpServer.h"

using namespace glimzo::server;

namespace {

const char* kVersion = "glimzo-server 1.0.0";

const char* kUsage =
    "usage: glimzo-server serve --db DB --media DIR --listen HOST:PORT [--tls-cert FILE --tls-key FILE] [OPTION]...\n"
    "       glimzo-server admin --db DB COMMAND ...   (glimzo-server admin help)\n"
    "       glimzo-server --help | --version\n";

const char* kHelp =
    "Options of serve:\n"
    "  --db DB                        sqlite:PATH or a postgresql:// address\n"
    "  --media DIR                    the media folder, served read-only under /media/\n"
    "  --listen HOST:PORT             where to listen ([::1]:PORT for IPv6; port 0: any free one)\n"
    "  --tls-cert FILE --tls-key FILE serve HTTPS with this certificate chain and key (PEM)\n"
    "  --public-url URL               start of the media addresses in answers\n"
    "  --gift-fail-limit N            unknown gift codes per address and minute before 429 (10; 0: off)\n"
    "  --restore-fail-limit N         unknown backup codes per address and hour before 429 (10; 0: off)\n"
    "  --backup-limit N               backups per address and hour before 429 (30; 0: no limit)\n"
    "  --new-rows-limit N             new devices, players, push ids per address and hour (500; 0: none)\n"
    "  --push-lifetime-days N         days a queued push is offered (30)\n"
    "  --trusted-proxy ADDR           a peer whose X-Forwarded-For names the client (repeatable)\n"
    "  --cache-ms N                   reuse app info, house ads and events this long (1000; 0: never)\n"
    "  --threads N                    worker threads for rules and store (64)\n"
    "  --io-threads N                 threads reading and writing connections (one per core, at most 4)\n"
    "  --db-connections N             database connections per process (32; SQLite: one per worker)\n"
    "  --head-timeout SECONDS         time for a whole request head from its first byte (10)\n"
    "  --body-timeout SECONDS         time for a request body after its head (10)\n"
    "  --idle-timeout SECONDS         time a kept-alive connection may wait for its next request (10)\n"
    "  --max-head-bytes N             request line and header fields together (16384; 414/431 past it)\n"
    "  --max-headers N                header fields of one request (100; 431 past it)\n"
    "  --max-body-bytes N             a request body, sized or chunked (65536; 413 past it)\n"
    "  --max-connections-per-address N  open connections from one peer address (256; more are closed)\n"
    "  --max-requests-per-connection N  requests on one kept-alive connection (1000)\n"
    "  --max-held-polls N             push polls held open at once (20000; more get 503)\n"
    "  --push-sweep-ms N              how often the push queue is looked at for missed wake-ups (2000)\n"
    "  --access-log                   one line per request on standard error: method, path, status\n"
    "  --help, --version\n";

int usageError(const std::string& problem) {
    std::fprintf(stderr, "glimzo-server: %s\n%s", problem.c_str(), kUsage);
    return 2;
}

// Whole numbers of the command line: digits only, at least `min`, below a billion.
bool readCount(const char* text, int min, int* into) {
    std::string digits = text ? text : "";
    if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos) return false;
    int n = std::stoi(digits);
    if (n < min) return false;
    *into = n;
    return true;
}

enum ServeOption {
    kDb = 1000, kMedia, kListen, kTlsCert, kTlsKey, kPublicUrl, kAccessLog, kTrustedProxy, kGiftFailLimit,
    kRestoreFailLimit, kBackupLimit, kCacheMs, kThreads, kIoThreads, kDbConnections, kHeadTimeout, kBodyTimeout,
    kIdleTimeout, kMaxHeadBytes, kMaxHeaders, kMaxBodyBytes, kMaxConnectionsPerAddress, kMaxRequestsPerConnection,
    kMaxHeldPolls, kPushSweepMs, kNewRowsLimit, kPushLifetimeDays, kHelpOption,
};

const option kServeOptions[] = {
    {"db", required_argument, nullptr, kDb},
    {"media", required_argument, nullptr, kMedia},
    {"listen", required_argument, nullptr, kListen},
    {"tls-cert", required_argument, nullptr, kTlsCert},
    {"tls-key", required_argument, nullptr, kTlsKey},
    {"public-url", required_argument, nullptr, kPublicUrl},
    {"access-log", no_argument, nullptr, kAccessLog},
    {"trusted-proxy", required_argument, nullptr, kTrustedProxy},
    {"gift-fail-limit", required_argument, nullptr, kGiftFailLimit},
    {"restore-fail-limit", required_argument, nullptr, kRestoreFailLimit},
    {"backup-limit", required_argument, nullptr, kBackupLimit},
    {"cache-ms", required_argument, nullptr, kCacheMs},
    {"threads", required_argument, nullptr, kThreads},
    {"io-threads", required_argument, nullptr, kIoThreads},
    {"db-connections", required_argument, nullptr, kDbConnections},
    {"head-timeout", required_argument, nullptr, kHeadTimeout},
    {"body-timeout", required_argument, nullptr, kBodyTimeout},
    {"idle-timeout", required_argument, nullptr, kIdleTimeout},
    {"max-head-bytes", required_argument, nullptr, kMaxHeadBytes},
    {"max-headers", required_argument, nullptr, kMaxHeaders},
    {"max-body-bytes", required_argument, nullptr, kMaxBodyBytes},
    {"max-connections-per-address", required_argument, nullptr, kMaxConnectionsPerAddress},
    {"max-requests-per-connection", required_argument, nullptr, kMaxRequestsPerConnection},
    {"max-held-polls", required_argument, nullptr, kMaxHeldPolls},
    {"push-sweep-ms", required_argument, nullptr, kPushSweepMs},
    {"new-rows-limit", required_argument, nullptr, kNewRowsLimit},
    {"push-lifetime-days", required_argument, nullptr, kPushLifetimeDays},
    {"help", no_argument, nullptr, kHelpOption},
    {nullptr, 0, nullptr, 0},
};

std::string optionName(int value) {
    for (const option* o = kServeOptions; o->name; ++o)
        if (o->val == value) return std::string("--") + o->name;
    return "?";
}

int serve(std::vector<std::string> args) {
    ServeOptions options;
    options.rules.cacheMillis = 1000;
    std::string listen = "127.0.0.1:8080";
    args.insert(args.begin(), "glimzo-server serve");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int argc = static_cast<int>(args.size());
    opterr = 0;  // the messages below name the option and show the usage
    optind = 0;  // glibc: start over
    int sizes[4] = {0, 0, 0, 0};
    for (;;) {
        int index = -1;
        int c = getopt_long(argc, argv.data(), ":", kServeOptions, &index);
        if (c == -1) break;
        if (c == '?') return usageError(std::string("unknown option ") + argv[optind - 1]);
        if (c == ':') return usageError(optionName(optopt) + " needs a value");
        HttpLimits& limits = options.limits;
        bool ok = true;
        switch (c) {
        case kDb: options.db = optarg; break;
        case kMedia: options.media = optarg; break;
        case kListen: listen = optarg; break;
        case kTlsCert: options.tlsCert = optarg; break;
        case kTlsKey: options.tlsKey = optarg; break;
        case kPublicUrl: options.publicUrl = optarg; break;
        case kAccessLog: options.accessLog = true; break;
        case kTrustedProxy:
            ok = *optarg != '\0';
            if (ok) options.trustedProxies.push_back(optarg);
            break;
        case kGiftFailLimit: ok = readCount(optarg, 0, &options.rules.giftFailureLimit); break;
        case kRestoreFailLimit: ok = readCount(optarg, 0, &options.rules.restoreFailureLimit); break;
        case kBackupLimit: ok = readCount(optarg, 0, &options.rules.backupLimit); break;
        case kCacheMs: ok = readCount(optarg, 0, &options.rules.cacheMillis); break;
        case kThreads: ok = readCount(optarg, 1, &options.threads); break;
        case kIoThreads: ok = readCount(optarg, 1, &options.ioThreads); break;
        case kDbConnections: ok = readCount(optarg, 1, &options.dbConnections); break;
        case kHeadTimeout: ok = readCount(optarg, 1, &limits.headTimeoutSeconds); break;
        case kBodyTimeout: ok = readCount(optarg, 1, &limits.bodyTimeoutSeconds); break;
        case kIdleTimeout: ok = readCount(optarg, 1, &limits.idleTimeoutSeconds); break;
        case kMaxHeadBytes: ok = readCount(optarg, 1024, &sizes[0]); break;
        case kMaxHeaders: ok = readCount(optarg, 1, &sizes[1]); break;
        case kMaxBodyBytes: ok = readCount(optarg, 1024, &sizes[2]); break;
        case kMaxConnectionsPerAddress: ok = readCount(optarg, 1, &limits.maxConnectionsPerAddress); break;
        case kMaxRequestsPerConnection: ok = readCount(optarg, 1, &limits.maxRequestsPerConnection); break;
        case kMaxHeldPolls: ok = readCount(optarg, 0, &options.maxHeldPolls); break;
        case kPushSweepMs: ok = readCount(optarg, 0, &options.pushSweepMillis); break;
        case kNewRowsLimit: ok = readCount(optarg, 0, &options.rules.growthLimit); break;
        case kPushLifetimeDays: {
            int days = 0;
            ok = readCount(optarg, 1, &days) && days < 100000;
            if (ok) options.rules.pushLifetime = int64_t(days) * 24 * 3600;
            break;
        }
        case kHelpOption:
            std::fputs(kUsage, stdout);
            std::fputs(kHelp, stdout);
            return 0;
        default: return usageError("unknown option");
        }
        if (!ok) return usageError(optionName(c) + " does not take " + optarg);
        if (sizes[0]) options.limits.maxHeadBytes = static_cast<size_t>(sizes[0]);
        if (sizes[1]) options.limits.maxHeaderCount = static_cast<size_t>(sizes[1]);
        if (sizes[2]) options.limits.maxBodyBytes = static_cast<size_t>(sizes[2]);
    }
    if (optind < argc) return usageError(std::string("unexpected argument ") + argv[optind]);
    if (options.db.empty()) return usageError("--db DB is needed");
    if (!parseListen(listen, &options.host, &options.port)) {
        std::fprintf(stderr, "glimzo-server: --listen wants HOST:PORT (or [V6]:PORT), not %s\n", listen.c_str());
        return 2;
    }
    while (!options.publicUrl.empty() && options.publicUrl.back() == '/') options.publicUrl.pop_back();

    // Signals are taken by one thread that stops the server, so a stop never lands in the
    // middle of a request's transaction.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    signal(SIGPIPE, SIG_IGN);

    // Every held poll and every open connection is a descriptor: take all the system allows.
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
    }

    std::error_code ec;
    if (!std::filesystem::is_directory(options.media, ec))
        std::fprintf(stderr, "glimzo-server: the media folder %s does not exist; /media/ answers 404\n",
                     options.media.c_str());
    std::string error;
    std::unique_ptr<HttpServer> server = HttpServer::create(options, &error);
    if (!server) {
        std::fprintf(stderr, "glimzo-server: %s\n", error.c_str());
        return 1;
    }
    if (server->bind(&error) < 0) {
        std::fprintf(stderr, "glimzo-server: %s\n", error.c_str());
        return 1;
    }
    std::printf("listening on %s\n", server->listenAddress().c_str());
    std::fflush(stdout);
    std::thread waiter([&server, signals] {
        int received = 0;
        sigwait(&signals, &received);
        server->stop();
    });
    bool served = server->run();
    // Wakes the waiter when serving ended by itself.
    pthread_kill(waiter.native_handle(), SIGTERM);
    waiter.join();
    return served ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    std::string command = args[0];
    args.erase(args.begin());
    if (command == "--help" || command == "-h" || command == "help") {
        std::fputs(kUsage, stdout);
        std::fputs(kHelp, stdout);
        return 0;
    }
    if (command == "--version") {
        std::puts(kVersion);
        return 0;
    }
    if (command == "serve") return serve(args);
    if (command == "admin") return runAdmin(args, std::cout, std::cerr);
    if (command.rfind("-", 0) == 0) return usageError("unknown option " + command);
    return usageError("unknown command " + command);
}
