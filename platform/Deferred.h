// Delivers plug-in callbacks on the main thread at the start of the next frame, the way a phone
// SDK calls back later rather than inside the call. Posts from an owner that has since been
// destroyed are dropped, so a callback never reaches a plug-in that is gone.
#pragma once

#include <functional>
#include <memory>

namespace platform {

class Deferred {
public:
    Deferred();
    ~Deferred();
    Deferred(const Deferred&) = delete;
    Deferred& operator=(const Deferred&) = delete;

    // Runs `task` on the main thread at the next drain of the engine's main-thread queue.
    void post(std::function<void()> task);

private:
    std::shared_ptr<bool> alive_;
};

}  // namespace platform
