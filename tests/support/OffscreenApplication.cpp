/*
 * Creates the one QApplication on first use and hands it to a googletest environment, whose
 * TearDown deletes it after the tests.
 */
#include "OffscreenApplication.h"

#include "app/render/HeadlessApplication.h"
#include "DBusTestSupport.h"

#include <gtest/gtest.h>

namespace {

// Destroys the application after the last test, so that a leak check sees
// nothing of it.
class ApplicationEnvironment : public ::testing::Environment {
public:
    explicit ApplicationEnvironment(QApplication *application) : m_application(application) {}
    void TearDown() override { delete m_application; }

private:
    QApplication *m_application; // Owned.
};

} // namespace

QApplication &offscreenApplication() {
    static QApplication *instance = [] {
        // Must come before the constructor below, which is where Qt loads its platform plugin.
        caldrix::HeadlessApplication::selectPlatform();
        // QApplication keeps references to argc and argv, so they must outlive it.
        static int argc = 1;
        static char name[] = "caldrix-tests";
        static char *argv[] = {name, nullptr};
        auto *application = new QApplication(argc, argv);
        ::testing::AddGlobalTestEnvironment(new ApplicationEnvironment(application));
        return application;
    }();
    return *instance;
}

void caldrix::testing::ensureApplication() {
    offscreenApplication();
}
