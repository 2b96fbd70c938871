#include "platform/NetworkOwner.h"

#include <QCoreApplication>
#include <QObject>

namespace caldrix {

namespace {

QObject *living = nullptr; // the owner's root, while one lives
QObject *fallback = nullptr;

// First among the application object's own teardown steps: before its event
// dispatcher and threads go.
void endFallback() {
    delete fallback;
    fallback = nullptr;
}

} // namespace

NetworkOwner::NetworkOwner() : m_root(std::make_unique<QObject>()) {
    if (living == nullptr)
        living = m_root.get();
}

NetworkOwner::~NetworkOwner() {
    if (living == m_root.get())
        living = nullptr;
    // Deleting a transfer deletes its manager, which joins its thread.
    m_root.reset();
    endFallback();
}

QObject &NetworkOwner::parent() {
    if (living != nullptr)
        return *living;
    if (fallback == nullptr) {
        fallback = new QObject;
        qAddPostRoutine(endFallback);
    }
    return *fallback;
}

} // namespace caldrix
