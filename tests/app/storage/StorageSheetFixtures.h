#pragma once

// What the two storage sheet suites share: a live storage store over a
// StorageWorld home whose scans, reveals, Conductor launches and Trash
// moves are recorded fakes, the projects page with the sheets the shell
// installs, and projects made to measure.

#include "app/scenes/SceneRegistry.h"
#include "app/shell/RegisterScenes.h"
#include "app/storage/DiskStorageStore.h"
#include "app/storage/views/ProjectStorageView.h"
#include "AppFixtures.h"
#include "EventLoop.h"
#include "StorageViewFixtures.h"
#include "StorageWorld.h"

#include <atomic>
#include <chrono>
#include <concepts>
#include <mutex>
#include <ostream>
#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <stdexcept>
#include <thread>

namespace caldrix::sheets {

constexpr std::uint64_t MB = 1000ULL * 1000;

// Case tables print as their names in test listings.
template <class Case>
requires std::same_as<decltype(Case::name), const char *>
void PrintTo(const Case &row, std::ostream *out) {
    *out << row.name;
}

// A Trash move the test holds until it lets go, then succeeds or fails.
struct HeldMoves {
    std::mutex lock;
    std::vector<std::string> moved; // candidate paths, in the order asked
    std::atomic<bool> released{true};
    std::atomic<bool> failing{false};

    std::optional<std::string> move(const StorageCandidate &candidate) {
        while (!released)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        {
            std::lock_guard held(lock);
            moved.push_back(candidate.path);
        }
        if (failing)
            throw std::runtime_error("Files inside changed. Rescan before cleaning.");
        return std::nullopt;
    }
    std::vector<std::string> movedPaths() {
        std::lock_guard held(lock);
        return moved;
    }
};

// Scans that finish at once with an empty result, each one's locations kept.
struct RecordedScans {
    std::mutex lock;
    std::vector<std::vector<StorageLocation>> calls;

    std::vector<std::vector<StorageLocation>> all() {
        std::lock_guard held(lock);
        return calls;
    }
};

inline StorageCandidate candidate(const std::string &project, const std::string &name, StorageBucket bucket,
                                  std::uint64_t bytes) {
    return {project + "/" + name, project, bucket, bytes, DiskIdentity{}};
}

inline StorageProject projectAt(const std::string &path, std::string source, bool worktree, StorageBuckets buckets = {},
                                std::vector<StorageCandidate> candidates = {}) {
    StorageProject made(path, std::move(source), "web", "main", worktree, std::move(buckets), std::move(candidates),
                        false, "No uncommitted files found", std::nullopt);
    made.logicalBytes = 1200 * MB;
    made.entryCount = 1200;
    return made;
}

inline ProcessSample workingIn(const std::string &cwd, std::optional<Project> project) {
    ProcessSample process;
    process.executable = "/usr/bin/node";
    process.cwd = cwd;
    process.project = std::move(project);
    return process;
}

inline MonitorSnapshot snapshotOf(std::vector<ProcessSample> processes) {
    MonitorSnapshot::Fields fields;
    fields.processes = std::move(processes);
    return MonitorSnapshot(std::move(fields));
}

// The first top-level widget of type Sheet that is shown, or none.
template <class Sheet> Sheet *shownSheet() {
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *sheet = dynamic_cast<Sheet *>(widget); sheet && sheet->isVisible())
            return sheet;
    return nullptr;
}

inline void pressEscape(QWidget *widget) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &press);
}

// A closed sheet is hidden at once and deleted on the next turn.
template <class Sheet> bool closedAndGone(QPointer<Sheet> &sheet) {
    return waitUntil([&] { return sheet.isNull(); });
}

class StorageSheetTest : public StorageViewTest {
protected:
    StorageSheetTest() {
        // The sheets the shell gives the page.
        SceneRegistry scenes;
        registerScenes(scenes);
        DiskStorageStore::Services services;
        services.home = world.home();
        services.scan = [scans = scans](std::shared_ptr<StorageCancellation>,
                                        const std::vector<StorageLocation> &locations, bool,
                                        const StorageScanner::Progress &, const StorageScanner::Update &) {
            std::lock_guard held(scans->lock);
            scans->calls.push_back(locations);
            return StorageScan{};
        };
        services.reveal = [this](const std::vector<std::string> &paths, HandOffFailed failed) {
            revealed.push_back(paths);
            if (!fileManager && failed)
                failed();
            return fileManager;
        };
        services.conductorEntry = [] {
            DesktopEntry entry;
            entry.id = "com.conductor.app";
            entry.name = "Conductor";
            return std::optional<DesktopEntry>(entry);
        };
        services.launch = [this](const DesktopEntry &entry) {
            launched.push_back(entry.id);
            return true;
        };
        services.moveToTrash = [moves = moves](const StorageCandidate &candidate,
                                               const std::function<std::vector<std::string>()> &) {
            return moves->move(candidate);
        };
        services.activePaths = [] { return std::vector<std::string>{}; };
        harness = std::make_unique<fixtures::StoreHarness>(std::nullopt, std::move(services));
        disk().stage([&](auto &fields) { fields.scan = StorageScan{}; });
    }
    ~StorageSheetTest() override {
        moves->released = true;
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (dynamic_cast<QDialog *>(widget) != nullptr)
                delete widget;
        page.reset();
        harness.reset();
    }

    DiskStorageStore &disk() { return harness->store->diskStorage(); }

    ProjectStorageView &showPage() {
        page = std::make_unique<ProjectStorageView>(*harness->store, harness->store->diskStorage(), 800, [] {});
        page->resize(800, 900);
        page->show();
        QCoreApplication::processEvents();
        return *page;
    }
    void waitUntilIdle() {
        ASSERT_TRUE(waitUntil([&] { return !disk().scanning.get() && !disk().cleaning.get(); }));
    }

    StorageWorld world;
    std::shared_ptr<RecordedScans> scans = std::make_shared<RecordedScans>();
    std::shared_ptr<HeldMoves> moves = std::make_shared<HeldMoves>();
    std::vector<std::vector<std::string>> revealed;
    bool fileManager = true; // false: nothing on the desktop shows folders
    std::vector<std::string> launched;
    std::unique_ptr<fixtures::StoreHarness> harness;
    std::unique_ptr<ProjectStorageView> page;
};

} // namespace caldrix::sheets
