/*
 * Gives the shared updater a single window to report through, and lets the menu start a check. The
 * driver forwards the updater's calls to a dialog made on demand. Installing the window and
 * reporting a failed start both go through the same static driver, so they share one dialog.
 */
#include "app/shell/SharedUpdater.h"

#include "app/components/ProgramWindows.h"
#include "app/updates/AppUpdater.h"
#include "app/updates/views/UpdateDialog.h"

#include <QCoreApplication>
#include <QPointer>

namespace caldrix {

namespace {

// The update window, made when the engine first shows it. Kept for the
// process; deleted only while the application object still exists.
class SharedDialog : public UpdateUserDriver {
public:
    ~SharedDialog() override {
        // The driver is a static and is destroyed at process exit, when the application object may
        // be gone; a widget must not be deleted after it.
        if (QCoreApplication::instance() != nullptr)
            delete m_dialog.data();
    }

    void showChecking(std::function<void()> closed) override { dialog()->showChecking(std::move(closed)); }
    void showUpToDate(const std::string &version, const std::string &build) override {
        dialog()->showUpToDate(version, build);
    }
    void showRelease(Release release) override { dialog()->showRelease(std::move(release)); }
    void showDownload(const UpdateItem &item, std::uint64_t received, std::optional<std::uint64_t> total) override {
        dialog()->showDownload(item, received, total);
    }
    void showReady(const UpdateItem &item) override { dialog()->showReady(item); }
    void showFailure(const std::string &text) override { dialog()->showFailure(text); }
    void bringForward() override { dialog()->bringForward(); }
    void dismiss() override {
        // Does not go through dialog(), so a dismissal never creates a window just to hide it.
        if (m_dialog)
            m_dialog->dismiss();
    }

private:
    UpdateDialog *dialog() {
        // QPointer turns null if the dialog is deleted elsewhere, and the next call then builds a
        // new one.
        if (!m_dialog) {
            m_dialog = new UpdateDialog;
            joinProgramWindows(*m_dialog);
        }
        return m_dialog;
    }

    QPointer<UpdateDialog> m_dialog;
};

SharedDialog &sharedWindow() {
    static SharedDialog window;
    return window;
}

} // namespace

void installUpdateWindow() {
    AppUpdater::setSharedWindow(&sharedWindow());
}

void checkForUpdatesFromMenu() {
    AppUpdater &updater = AppUpdater::shared();
    checkForUpdates(updater);
    // Asked after the check, so the message shown is the one the updater holds once that attempt
    // is over.
    if (!updater.started())
        sharedWindow().showFailure(updater.message.get());
}

} // namespace caldrix
