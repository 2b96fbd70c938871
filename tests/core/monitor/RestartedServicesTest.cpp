// Which stopped development servers started again: the finding the loop adds
// to the shown snapshot for each.
#include "core/monitor/RestartedServices.h"

#include "SampleBuilder.h"

#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace caldrix {
namespace {

using testing::SampleBuilder;

constexpr double stopUnix = 1'700'000'000; // the record's date, seconds since 1970

// Process start times are in microseconds. The values used here are around 1.7e15, below 2^53, so
// a double holds whole seconds exactly and the cast loses nothing.
std::uint64_t microseconds(double unixDate) {
    return static_cast<std::uint64_t>(unixDate * 1'000'000.0);
}

// A Vite server whose root and one child are its members.
Service viteService(std::int32_t pid, double startUnix, std::optional<std::string> folder = std::string("/p")) {
    // Without a folder the root gets neither a working folder nor a project. The child, with the
    // next pid, starts 10 microseconds later and has neither in any case.
    SampleBuilder root(pid, "node");
    root.start(microseconds(startUnix)).arguments({"node", "node_modules/.bin/vite"});
    if (folder)
        root.cwd(*folder).project(*folder);
    // One sample serves as the root and as the first member, so both have the same identity.
    ProcessSample rootSample = root;
    ProcessSample child = SampleBuilder(pid + 1, "esbuild").parent(pid).start(microseconds(startUnix) + 10);
    return Service{rootSample, {rootSample, child}};
}

// The record of a server that had run for a minute when it stopped. Its pid, 500, differs from
// those of the services in these tests, so a match rests on the name, project and working folder
// and not on the process.
StoppedService viteRecord(std::optional<std::string> folder = std::string("/p")) {
    ProcessIdentity stopped = SampleBuilder(500, "node").start(microseconds(stopUnix - 60)).build().id;
    return StoppedService{"Vite", folder, folder, stopped, Date::fromUnix(stopUnix)};
}

// Starts from a snapshot without processes and fills in the two lists that the tests vary.
MonitorSnapshot shownWith(std::vector<Service> services, std::vector<Finding> findings = {}) {
    MonitorSnapshot shown = testing::snapshotOf({});
    shown.services = std::move(services);
    shown.findings = std::move(findings);
    return shown;
}

// Keeps the order of the findings, so comparing the ids also checks their order.
std::vector<std::string> idsOf(const std::vector<Finding> &findings) {
    std::vector<std::string> ids;
    for (const Finding &finding : findings)
        ids.push_back(finding.id);
    return ids;
}

// Spells out each field of one finding; the later tests compare just the ids.
TEST(RestartedServices, TheFindingNamesTheServerItsProjectAndItsMembers) {
    Service service = viteService(600, stopUnix + 1);
    std::vector<Finding> found = restartedServiceFindings(shownWith({service}), {viteRecord()}, {});
    ASSERT_EQ(found.size(), 1u);
    const Finding &finding = found.front();
    // Built from the id of the new service, so it stays the same as long as that service runs and
    // can serve as a key for ignoring it.
    EXPECT_EQ(finding.id, "restarted:" + service.id());
    EXPECT_EQ(finding.kind, FindingKind::restarted);
    EXPECT_EQ(finding.title, "Vite started again");
    EXPECT_EQ(finding.explanation,
              "A new instance appeared after the reviewed service stopped. A parent tool may have restarted it.");
    EXPECT_EQ(finding.groupID, std::optional<std::string>("project:/p"));
    // The targets are the members of the new service, root first, and not the process that
    // stopped.
    EXPECT_EQ(finding.targets, (std::vector<ProcessIdentity>{service.members[0].id, service.members[1].id}));
    // The date is the start of the new instance, not the moment of the stop.
    EXPECT_EQ(finding.firstSeen, Date::fromUnix(stopUnix + 1));

    // Without a project, no list row to attach it to.
    found = restartedServiceFindings(shownWith({viteService(600, stopUnix + 1, std::nullopt)}),
                                     {viteRecord(std::nullopt)}, {});
    ASSERT_EQ(found.size(), 1u);
    EXPECT_FALSE(found.front().groupID.has_value());
}

// Each case takes a record and a service that match and changes one thing, so a wrong result
// points to the rule concerned. The change gets references and may replace the whole record or
// service.
struct RestartCase {
    const char *name;
    std::function<void(StoppedService &record, Service &service, std::map<std::string, Date> &ignored)> change;
    bool found;
};

class RestartedServicesMatch : public ::testing::TestWithParam<RestartCase> {};

TEST_P(RestartedServicesMatch, FindsOnlyANewerInstanceOfTheSameService) {
    StoppedService record = viteRecord();
    Service service = viteService(600, stopUnix + 1);
    std::map<std::string, Date> ignored;
    GetParam().change(record, service, ignored);
    // The change has to come before this call, which is given copies of the record and the
    // service. The expected id is also read afterwards, because a case may have replaced the
    // service.
    std::vector<Finding> found = restartedServiceFindings(shownWith({service}), {record}, ignored);
    EXPECT_EQ(idsOf(found),
              GetParam().found ? std::vector<std::string>{"restarted:" + service.id()} : std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RestartedServicesMatch,
    ::testing::Values(RestartCase{"matching", [](StoppedService &, Service &, std::map<std::string, Date> &) {}, true},
                      RestartCase{"ignored",
                                  [](StoppedService &, Service &service, std::map<std::string, Date> &ignored) {
                                      // The date stored under the key is earlier than the
                                      // service's start, and the finding is still held back.
                                      ignored["restarted:" + service.id()] = Date::fromUnix(stopUnix);
                                  },
                                  false},
                      RestartCase{"otherKeyIgnored",
                                  [](StoppedService &, Service &, std::map<std::string, Date> &ignored) {
                                      // Ignoring one finding must not silence another, so the
                                      // whole key has to agree.
                                      ignored["restarted:1:2:3"] = Date::fromUnix(stopUnix);
                                  },
                                  true},
                      RestartCase{"sameIdentity",
                                  [](StoppedService &record, Service &service, std::map<std::string, Date> &) {
                                      // The process that was stopped is not its own successor,
                                      // even though its start date is later than the stop here.
                                      record.identity = service.root.id;
                                  },
                                  false},
                      RestartCase{"startedBeforeTheStop",
                                  [](StoppedService &, Service &service, std::map<std::string, Date> &) {
                                      // Already running before the stop, so it was a second
                                      // instance beside the stopped one and not a replacement.
                                      service = viteService(600, stopUnix - 1);
                                  },
                                  false},
                      RestartCase{"startedAtTheStop",
                                  [](StoppedService &, Service &service, std::map<std::string, Date> &) {
                                      // The start has to be strictly later than the stop; the same
                                      // moment is not enough.
                                      service = viteService(600, stopUnix);
                                  },
                                  false},
                      RestartCase{"otherName",
                                  [](StoppedService &record, Service &,
                                     std::map<std::string, Date> &) { record.name = "Next.js"; },
                                  false},
                      RestartCase{"otherProject",
                                  [](StoppedService &, Service &service, std::map<std::string, Date> &) {
                                      // The working folder still agrees, so the different project
                                      // alone rules the service out.
                                      service.root.project = Project("/q", std::nullopt, "q", "Local project");
                                  },
                                  false},
                      RestartCase{"projectOnlyInTheRecord",
                                  [](StoppedService &, Service &service, std::map<std::string, Date> &) {
                                      // A value on one side and none on the other is a mismatch,
                                      // not a wildcard.
                                      service.root.project.reset();
                                  },
                                  false},
                      RestartCase{"otherCwd",
                                  [](StoppedService &, Service &service,
                                     std::map<std::string, Date> &) { service.root.cwd = "/p/web"; },
                                  false},
                      RestartCase{
                          "cwdOnlyInTheService",
                          [](StoppedService &record, Service &, std::map<std::string, Date> &) { record.cwd.reset(); },
                          false},
                      RestartCase{"projectAndCwdAbsentOnBothSides",
                                  [](StoppedService &record, Service &service, std::map<std::string, Date> &) {
                                      // Absent on both sides counts as equal, which leaves the
                                      // name and the start date to decide.
                                      record = viteRecord(std::nullopt);
                                      service = viteService(600, stopUnix + 1, std::nullopt);
                                  },
                                  true}),
    [](const auto &info) { return std::string(info.param.name); });

// Both services match the record, and the one listed first in the snapshot is taken. The choice
// comes before the check for ignored findings, so ignoring the first does not move the search on
// to the second.
TEST(RestartedServices, OnlyTheFirstMatchingServiceOfARecordIsExamined) {
    Service first = viteService(600, stopUnix + 1);
    Service second = viteService(700, stopUnix + 3);
    MonitorSnapshot shown = shownWith({first, second});
    EXPECT_EQ(idsOf(restartedServiceFindings(shown, {viteRecord()}, {})),
              std::vector<std::string>{"restarted:" + first.id()});
    // With the first one ignored, the second is still not looked at.
    std::map<std::string, Date> ignored{{"restarted:" + first.id(), Date::fromUnix(stopUnix)}};
    EXPECT_TRUE(restartedServiceFindings(shown, {viteRecord()}, ignored).empty());
}

// The third record repeats the first and leads to the same server, which must not be reported
// twice. The results follow the records: the one for /p, then the one for /docs.
TEST(RestartedServices, OneFindingPerServerInRecordOrderAndNoneTheSnapshotHas) {
    Service web = viteService(600, stopUnix + 1);
    Service docs = viteService(800, stopUnix + 1, std::string("/docs"));
    std::vector<StoppedService> records{viteRecord(), viteRecord(std::string("/docs")), viteRecord()};
    EXPECT_EQ(idsOf(restartedServiceFindings(shownWith({web, docs}), records, {})),
              (std::vector<std::string>{"restarted:" + web.id(), "restarted:" + docs.id()}));

    Finding engines;
    // The id alone marks a finding as already present, so the other fields can stay at their
    // defaults. The finding for web is left out, and the one for docs is not affected.
    engines.id = "restarted:" + web.id();
    EXPECT_EQ(idsOf(restartedServiceFindings(shownWith({web, docs}, {engines}), records, {})),
              std::vector<std::string>{"restarted:" + docs.id()});
}

} // namespace
} // namespace caldrix
