#pragma once

#include <functional>
#include <memory>

namespace caldrix {

// Runs done on the main thread through a queued call on the application
// object, unless alive is false or gone by then: every result computed off the
// main thread comes back this way. Without an application object it does
// nothing. Callable from any thread.
void toMainThread(std::weak_ptr<bool> alive, std::function<void()> done);

// Whether the object behind a continuation still lives: alive is its shared
// flag, false or gone once the object is.
inline bool stillAlive(const std::weak_ptr<bool> &alive) {
    std::shared_ptr<bool> living = alive.lock();
    return living && *living;
}

} // namespace caldrix
