/*
 * Keeps two lists, the joined windows and the watchers, and calls each watcher once for each
 * window, whichever came first. Guarded pointers go null when their object dies, and each access
 * to a list first drops those entries.
 */
#include "app/components/ProgramWindows.h"

#include <algorithm>
#include <QPointer>
#include <QWidget>
#include <utility>
#include <vector>

namespace caldrix {

namespace {

struct Watcher {
    QPointer<QObject> context;
    std::function<void(QWidget &)> join;
};

std::vector<QPointer<QWidget>> &windows() {
    static std::vector<QPointer<QWidget>> joined;
    std::erase_if(joined, [](const QPointer<QWidget> &window) { return window.isNull(); });
    return joined;
}

std::vector<Watcher> &watchers() {
    static std::vector<Watcher> watching;
    std::erase_if(watching, [](const Watcher &watcher) { return watcher.context.isNull(); });
    return watching;
}

} // namespace

void joinProgramWindows(QWidget &window) {
    std::vector<QPointer<QWidget>> &joined = windows();
    if (std::find(joined.begin(), joined.end(), &window) != joined.end())
        return;
    joined.emplace_back(&window);
    // A copy: a join may add a watcher or a window.
    std::vector<Watcher> watching = watchers();
    for (const Watcher &watcher : watching)
        if (watcher.context)
            watcher.join(window);
}

void everyProgramWindow(QObject &context, std::function<void(QWidget &window)> join) {
    // Registered before the windows are copied: a window that joins during these calls reaches the
    // new watcher through joinProgramWindows and is not in the copy, so it is not met twice.
    watchers().push_back({&context, join});
    std::vector<QPointer<QWidget>> joined = windows();
    for (const QPointer<QWidget> &window : joined)
        if (window)
            join(*window);
}

} // namespace caldrix
