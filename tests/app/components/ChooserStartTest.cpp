/*
 * Checks that the save panel and the folder chooser both open in the home folder while the process
 * works in another one. A fixture tree supplies the two folders, and scoped objects point HOME and
 * the working folder at them. Each case then blocks in a modal dialog, which a timer queued
 * beforehand inspects and closes.
 */
#include "app/components/ChooserStart.h"

#include "app/components/ImageExport.h"
#include "app/storage/FolderChooser.h"
#include "EventLoop.h"
#include "FixtureTree.h"
#include "RenderingApplication.h"
#include "ScopedEnv.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <QApplication>
#include <QFileDialog>
#include <QTimer>
#include <string>

namespace caldrix::chooser_start_tests {
namespace {

// The folder the working folder was, put back with the object.
class WorkingFolder {
public:
    explicit WorkingFolder(const std::filesystem::path &folder) : m_old(std::filesystem::current_path()) {
        std::filesystem::current_path(folder);
    }
    ~WorkingFolder() { std::filesystem::current_path(m_old); }

private:
    std::filesystem::path m_old;
};

// Every chooser opens in the home, not where the program was started.
TEST(ChooserStart, EveryChooserOpensInTheHomeNotTheWorkingFolder) {
    renderingApplication();
    struct Case {
        std::string name;
        std::function<void()> open;
    };
    const Case cases[] = {
        {"Save PNG", [] { ImageExport::choosePngPath(nullptr, "picture.png"); }},
        {"Add folder", [] { chooseFolder("Choose a projects or worktrees folder", "Add"); }},
    };
    FixtureTree tree;
    tree.makeFolder("home");
    tree.makeFolder("clone");
    ScopedEnv home("HOME", tree.path("home").c_str());
    // Declared after the tree, so it is destroyed first and the process steps out of the clone
    // folder before the tree goes.
    WorkingFolder working(tree.path("clone"));
    EXPECT_EQ(chooserStartFolder().toStdString(), tree.path("home").string());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QString opened;
        // Queued before the blocking call, so it fires in the dialog's own event loop, while the
        // chooser is the active modal widget.
        QTimer::singleShot(0, [&] {
            auto *chooser = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            ASSERT_NE(chooser, nullptr);
            opened = chooser->directory().absolutePath();
            // Ends that loop, so open() returns.
            chooser->reject();
        });
        c.open();
        EXPECT_EQ(opened.toStdString(), tree.path("home").string());
    }
}

} // namespace
} // namespace caldrix::chooser_start_tests
