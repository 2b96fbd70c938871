// Rows whose figures read the same keep their places from pass to pass on
// the servers, projects and applications pages, whatever the raw figures
// beneath them do, so a click aimed at one row never lands on the other.

#include "app/components/ActionRows.h"
#include "app/components/SourceRows.h"
#include "app/lists/views/GroupListView.h"
#include "app/lists/views/ServersView.h"
#include "app/stop/StopSelection.h"
#include "ListFixtures.h"

namespace caldrix::lists {
namespace {

struct SteadyCase {
    const char *name;
    Page page;
    SortOrder sort;
};

void PrintTo(const SteadyCase &row, std::ostream *out) {
    *out << row.name;
}

// Two figures that read alike on an 8-core machine: CPU of one core that
// reads "0.0%" of the machine (0.04 % and 0.03 %), or memory that reads
// "300 MB".
struct Figures {
    double cpu;
    std::uint64_t memory;
};
constexpr Figures higher{0.32, (300ull << 20) + 40000};
constexpr Figures lower{0.24, (300ull << 20) + 20000};
constexpr Figures busiest{80, 2ull << 30};

class SteadyRows : public ::testing::TestWithParam<SteadyCase> {
protected:
    ~SteadyRows() override {
        page.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    ProcessSample::Fields process(int offset, const std::string &name, Figures figures) const {
        ProcessSample::Fields fields = processFields(offset, name);
        fields.averageCPU = fields.cpu = figures.cpu;
        fields.memory = figures.memory;
        return fields;
    }

    // One pass's snapshot: "web" and "api" with the figures given, and a
    // busier third, as the page's kind of row; groups in the order of
    // their raw CPU, as the engine ranks them.
    MonitorSnapshot pass(Figures web, Figures api) const {
        const Page page = GetParam().page;
        if (page == Page::servers) {
            auto serving = [](int offset, const std::string &name, Figures figures) {
                return server({.offset = offset,
                               .name = name,
                               .arguments = {name},
                               .project = name,
                               .ports = {3000 + offset},
                               .cpu = figures.cpu,
                               .memory = figures.memory});
            };
            return snapshotOf({}, {serving(1, "web", web), serving(2, "api", api), serving(3, "big", busiest)});
        }
        auto group = [&](int offset, const std::string &name, Figures figures) {
            if (page == Page::apps)
                return applicationGroup(offset, name, figures.cpu, figures.memory);
            ProcessSample::Fields fields = process(offset, name, figures);
            fields.project = projectNamed(name);
            return projectGroup(name, {ProcessSample(fields)});
        };
        std::vector<ApplicationGroup> groups = {group(3, "big", busiest), group(1, "web", web), group(2, "api", api)};
        if (web.cpu < api.cpu)
            std::swap(groups[1], groups[2]);
        return snapshotOf(groups);
    }

    // The rows by the names they stand for: a project's, else a group's.
    std::vector<std::string> rows() const {
        const MonitorSnapshot &shown = store.snapshot.get();
        std::vector<std::string> names;
        for (const std::string &id : page->list()->ids()) {
            std::string name = "unknown " + id;
            for (const Service &service : shown.services)
                if (service.id() == id)
                    name = service.project()->name;
            for (const ApplicationGroup &group : shown.groups)
                if (group.id == id)
                    name = group.name;
            names.push_back(name);
        }
        return names;
    }

    // What the row of id shows as the sorted figure.
    std::string figureOf(const std::string &id) const {
        QWidget *row = page->list()->rowWidget(id);
        const SourceRowContent *content = nullptr;
        if (auto *groupRow = dynamic_cast<ActionGroupRow *>(row))
            content = groupRow->content();
        else if (auto *serverRow = dynamic_cast<ActionServiceRow *>(row))
            content = serverRow->content();
        if (content == nullptr)
            return "no row";
        return GetParam().sort == SortOrder::cpu ? content->fields().cpu : content->fields().memory;
    }

    StoreHarness harness;
    CaldrixStore &store = *harness.store;
    StopSelection selection;
    std::unique_ptr<ListPage> page;
};

TEST_P(SteadyRows, RowsThatReadTheSameKeepTheirPlacesAcrossPasses) {
    store.setPage(GetParam().page);
    store.setSort(GetParam().sort);
    store.setSnapshot(pass(higher, lower));
    if (GetParam().page == Page::servers)
        page = std::make_unique<ServersView>(store);
    else
        page = std::make_unique<GroupListView>(store, selection);
    page->resize(780, 600);
    page->show();
    // The busiest first, then the two that read alike by name.
    EXPECT_EQ(rows(), (std::vector<std::string>{"big", "api", "web"}));
    std::vector<std::string> ids = page->list()->ids();
    ASSERT_EQ(ids.size(), 3u);
    EXPECT_EQ(figureOf(ids[1]), figureOf(ids[2])) << "the two read alike";
    std::vector<QWidget *> widgets;
    for (const std::string &id : ids)
        widgets.push_back(page->list()->rowWidget(id));

    for (int turn = 0; turn < 3; ++turn) {
        SCOPED_TRACE(turn);
        store.setSnapshot(turn % 2 == 0 ? pass(lower, higher) : pass(higher, lower));
        EXPECT_EQ(rows(), (std::vector<std::string>{"big", "api", "web"}));
        EXPECT_EQ(page->list()->ids(), ids);
        for (std::size_t index = 0; index < ids.size(); ++index)
            EXPECT_EQ(page->list()->rowWidget(ids[index]), widgets[index]) << ids[index];
    }
}

INSTANTIATE_TEST_SUITE_P(, SteadyRows,
                         ::testing::Values(SteadyCase{"ServersByCPU", Page::servers, SortOrder::cpu},
                                           SteadyCase{"ServersByMemory", Page::servers, SortOrder::memory},
                                           SteadyCase{"ProjectsByCPU", Page::projects, SortOrder::cpu},
                                           SteadyCase{"ProjectsByMemory", Page::projects, SortOrder::memory},
                                           SteadyCase{"AppsByCPU", Page::apps, SortOrder::cpu},
                                           SteadyCase{"AppsByMemory", Page::apps, SortOrder::memory}),
                         [](const ::testing::TestParamInfo<SteadyCase> &info) { return std::string(info.param.name); });

} // namespace
} // namespace caldrix::lists
