#pragma once

#include <memory>

class QObject;

namespace caldrix {

// The owner of the program's network objects: each request's transfer, its
// QNetworkAccessManager and, through the manager, the thread Qt reads the
// connection on. The holder of the application object makes one right after
// it, so it ends first: its end stops the requests still running (their
// completions never run) and waits for those threads, and none is left
// delivering an event to an application object that is being destroyed.
// One at a time, on the application's thread.
class NetworkOwner {
public:
    NetworkOwner();
    ~NetworkOwner();
    NetworkOwner(const NetworkOwner &) = delete;
    NetworkOwner &operator=(const NetworkOwner &) = delete;

    // The parent of a new network object: the living owner's. With none
    // (an application object made elsewhere, such as the tests' one that is
    // never destroyed), the process's own, which ends as soon as the
    // application object starts going. Needs the application object.
    static QObject &parent();

private:
    std::unique_ptr<QObject> m_root;
};

} // namespace caldrix
