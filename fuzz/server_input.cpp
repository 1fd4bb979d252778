// The server's readers of outside text: listen addresses, expiry dates, media paths, pack
// documents and queued notifications, backup snapshots and codes. Each must answer or refuse,
// never crash, and keep its promises (a media path it accepts lies inside the folder; a pack it
// accepts completes to valid JSON; a snapshot it accepts reads back the same from what it
// stores; a code it accepts is one of the alphabet).
#include <rapidjson/document.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "server/Admin.h"
#include "server/Backups.h"
#include "server/HttpServer.h"
#include "server/Media.h"
#include "server/Packs.h"

namespace fs = std::filesystem;

namespace {

// A small media folder to resolve paths against, inside the target's private folder.
const std::string& mediaRoot() {
    static const std::string root = [] {
        std::string dir = fuzz::folder() + "media";
        fs::create_directories(dir + "/ads");
        std::ofstream(dir + "/ads/a.png") << "x";
        std::ofstream(dir + "/ok.txt") << "x";
        return dir;
    }();
    return root;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::fuzzSetUp();
    const std::string text = fuzz::text(data, size);

    std::string host;
    int port = -1;
    if (glimzo::server::parseListen(text, &host, &port) && (port < 0 || port > 65535)) std::abort();

    int64_t epoch = 0;
    glimzo::server::parseExpiry(text, &epoch);

    if (auto file = glimzo::server::resolveMediaPath(mediaRoot(), text)) {
        fs::path base = fs::canonical(mediaRoot());
        if (fs::path(*file).string().rfind(base.string() + "/", 0) != 0) std::abort();
    }

    std::string payload, problem;
    int questions = 0;
    if (glimzo::server::buildPackNotification(text, "t", "", &payload, &questions, &problem)) {
        std::string done = glimzo::server::completePackAddresses(payload, "http://127.0.0.1:1");
        rapidjson::Document d;
        d.Parse(done.c_str(), done.size());
        if (d.HasParseError() || questions < 1) std::abort();
    }
    glimzo::server::completePackAddresses(text, "http://127.0.0.1:1");

    rapidjson::Document snapshotDoc;
    snapshotDoc.Parse<rapidjson::kParseIterativeFlag>(text.c_str(), text.size());
    glimzo::server::Snapshot snapshot;
    if (!snapshotDoc.HasParseError() && glimzo::server::readSnapshot(snapshotDoc, &snapshot, &problem)) {
        std::string stored = glimzo::server::writeSnapshot(snapshot);
        rapidjson::Document back;
        back.Parse(stored.c_str(), stored.size());
        glimzo::server::Snapshot again;
        if (back.HasParseError() || !glimzo::server::readSnapshot(back, &again, &problem) ||
            glimzo::server::writeSnapshot(again) != stored)
            std::abort();
    }
    std::string code = glimzo::server::canonicalBackupCode(text);
    if (!code.empty() && (code.size() != glimzo::server::kBackupCodeLength ||
                          code.find_first_not_of(glimzo::server::kBackupAlphabet) != std::string::npos))
        std::abort();
    return 0;
}
