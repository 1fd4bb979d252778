// Named notifications: observers register under a name for an owner; a post calls every observer
// of that name on the posting thread, in the order they registered. Nodes observe through
// Node::observe, which removes their observers with the node's clean-up or destruction, so no
// callback reaches a destroyed screen. Removing observers from inside a callback is safe.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace engine {

class NotificationCenter {
public:
    static NotificationCenter& getInstance();

    // `data` is whatever the poster passes (often null).
    using Callback = std::function<void(void* data)>;
    void addObserver(const void* owner, const std::string& name, Callback callback);
    void removeObserver(const void* owner, const std::string& name);
    void removeAllObservers(const void* owner);
    // Calls the observers of `name`; returns how many were called.
    int post(const std::string& name, void* data = nullptr);
    size_t observerCount() const;
    void removeAll();

private:
    struct Observer {
        const void* owner;
        std::string name;
        std::shared_ptr<Callback> callback;
        uint64_t id;
    };
    NotificationCenter() = default;
    mutable std::mutex mutex_;
    std::vector<Observer> observers_;
    uint64_t nextId_ = 1;
};

}  // namespace engine
