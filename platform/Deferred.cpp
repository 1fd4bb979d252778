/*
 * Wraps each posted task with a copy of a shared flag that outlives the owner and is read when the
 * task runs.
 */
#include "platform/Deferred.h"

#include "engine/MainThread.h"

namespace platform {

Deferred::Deferred() : alive_(std::make_shared<bool>(true)) {}

Deferred::~Deferred() { *alive_ = false; }

void Deferred::post(std::function<void()> task) {
    std::shared_ptr<bool> alive = alive_;
    engine::postToMainThread([alive, task = std::move(task)] {
        if (*alive) task();
    });
}

}  // namespace platform
