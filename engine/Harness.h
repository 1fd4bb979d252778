// The test harness: boots an application headlessly on a fresh temporary data folder and plays it
// like a player would (taps, time, keys, lifecycle), then lets the test look at the node tree,
// the settings store and the pixels. Game and engine tests use it.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/AppHost.h"
#include "engine/Node.h"

namespace engine {

class SettingsStore;
class Scene;

class Harness {
public:
    // Boots with `--headless --data-dir <temp>` plus `extraArgs` (e.g. {"--clock", "1700000000"}).
    explicit Harness(const AppFactory& factory, const std::vector<std::string>& extraArgs = {});
    // Shuts down and removes the temporary folder.
    ~Harness();

    bool booted() const { return booted_; }
    AppHost& host() { return *host_; }
    const std::string& dataDir() const { return dataDir_; }

    void tap(float x, float y);
    void press(float x, float y);
    void move(float x, float y);
    void release(float x, float y);
    // Advances time by `seconds` in 1/60 s frames.
    void wait(double seconds);
    // One frame of 1/60 s.
    void frame();
    void key(const std::string& name);
    void text(const std::string& utf8);
    void background();
    void foreground();

    Scene* scene() const;
    // Depth-first over the running scene and the overlays (visible or not).
    Node* findByName(const std::string& name) const;
    Node* findByKind(const std::string& kind) const;
    // A node whose dump text equals `text`.
    Node* findByText(const std::string& text) const;
    std::vector<Node*> findAll(const std::function<bool(Node*)>& predicate) const;
    // The first node named `name` that is a T, or null.
    template <class T>
    T* find(const std::string& name) const {
        auto all = findAll([&](Node* n) { return n->name() == name && dynamic_cast<T*>(n); });
        return all.empty() ? nullptr : dynamic_cast<T*>(all.front());
    }
    // Every node that is a T, in the order findAll visits them.
    template <class T>
    std::vector<T*> findAllOf() const {
        std::vector<T*> out;
        for (Node* n : findAll([](Node* n) { return dynamic_cast<T*>(n) != nullptr; }))
            out.push_back(dynamic_cast<T*>(n));
        return out;
    }
    // The middle of a node's world bounding box (where a tap hits it).
    static Vec2 centreOf(const Node* node);
    void tapNode(const Node* node);

    SettingsStore& settings() const;
    bool screenshot(const std::string& path);
    // The frame's pixels, RGBA, first row at the top (720 x 1280).
    std::vector<uint8_t> framePixels();

private:
    std::unique_ptr<AppHost> host_;
    std::string dataDir_;
    bool booted_ = false;
};

}  // namespace engine
