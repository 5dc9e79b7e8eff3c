#include <cstddef>
#include <mutex>
#include <utility>
#include <vector>

#include "Runtime/Mono/ScriptFinalizerQueue.h"

namespace
{
std::mutex gQueueMutex;
std::vector<std::pair<MainThreadReleaseFunction, void*>> gQueue;
std::vector<std::pair<MainThreadReleaseFunction, void*>> gDraining;
} // namespace

void EnqueueMainThreadRelease(MainThreadReleaseFunction function, void* record)
{
    if (function == nullptr || record == nullptr)
        return;
    std::lock_guard<std::mutex> lock(gQueueMutex);
    gQueue.emplace_back(function, record);
}

void DrainScriptFinalizerQueue()
{
    {
        std::lock_guard<std::mutex> lock(gQueueMutex);
        if (gQueue.empty())
            return;
        // Swapped out so that releases may run (and finalizers enqueue) without the lock; both
        // vectors keep their capacity, so a steady frame allocates nothing.
        gDraining.swap(gQueue);
    }
    for (const auto& [function, record] : gDraining)
        function(record);
    gDraining.clear();
}

size_t GetPendingScriptFinalizerReleases()
{
    std::lock_guard<std::mutex> lock(gQueueMutex);
    return gQueue.size();
}
