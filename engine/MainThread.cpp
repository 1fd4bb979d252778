#include "engine/MainThread.h"

#include <mutex>
#include <vector>

namespace engine {
namespace {
std::mutex gMutex;
std::vector<std::function<void()>> gQueue;
}  // namespace

void postToMainThread(std::function<void()> task) {
    std::lock_guard<std::mutex> lock(gMutex);
    gQueue.push_back(std::move(task));
}

int drainMainThreadQueue() {
    std::vector<std::function<void()>> batch;
    {
        std::lock_guard<std::mutex> lock(gMutex);
        batch.swap(gQueue);
    }
    for (auto& task : batch) task();
    return static_cast<int>(batch.size());
}

}  // namespace engine
