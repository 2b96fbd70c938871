/*
 * Sets up a bare main window whose central widget tells the store when it is shown and hidden.
 * Hiding only clears the visible mark; nothing here stops the store again.
 */
#include "MainWindow.h"

#include "store/CaldrixStore.h"
#include "text/AppLocalization.h"

#include <QHideEvent>
#include <QShowEvent>
#include <QWidget>

namespace caldrix {

namespace {

// The window's appearance and disappearance, told to the store.
class VisibilityWatch : public QWidget {
public:
    VisibilityWatch(CaldrixStore &store, QWidget *parent) : QWidget(parent), m_store(store) {}

protected:
    void showEvent(QShowEvent *) override {
        // The mark is set first, so that publishLatest and start already find the window visible.
        m_store.mainVisible = true;
        m_store.publishLatest();
        m_store.start();
    }
    void hideEvent(QHideEvent *) override { m_store.mainVisible = false; }

private:
    CaldrixStore &m_store;
};

} // namespace

MainWindow::MainWindow(CaldrixStore &store, const SceneRegistry &, QAction *, CloudStore &, QWidget *parent)
    : QMainWindow(parent) {
    setWindowTitle(lookedUp("Caldrix"));
    setCentralWidget(new VisibilityWatch(store, this));
    setMinimumSize(840, 560);
}

MainWindow::~MainWindow() = default;

} // namespace caldrix
