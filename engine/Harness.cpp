/*
 * Runs an application without a window on a throwaway data folder and drives it through its host,
 * so tests can act as a player and inspect the result. The constructor makes the folder and boots;
 * input and time calls are then forwarded to the host, while lookups walk the live node tree from
 * the director. Nodes come back as plain pointers into that tree, so look them up again after a
 * step that may change the scene.
 */
#include "engine/Harness.h"

#include <cstdlib>
#include <filesystem>

#include "engine/Director.h"
#include "engine/Log.h"
#include "engine/FileUtils.h"
#include "engine/SettingsStore.h"

namespace engine {

Harness::Harness(const AppFactory& factory, const std::vector<std::string>& extraArgs) {
    char pattern[] = "/tmp/harness-XXXXXX";
    // mkdtemp fills in the X's in place and returns null on failure; the folder name then stays
    // empty and the boot below is skipped.
    if (char* dir = mkdtemp(pattern)) dataDir_ = std::string(dir) + "/";
    std::vector<std::string> args = {FileUtils::appName(), "--headless", "--data-dir", dataDir_};
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    std::vector<const char*> argv;
    // The pointers refer into the strings of args, so that list must be complete before this loop:
    // growing it later could move them.
    for (auto& a : args) argv.push_back(a.c_str());
    host_ = std::make_unique<AppHost>(LaunchOptions(int(argv.size()), argv.data()));
    booted_ = !dataDir_.empty() && host_->boot(factory);
    if (!booted_) log("harness: the application did not boot");
}

Harness::~Harness() {
    // The host is shut down and destroyed before the folder goes, so nothing it writes while
    // closing lands in a deleted place.
    host_->shutdown();
    host_.reset();
    if (!dataDir_.empty()) {
        std::error_code ec;
        // The error_code form reports failure without throwing, which matters in a destructor.
        std::filesystem::remove_all(dataDir_, ec);
    }
}

void Harness::tap(float x, float y) { host_->tap(Vec2(x, y)); }
void Harness::press(float x, float y) { host_->touch(EventDispatcher::Phase::Began, Vec2(x, y)); }
void Harness::move(float x, float y) { host_->touch(EventDispatcher::Phase::Moved, Vec2(x, y)); }
void Harness::release(float x, float y) { host_->touch(EventDispatcher::Phase::Ended, Vec2(x, y)); }
void Harness::wait(double seconds) { host_->advance(seconds); }
void Harness::frame() { host_->advance(1.0 / 60.0); }
void Harness::key(const std::string& name) { host_->key(name); }
void Harness::text(const std::string& utf8) { host_->text(utf8); }
void Harness::background() { host_->enterBackground(); }
void Harness::foreground() { host_->enterForeground(); }

Scene* Harness::scene() const { return Director::getInstance().runningScene(); }

namespace {
// Visits a node before its children, so a parent comes ahead of its descendants in the results.
// The predicate must not add or remove children, since the loop is iterating over them.
void walk(Node* node, const std::function<bool(Node*)>& predicate, std::vector<Node*>& out) {
    if (!node) return;
    if (predicate(node)) out.push_back(node);
    for (auto& c : node->children()) walk(c.get(), predicate, out);
}
}  // namespace

std::vector<Node*> Harness::findAll(const std::function<bool(Node*)>& predicate) const {
    std::vector<Node*> out;
    // With no running scene this adds nothing, and the overlays are still searched.
    walk(scene(), predicate, out);
    for (auto& o : Director::getInstance().overlays()) walk(o.get(), predicate, out);
    return out;
}

Node* Harness::findByName(const std::string& name) const {
    auto all = findAll([&](Node* n) { return n->name() == name; });
    return all.empty() ? nullptr : all.front();
}

Node* Harness::findByKind(const std::string& kind) const {
    auto all = findAll([&](Node* n) { return n->dumpKind() == kind; });
    return all.empty() ? nullptr : all.front();
}

Node* Harness::findByText(const std::string& text) const {
    auto all = findAll([&](Node* n) {
        auto t = n->dumpText();
        // The first test skips nodes that have no text at all.
        return t && *t == text;
    });
    return all.empty() ? nullptr : all.front();
}

Vec2 Harness::centreOf(const Node* node) {
    Rect box = node->worldBoundingBox();
    return Vec2(box.midX(), box.midY());
}

void Harness::tapNode(const Node* node) {
    // A lookup that found nothing can be passed straight in: no tap is sent. centreOf, by
    // contrast, needs a real node.
    if (!node) return;
    Vec2 c = centreOf(node);
    tap(c.x, c.y);
}

SettingsStore& Harness::settings() const { return SettingsStore::getInstance(); }

bool Harness::screenshot(const std::string& path) { return host_->screenshot(path); }

std::vector<uint8_t> Harness::framePixels() {
    std::vector<uint8_t> rgba;
    // A failed read gives an empty vector, not a partly filled one.
    if (!host_->readFramePixels(rgba)) rgba.clear();
    return rgba;
}

}  // namespace engine
