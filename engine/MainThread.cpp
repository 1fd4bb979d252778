/*
 * Keeps tasks in a mutex-guarded vector: posting appends and then calls the wake hook, draining
 * takes the whole vector and runs it in order.
 */
#include "engine/MainThread.h"

#include <atomic>
#include <mutex>
#include <vector>

namespace engine {
namespace {
std::mutex gMutex;
std::vector<std::function<void()>> gQueue;
std::atomic<void (*)()> gWake{nullptr};
}  // namespace

void postToMainThread(std::function<void()> task) {
    {
        std::lock_guard<std::mutex> lock(gMutex);
        gQueue.push_back(std::move(task));
    }
    if (auto wake = gWake.load()) wake();
}

bool hasMainThreadWork() {
    std::lock_guard<std::mutex> lock(gMutex);
    return !gQueue.empty();
}

void setMainThreadWakeHook(void (*wake)()) { gWake.store(wake); }

int drainMainThreadQueue() {
    std::vector<std::function<void()>> batch;
    {
        std::lock_guard<std::mutex> lock(gMutex);
        batch.swap(gQueue);
    }
    // Runs without the lock, so a task may itself post another without deadlock.
    for (auto& task : batch) task();
    return static_cast<int>(batch.size());
}

}  // namespace engine
