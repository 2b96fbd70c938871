#pragma once

#include "app/updates/UpdateEngine.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace caldrix {

// The engine's own window for a check the person asked for. Each call shows
// one state in place of the last; texts are English, looked up by the view.
// closed runs when the person closes the window.
class UpdateUserDriver {
public:
    struct Release {
        UpdateItem item;
        std::vector<std::string> notes; // plain text, shown as such
        // False: the window announces the release and says why this copy
        // can't install it.
        bool installable = false;
        std::function<void()> install;
        std::function<void()> later;
    };

    virtual ~UpdateUserDriver() = default;
    virtual void showChecking(std::function<void()> closed) = 0;
    virtual void showUpToDate(const std::string &version, const std::string &build) = 0;
    virtual void showRelease(Release release) = 0;
    // total: none while the size is not known.
    virtual void showDownload(const UpdateItem &item, std::uint64_t received, std::optional<std::uint64_t> total) = 0;
    virtual void showReady(const UpdateItem &item) = 0;
    virtual void showFailure(const std::string &text) = 0;
    virtual void dismiss() = 0;
    // Brings the window of the running session forward.
    virtual void bringForward() = 0;
};

} // namespace caldrix
