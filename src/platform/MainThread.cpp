/*
 * Hands a callback over to the application object's event loop.
 */
#include "platform/MainThread.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace caldrix {

void toMainThread(std::weak_ptr<bool> alive, std::function<void()> done) {
    QCoreApplication *application = QCoreApplication::instance();
    if (application == nullptr || !done)
        return;
    QMetaObject::invokeMethod(
        application,
        [alive = std::move(alive), done = std::move(done)] {
            // Checked at delivery, not when queued: the owner may end while the call waits in the
            // queue.
            if (stillAlive(alive))
                done();
        },
        Qt::QueuedConnection);
}

} // namespace caldrix
