#pragma once

#include "platform/NetworkOwner.h"

#include <memory>
#include <optional>
#include <QApplication>

namespace caldrix {

// The application object of every mode that writes files or prints a report
// instead of showing a window: the offscreen platform unless the caller chose
// one, scale 1 unless QT_SCALE_FACTOR says otherwise, the bundled fonts, the
// gallery's appearance (contrast off, reduce motion on), no blinking text
// cursor, so that two runs give the same pixels, and Qt's own translations for
// the render language. It writes no settings. The caller creates
// AppLocalization from its command line first.
class HeadlessApplication {
public:
    HeadlessApplication(int &argc, char **argv);
    ~HeadlessApplication();
    HeadlessApplication(const HeadlessApplication &) = delete;
    HeadlessApplication &operator=(const HeadlessApplication &) = delete;

    QApplication &application() { return *m_application; }
    int exec() { return QApplication::exec(); }

    // Before the application object exists: the platform and the scale.
    static void selectPlatform();
    // Once it exists: the remaining steps, for an application object made
    // elsewhere (the tests' one).
    static void prepare();

private:
    std::unique_ptr<QApplication> m_application; // Owned.
    // After the application object, so the network's threads end before it.
    std::optional<NetworkOwner> m_network;
};

} // namespace caldrix
