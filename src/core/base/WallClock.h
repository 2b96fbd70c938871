#pragma once

#include "core/base/Date.h"

#include <functional>

namespace caldrix {

// The wall clock that dates records. Cadences, ages and deadlines use the
// monotonic clock instead: this one can be stepped.
class WallClock {
public:
    static Date now();

    // Replaces the clock while the object lives (tests). Not for concurrent use
    // with another override.
    class Override {
    public:
        explicit Override(std::function<Date()> clock);
        ~Override();
        Override(const Override &) = delete;
        Override &operator=(const Override &) = delete;
    };
};

} // namespace caldrix
