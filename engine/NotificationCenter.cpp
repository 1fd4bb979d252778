/*
 * Keeps one list of observers behind a mutex and calls the matching ones on each post. The lock
 * covers only access to the list, never a callback, so callbacks may add, remove or post
 * themselves.
 */
#include "engine/NotificationCenter.h"

#include <algorithm>

namespace engine {

NotificationCenter& NotificationCenter::getInstance() {
    // Allocated once and never destroyed, so nodes destroyed during program exit can still remove
    // their observers.
    static NotificationCenter* instance = new NotificationCenter();
    return *instance;
}

// Registering the same owner and name twice gives two entries, and both are called;
// removeObserver() drops both.
void NotificationCenter::addObserver(const void* owner, const std::string& name, Callback callback) {
    if (!callback) return;
    std::lock_guard<std::mutex> lock(mutex_);
    observers_.push_back(Observer{owner, name, std::make_shared<Callback>(std::move(callback)), nextId_++});
}

void NotificationCenter::removeObserver(const void* owner, const std::string& name) {
    std::lock_guard<std::mutex> lock(mutex_);
    observers_.erase(std::remove_if(observers_.begin(), observers_.end(),
                                    [&](const Observer& o) { return o.owner == owner && o.name == name; }),
                     observers_.end());
}

void NotificationCenter::removeAllObservers(const void* owner) {
    std::lock_guard<std::mutex> lock(mutex_);
    observers_.erase(
        std::remove_if(observers_.begin(), observers_.end(), [&](const Observer& o) { return o.owner == owner; }),
        observers_.end());
}

int NotificationCenter::post(const std::string& name, void* data) {
    // Copies the matches under the lock. The shared pointer keeps a callback alive even if it
    // removes itself while running, and observers added during the post wait for the next one.
    std::vector<std::pair<uint64_t, std::shared_ptr<Callback>>> due;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto& o : observers_)
            if (o.name == name) due.emplace_back(o.id, o.callback);
    }
    int called = 0;
    for (auto& d : due) {
        // Skip an observer that an earlier one removed during this post.
        bool still = false;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Compares ids, which are not reused, so a new registration under the same owner and
            // name is not mistaken for the removed one.
            for (auto& o : observers_)
                if (o.id == d.first) {
                    still = true;
                    break;
                }
        }
        if (!still) continue;
        (*d.second)(data);
        ++called;
    }
    return called;
}

size_t NotificationCenter::observerCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return observers_.size();
}

void NotificationCenter::removeAll() {
    std::lock_guard<std::mutex> lock(mutex_);
    observers_.clear();
}

}  // namespace engine
