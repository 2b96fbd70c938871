#include "StoreEngine.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace caldrix {

MonitorStoreEngine::MonitorStoreEngine(std::optional<std::string> folder)
    : m_engine(std::make_unique<MonitorEngine>(std::move(folder))) {}

MonitorStoreEngine::~MonitorStoreEngine() { *m_alive = false; }

std::function<void()> MonitorStoreEngine::onMainThread(std::function<void()> done) const {
    std::weak_ptr<bool> alive = m_alive;
    return [alive, done = std::move(done)] {
        QCoreApplication *application = QCoreApplication::instance();
        if (application == nullptr || !done)
            return;
        QMetaObject::invokeMethod(
            application,
            [alive, done] {
                if (auto living = alive.lock(); living && *living)
                    done();
            },
            Qt::QueuedConnection);
    };
}

void MonitorStoreEngine::resetAfterSleep(std::function<void()> done) {
    m_engine->resetAfterSleep(onMainThread(std::move(done)));
}

} // namespace caldrix
