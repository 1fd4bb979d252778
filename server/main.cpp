// glimzo-server: `serve` answers the game's backend requests; `admin` edits the database.
#include <signal.h>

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

const char* kUsage =
    "usage: glimzo-server serve --db DB --media DIR --listen HOST:PORT [--tls-cert FILE --tls-key FILE]\n"
    "                           [--public-url URL] [--gift-fail-limit N] [--restore-fail-limit N]\n"
    "                           [--backup-limit N] [--new-rows-limit N] [--push-lifetime-days N]\n"
    "                           [--trusted-proxy ADDR]...\n"
    "                           [--cache-ms N] [--threads N] [--db-connections N] [--max-held-polls N]\n"
    "                           [--push-sweep-ms N] [--access-log]\n"
    "       glimzo-server admin --db DB COMMAND ...   (glimzo-server admin help)\n";

int serve(const std::vector<std::string>& args) {
    ServeOptions options;
    options.rules.cacheMillis = 1000;
    std::string listen = "127.0.0.1:8080";
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&](std::string* into) {
            if (i + 1 >= args.size()) return false;
            *into = args[++i];
            return true;
        };
        std::string number;
        bool ok = true;
        if (a == "--db") ok = value(&options.db);
        else if (a == "--media") ok = value(&options.media);
        else if (a == "--listen") ok = value(&listen);
        else if (a == "--tls-cert") ok = value(&options.tlsCert);
        else if (a == "--tls-key") ok = value(&options.tlsKey);
        else if (a == "--public-url") ok = value(&options.publicUrl);
        else if (a == "--access-log") options.accessLog = true;
        else if (a == "--trusted-proxy") {
            std::string proxy;
            ok = value(&proxy) && !proxy.empty();
            if (ok) options.trustedProxies.push_back(proxy);
        }
        else if (a == "--push-lifetime-days") {
            ok = value(&number) && !number.empty() && number.size() < 6 &&
                 number.find_first_not_of("0123456789") == std::string::npos && std::stoi(number) > 0;
            if (ok) options.rules.pushLifetime = int64_t(std::stoi(number)) * 24 * 3600;
        }
        else if (a == "--gift-fail-limit" || a == "--threads" || a == "--db-connections" || a == "--cache-ms" ||
                 a == "--restore-fail-limit" || a == "--backup-limit" || a == "--max-held-polls" ||
                 a == "--push-sweep-ms" || a == "--new-rows-limit") {
            ok = value(&number) && !number.empty() && number.size() < 7 &&
                 number.find_first_not_of("0123456789") == std::string::npos;
            int* into = a == "--threads"              ? &options.threads
                        : a == "--db-connections"     ? &options.dbConnections
                        : a == "--cache-ms"           ? &options.rules.cacheMillis
                        : a == "--restore-fail-limit" ? &options.rules.restoreFailureLimit
                        : a == "--backup-limit"       ? &options.rules.backupLimit
                        : a == "--new-rows-limit"     ? &options.rules.growthLimit
                        : a == "--max-held-polls"     ? &options.maxHeldPolls
                        : a == "--push-sweep-ms"      ? &options.pushSweepMillis
                                                      : &options.rules.giftFailureLimit;
            if (ok) *into = std::stoi(number);
            if (ok && (a == "--threads" || a == "--db-connections") && *into < 1) ok = false;
        } else {
            std::fprintf(stderr, "glimzo-server: unknown option %s\n%s", a.c_str(), kUsage);
            return 2;
        }
        if (!ok) {
            std::fprintf(stderr, "glimzo-server: %s needs a value\n%s", a.c_str(), kUsage);
            return 2;
        }
    }
    if (options.db.empty()) {
        std::fprintf(stderr, "glimzo-server: --db DB is needed\n%s", kUsage);
        return 2;
    }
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
    if (args.empty() || args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
        std::fputs(kUsage, args.empty() ? stderr : stdout);
        return args.empty() ? 2 : 0;
    }
    std::string command = args[0];
    args.erase(args.begin());
    if (command == "serve") return serve(args);
    if (command == "admin") return runAdmin(args, std::cout, std::cerr);
    std::fprintf(stderr, "glimzo-server: unknown command %s\n%s", command.c_str(), kUsage);
    return 2;
}
