// Hands work from worker threads to the main thread. The director drains the queue at the start of
// every frame, before timers, actions and drawing, so completions run where all game code runs.
#pragma once

#include <functional>

namespace engine {

// Queues `task` to run on the main thread at the start of the next frame. Any thread may call it.
void postToMainThread(std::function<void()> task);

// Runs every queued task in the order posted (tasks posted meanwhile wait for the next call).
// Returns how many ran. Called by the main loop; tests call it to pump the queue.
int drainMainThreadQueue();

// True when tasks wait for the next drain.
bool hasMainThreadWork();

// Called (on the posting thread) after every post: the windowed host sleeping between events
// sets it to wake itself up. Null removes it.
void setMainThreadWakeHook(void (*wake)());

}  // namespace engine
