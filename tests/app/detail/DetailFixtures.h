#pragma once

// What the detail panel tests share: the panel over the shared store harness,
// the wall clock at fixtures::nowUnix, 8 cores, and its rows as shown.

#include "app/components/LazyRowList.h"
#include "app/components/OutsideText.h"
#include "app/detail/views/DetailInspector.h"
#include "app/detail/views/DetailSections.h"
#include "app/detail/views/ProcessRows.h"
#include "app/detail/views/ServerSections.h"
#include "AppFixtures.h"
#include "core/base/WallClock.h"

#include <memory>
#include <QAbstractButton>
#include <QScrollBar>
#include <string>
#include <vector>

namespace caldrix::inspector {

using namespace fixtures;

inline std::string outside(const std::string &name) {
    return outsideText(name);
}
inline QString shown(const std::string &text) {
    return QString::fromStdString(text);
}

// The texts of buttons, in order.
inline std::vector<std::string> textsOf(const std::vector<QAbstractButton *> &buttons) {
    std::vector<std::string> texts;
    for (QAbstractButton *button : buttons)
        texts.push_back(button->text().toStdString());
    return texts;
}

// The widgets of type T below root, in order: the components have no
// meta-objects of their own, so findChildren would take any widget.
template <class T> std::vector<T *> widgetsOf(const QWidget &root) {
    std::vector<T *> found;
    for (QWidget *widget : root.findChildren<QWidget *>())
        if (auto *typed = dynamic_cast<T *>(widget))
            found.push_back(typed);
    return found;
}

// The ids of the rows that are sections, in order.
inline std::vector<std::string> sectionsOf(const std::vector<std::string> &ids) {
    std::vector<std::string> sections;
    for (const std::string &id : ids)
        if (id.starts_with("#"))
            sections.push_back(id);
    return sections;
}

// The panel over a live store of fakes, 320 wide as the main window shows it.
class PanelTest : public ::testing::Test {
protected:
    PanelTest() { harness.store->setSnapshot(snapshotOf({})); }

    void showSnapshot(MonitorSnapshot snapshot) { store.setSnapshot(std::move(snapshot)); }
    void selectGroup(const std::string &id) { store.setSelectedGroup(id); }
    void selectService(const std::string &id) { store.setSelectedService(id); }

    // Opens the panel over what the store shows now, laid out.
    DetailInspector &open(int height = 710) {
        panel = std::make_unique<DetailInspector>(store);
        panel->resize(320, height);
        settle(*panel);
        return *panel;
    }

    template <class Section> Section *section(const std::string &id) const {
        return dynamic_cast<Section *>(panel->row(id));
    }
    DetailHeader *header() const { return section<DetailHeader>("#header"); }
    DetailActions *actions() const { return section<DetailActions>("#actions"); }
    ServerDetails *serverDetails() const { return section<ServerDetails>("#server"); }
    RunningServers *runningServers() const { return section<RunningServers>("#running"); }
    DetailFolder *folder() const { return section<DetailFolder>("#folder"); }
    ProcessesHeader *processesHeader() const { return section<ProcessesHeader>("#processes"); }
    std::vector<std::string> sections() const { return sectionsOf(panel->rowIDs()); }
    // The process rows' ids, in order.
    std::vector<std::string> processRows() const {
        std::vector<std::string> ids;
        for (const std::string &id : panel->rowIDs())
            if (!id.starts_with("#"))
                ids.push_back(id);
        return ids;
    }
    // Brings the row into view (a lazy list builds only those) and returns it.
    ProcessRow *processRow(const std::string &id) {
        QWidget *built = panel->rows()->rowWidget(id);
        for (int step = 0; built == nullptr && step < 400; ++step) {
            QScrollBar *bar = panel->rows()->verticalScrollBar();
            bar->setValue(bar->value() + 60);
            QCoreApplication::processEvents();
            built = panel->rows()->rowWidget(id);
        }
        return panel->processRow(id);
    }

    fixtures::StoreHarness harness;
    CaldrixStore &store = *harness.store;
    WallClock::Override clock{[] { return Date::fromUnix(nowUnix); }};
    std::unique_ptr<DetailInspector> panel;
};

} // namespace caldrix::inspector
