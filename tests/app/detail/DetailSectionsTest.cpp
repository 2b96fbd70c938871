// The sections of the detail panel: a server's credit and pages, a project's
// running servers and the process tree with its technical details.

#include "app/components/Cards.h"
#include "app/components/Hairline.h"
#include "app/components/MetricHelpViews.h"
#include "app/components/PaletteLabel.h"
#include "app/detail/views/ProcessCPUComparison.h"
#include "app/stop/views/StopSelectionControls.h"
#include "core/text/DateFormatting.h"
#include "DetailFixtures.h"
#include "platform/UrlOpener.h"

namespace caldrix::inspector {
namespace {

class DetailSections : public PanelTest {
protected:
    // Takes back whatever opener a test installed, also when an ASSERT ended the test early. One
    // of them captures a local list by reference and must not be called after that test is over.
    ~DetailSections() override { setUrlOpener({}); }

    // Opens the panel on server, the only item of the snapshot.
    void openServer(const Service &served) {
        // Can be called several times in one test, so buttons fetched before a call belong to the
        // previous server and have to be fetched again.
        showSnapshot(snapshotOf({}, {served}));
        selectService(served.id());
        open();
    }
};

// Leaving out exitedAt stands for an agent that has not left. The agent's name goes unaltered into
// the evidence text too, so a test can follow it into both the credit and its help.
Attribution credit(const std::string &agent, Confidence confidence, std::optional<Date> exitedAt = std::nullopt) {
    return Attribution{agent, ProcessIdentity{boot, 2, 1}, confidence,
                       "Observed a live parent-child chain to " + agent + ".", exitedAt};
}

// Server details ----------------------------------------------------------------

TEST_F(DetailSections, TheCreditSaysWhoStartedTheServer) {
    // Taken from the fixtures' fixed time, so the ages come out the same on every run.
    const Date now = Date::fromUnix(nowUnix);
    struct Case {
        const char *name;
        std::optional<Attribution> attribution;
        std::string credit;
        std::string agentLeft;
    };
    // Anything short of observed is worded as likely, unknown included. The age is cut down to
    // whole minutes: 90 * 60 is 5,400 seconds and reads 1h 30m, while 45 seconds read 0m.
    const Case cases[] = {
        {"nobody", std::nullopt, "", ""},
        {"observed", credit("Claude Code", Confidence::observed), "Started by " + outside("Claude Code"), ""},
        {"likely", credit("Codex", Confidence::likely), "Likely started by " + outside("Codex"), ""},
        {"unknown", credit("Codex", Confidence::unknown), "Likely started by " + outside("Codex"), ""},
        {"left 90 minutes ago", credit("Codex", Confidence::observed, now - 90 * 60), "Started by " + outside("Codex"),
         "Agent left 1h 30m ago. This server is still running."},
        {"left 45 seconds ago", credit("Codex", Confidence::observed, now - 45), "Started by " + outside("Codex"),
         "Agent left 0m ago. This server is still running."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Service served = server({.offset = 40, .project = "web"});
        served.root.attribution = c.attribution;
        // Copied after the attribution is set, so the member carries the same credit as the root.
        served.members = {served.root};
        openServer(served);
        ServerDetails *details = serverDetails();
        ASSERT_NE(details, nullptr);
        EXPECT_EQ(details->credit(), shown(c.credit));
        EXPECT_EQ(details->agentLeft(), shown(c.agentLeft));
        if (c.attribution) {
            EXPECT_EQ(details->creditHelp(),
                      shown("Observed a live parent-child chain to " + outside(c.attribution->agent) + "."));
        } else {
            // With nobody to credit, credit() is empty and the first label of the section carries
            // the explanation, so it is read from there.
            std::vector<PaletteLabel *> lines = widgetsOf<PaletteLabel>(*details);
            ASSERT_FALSE(lines.empty());
            EXPECT_EQ(lines[0]->text(), "We couldn\u2019t identify which app started this server.");
        }
    }
}

// No program opens web links: the link says so where it was clicked.
TEST_F(DetailSections, HandOffWithoutAHandlerShowsANoteByTheServerLink) {
    // Returning false is how an opener reports that nothing took the link, and that is what brings
    // up the note.
    setUrlOpener([](const std::string &) { return false; });
    openServer(server({.offset = 40, .project = "web", .ports = {5173}}));
    std::vector<QAbstractButton *> links = serverDetails()->links();
    ASSERT_EQ(links.size(), 1u);
    ASSERT_TRUE(links[0]->isVisible());
    links[0]->click();
    QWidget *note = shownHandOffNote();
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->accessibleName(), "No program on this computer opens web links.");
    // The note is closed by the test itself, so it is not left on the screen for the next one.
    closeHandOffNote(note);
}

TEST_F(DetailSections, EachPortHasALinkToItsPage) {
    std::vector<std::string> opened;
    // Records the address instead of opening a browser, and reports success so that no note
    // appears.
    setUrlOpener([&](const std::string &url) {
        opened.push_back(url);
        return true;
    });
    // Given out of order on purpose: the links come sorted by number, 3000 before 5173.
    openServer(server({.offset = 40, .project = "web", .ports = {5173, 3000}}));
    std::vector<QAbstractButton *> links = serverDetails()->links();
    ASSERT_EQ(links.size(), 2u);
    EXPECT_EQ(links[0]->accessibleName(), "localhost:3000");
    EXPECT_EQ(links[1]->accessibleName(), "localhost:5173");
    // The second link, so a section that opened the first port whatever was clicked would fail.
    links[1]->click();
    EXPECT_EQ(opened, (std::vector<std::string>{"http://localhost:5173"}));

    // A port no address can hold keeps its link, which opens nothing.
    openServer(server({.offset = 40, .project = "web", .ports = {0}}));
    links = serverDetails()->links();
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0]->accessibleName(), "localhost:0");
    // A disabled Qt button ignores click(), so the list of opened addresses keeps its single entry
    // from before.
    EXPECT_FALSE(links[0]->isEnabled());
    links[0]->click();
    EXPECT_EQ(opened.size(), 1u);

    openServer(server({.offset = 40, .project = "web", .ports = {}}));
    EXPECT_TRUE(serverDetails()->links().empty());
    // The caption goes together with the links, so no heading stands over nothing.
    EXPECT_TRUE(widgetsOf<Eyebrow>(*serverDetails()).empty());
}

// Running servers ---------------------------------------------------------------

TEST_F(DetailSections, AProjectWithoutServersSaysNothingCanBeStopped) {
    // The group holds a shell but no service, so the section is there with its caption and line,
    // and a lock text takes the place of the stop controls and the hint.
    ApplicationGroup docs = projectGroup("docs", {shell(22)});
    showSnapshot(snapshotOf({docs}));
    selectGroup(docs.id);
    open();
    RunningServers *running = runningServers();
    ASSERT_NE(running, nullptr);
    std::vector<Eyebrow *> captions = widgetsOf<Eyebrow>(*running);
    ASSERT_EQ(captions.size(), 1u);
    EXPECT_EQ(captions[0]->shownText(), "RUNNING SERVERS");
    EXPECT_EQ(widgetsOf<Hairline>(*running).size(), 1u);
    EXPECT_EQ(running->lockText(), "No running servers to stop. Editors and AI agents stay open.");
    EXPECT_EQ(running->controls(), nullptr);
    EXPECT_TRUE(running->rowButtons().empty());
    EXPECT_TRUE(running->hint().isEmpty());
}

TEST_F(DetailSections, AProjectListsItsServersWithTheirTicksAndPorts) {
    // Four servers for four rules: two ports to be sorted, no port at all, another user's process,
    // and a server of another project that must not be listed.
    Service vite = server({.offset = 40, .project = "web", .ports = {5173, 3000}});
    Service quiet = server({.offset = 41, .arguments = {"node", "vite"}, .project = "web", .ports = {}});
    Service foreign = server({.offset = 42, .project = "web", .ports = {8080}, .uid = ownUid() + 1});
    Service elsewhere = server({.offset = 43, .project = "docs", .ports = {4000}});
    ApplicationGroup web = projectGroup("web", {vite.root, quiet.root, foreign.root});
    showSnapshot(snapshotOf({web}, {vite, quiet, foreign, elsewhere}));
    selectGroup(web.id);
    open();
    RunningServers *running = runningServers();
    ASSERT_NE(running, nullptr);
    EXPECT_EQ(running->hint(), "Stop a server here without closing your editor or AI agent.");
    ASSERT_NE(running->controls(), nullptr);
    std::vector<std::string> candidates;
    for (const auto &[id, requests] : running->controls()->candidates())
        candidates.push_back(id);
    // Sorted because the controls hand out their candidates in order of id, which need not be the
    // order of the rows. The foreign server is missing: it has a row but cannot be chosen.
    std::vector<std::string> stoppable = {vite.id(), quiet.id()};
    std::sort(stoppable.begin(), stoppable.end());
    EXPECT_EQ(candidates, stoppable);

    std::vector<QAbstractButton *> rows = running->rowButtons();
    ASSERT_EQ(rows.size(), 3u);
    // One entry for each row, in the order of the rows. The server without ports keeps an empty
    // text, so the entries still match their rows.
    EXPECT_EQ(running->portLines(), (std::vector<QString>{":3000, :5173", "", ":8080"}));
    // The refused server keeps its row, with a lock for a box.
    const std::vector<StopSelectionCheck *> &checks = running->checks();
    ASSERT_EQ(checks.size(), 3u);
    EXPECT_NE(checks[0]->button(), nullptr);
    EXPECT_EQ(checks[2]->button(), nullptr);
    EXPECT_EQ(checks[2]->symbol(), "lock");
}

TEST_F(DetailSections, AServerRowSwitchesThePanelToThatServer) {
    Service vite = server({.offset = 40, .project = "web"});
    ApplicationGroup web = projectGroup("web", {vite.root});
    showSnapshot(snapshotOf({web}, {vite}));
    // Counts across both turns: the first click raises it to 1, and the second, with no opener
    // set, has to leave it there and still switch the panel.
    int opened = 0;
    for (bool withOpener : {true, false}) {
        SCOPED_TRACE(withOpener ? "with openMain" : "without");
        store.setOpenMain(withOpener ? std::function<void()>([&] { ++opened; }) : std::function<void()>());
        // The click of the turn before selected the server, so that is undone before the project
        // is selected again.
        store.setSelectedService(std::nullopt);
        selectGroup(web.id);
        open();
        // Checked before the click, which takes the first row without looking.
        ASSERT_EQ(runningServers()->rowButtons().size(), 1u);
        runningServers()->rowButtons()[0]->click();
        EXPECT_FALSE(store.selectedGroup.get().has_value());
        EXPECT_EQ(store.selectedService.get(), vite.id());
        EXPECT_EQ(opened, 1);
        ASSERT_NE(serverDetails(), nullptr) << "the panel still shows the project";
    }
}

// The process tree --------------------------------------------------------------

// A process of this user's at pid, child of parent, started minutesAgo.
ProcessSample process(std::int32_t pid, std::int32_t parent, double minutesAgo, const std::string &name) {
    // The pid doubles as the offset of the fixture and is then written into the id itself, so the
    // tests can link parent and child by plain numbers.
    ProcessSample::Fields fields = processFields(pid, name, minutesAgo);
    fields.id.pid = pid;
    fields.parentPID = parent;
    fields.arguments = {"node", name + ".js"};
    return ProcessSample(fields);
}

TEST_F(DetailSections, TheTreePutsChildrenUnderTheirParentsInOrderOfStart) {
    ProcessSample shell = process(5000, 1, 60, "shell");
    ProcessSample later = process(5003, 5000, 30, "later");
    ProcessSample earlier = process(5002, 5000, 40, "earlier");
    // Its parent pid names a process that started after it: a reused pid.
    ProcessSample orphan = process(5004, 5005, 50, "orphan");
    // Started 10 minutes ago, while the orphan that names it as parent is 50 minutes old. A parent
    // cannot be younger than its child, so both stand at the top.
    ProcessSample young = process(5005, 1, 10, "young");
    ApplicationGroup group = unassignedGroup(21, "shell", {"sh"});
    // Shuffled, so the order seen in the panel comes from the tree and not from the list. By start
    // the top level is shell (60 minutes), orphan (50), young (10).
    group.processes = {young, later, shell, orphan, earlier};
    showSnapshot(snapshotOf({group}));
    selectGroup(group.id);
    open();
    processesHeader()->disclosure()->header()->click();
    EXPECT_EQ(processRows(), (std::vector<std::string>{shell.id.id(), orphan.id.id(), young.id.id()}));

    ProcessRow *root = processRow(shell.id.id());
    ASSERT_NE(root, nullptr);
    ASSERT_NE(root->disclosureButton(), nullptr);
    EXPECT_EQ(processRow(orphan.id.id())->disclosureButton(), nullptr) << "a leaf has no disclosure";
    EXPECT_EQ(processRow(young.id.id())->disclosureButton(), nullptr) << "not the orphan's parent";
    root->disclosureButton()->click();
    // The children come right below their parent and before the next root, the one from 40 minutes
    // ago ahead of the one from 30.
    EXPECT_EQ(processRows(),
              (std::vector<std::string>{shell.id.id(), earlier.id.id(), later.id.id(), orphan.id.id(), young.id.id()}));
    EXPECT_EQ(processRow(earlier.id.id())->depth(), 1);
    EXPECT_EQ(processRow(earlier.id.id())->comparison()->comparison(),
              (ProcessCPUComparison{std::nullopt, 8, perCoreHelp}));
    // Fetched again because opening the branch changed the rows, and the earlier pointer may no
    // longer be the row on screen.
    root = processRow(shell.id.id());
    root->disclosureButton()->click();
    // Folding the root hides both children again, from five rows back to three.
    EXPECT_EQ(processRows().size(), 3u);
}

TEST_F(DetailSections, TechnicalDetailsNameTheProcessAndNothingElse) {
    // One record is changed step by step, and each sample is a copy of its state at that point.
    // The order counts: the third sample inherits the missing executable and folder from the
    // second.
    ProcessSample::Fields fields = processFields(0, "node");
    fields.id.pid = 4242;
    fields.parentPID = 1;
    fields.executable = "/usr/bin/node";
    fields.cwd = "/work/web";
    // An argument that looks like a secret. The lines are compared in full, so the test fails if
    // the arguments turn up among the technical details.
    fields.arguments = {"node", "--secret-token=abc"};
    fields.ports = {3000, 9229};
    fields.portsAvailable = true;
    fields.memory = 123456789;
    fields.attribution = credit("Claude Code", Confidence::observed);
    ProcessSample full(fields);
    fields.id.pid = 4243;
    fields.executable.clear();
    fields.cwd.reset();
    fields.ports.clear();
    fields.attribution.reset();
    ProcessSample bare(fields);
    fields.id.pid = 4244;
    // An empty list that was read says "None"; a list that could not be read says "Unavailable",
    // so the panel does not claim that no port is open.
    fields.portsAvailable = false;
    ProcessSample unread(fields);

    // Made with the same formatter as the panel's, so the test does not depend on the time zone.
    // It serves all three samples, because the start time is left unchanged.
    std::string started = "Started " + full.id.startedAt().localized(DateStyle::numeric, TimeStyle::shortened);
    struct Case {
        const char *name;
        ProcessSample process;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"everything known",
         full,
         {"PID 4242 \u00B7 Parent 1", started, outside("/usr/bin/node"), outside("/work/web"), "Ports: 3000, 9229",
          outside("Claude Code") + " \u00B7 Observed",
          "Observed a live parent-child chain to " + outside("Claude Code") + "."}},
        {"nothing known",
         bare,
         {"PID 4243 \u00B7 Parent 1", started, "Executable unavailable", "Working directory unavailable",
          "Ports: None"}},
        {"ports unread",
         unread,
         {"PID 4244 \u00B7 Parent 1", started, "Executable unavailable", "Working directory unavailable",
          "Ports: Unavailable"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ApplicationGroup group = unassignedGroup(21, "node", {"node"});
        group.processes = {c.process};
        showSnapshot(snapshotOf({group}));
        selectGroup(group.id);
        open();
        processesHeader()->disclosure()->header()->click();
        ProcessRow *row = processRow(c.process.id.id());
        ASSERT_NE(row, nullptr);
        EXPECT_FALSE(row->details()->isExpanded());
        // Nothing is listed until the disclosure is opened.
        EXPECT_TRUE(row->detailLines().empty());
        row->details()->header()->click();
        // Looked up again after the click, in case opening the details replaced the row.
        row = processRow(c.process.id.id());
        std::vector<std::string> lines;
        for (const QString &line : row->detailLines())
            lines.push_back(line.toStdString());
        EXPECT_EQ(lines, c.lines);
        // Ends the turn without a selection. The next group has the same id, and keeping it
        // selected would leave the process list open, so that the click on its header would close
        // it.
        store.setSelectedGroup(std::nullopt);
    }
}

// Outside names -----------------------------------------------------------------

TEST_F(DetailSections, NamesShowAsWrittenEverywhere) {
    // Names that could be taken for something else: markup, printf directives, a placeholder of
    // the translated texts, a character that turns the reading direction, and a line break.
    const std::string names[] = {"<img src=x>", "%s%n", "{1}", "web\u202Eppa", "two\nlines"};
    for (const std::string &name : names) {
        SCOPED_TRACE(name);
        ApplicationGroup app = applicationGroup(1, name, 10, 1 << 20);
        Service served = server({.offset = 40, .name = name, .arguments = {name}, .project = "web"});
        // Set before the root is copied into the members and the group, so the name reaches every
        // place that is checked below.
        served.root.attribution = credit(name, Confidence::likely);
        served.members = {served.root};
        ApplicationGroup web = projectGroup("web", {served.root});
        showSnapshot(snapshotOf({app, web}, {served}));

        selectGroup(app.id);
        open();
        EXPECT_EQ(header()->title(), shown(outside(name)));
        processesHeader()->disclosure()->header()->click();
        ProcessRow *row = processRow(app.processes[0].id.id());
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->name(), shown(outside(name)));
        QString lock = shownToolTip(*row->check()); // part of the application: why not
        EXPECT_TRUE(lock.contains(shown(visibleControls(name)))) << lock.toStdString();
        // The line break in the last name must arrive as a visible marker, or the name could start
        // a line of its own in the tooltip.
        EXPECT_FALSE(lock.contains('\n'));

        store.setSelectedGroup(std::nullopt);
        selectGroup(web.id);
        ASSERT_EQ(runningServers()->rowButtons().size(), 1u);
        QAbstractButton *serverRow = runningServers()->rowButtons()[0];
        // Compared with what the service calls itself, which need not be the bare name it was made
        // with.
        EXPECT_EQ(serverRow->accessibleName(), shown(outside(served.name())));

        store.setSelectedGroup(std::nullopt);
        selectService(served.id());
        EXPECT_EQ(header()->title(), shown(outside(served.name())));
        // Literally: the name's controls as markers, whether or not it is also isolated.
        EXPECT_TRUE(serverDetails()->credit().startsWith("Likely started by "));
        EXPECT_TRUE(serverDetails()->credit().contains(shown(visibleControls(name))));
        EXPECT_FALSE(serverDetails()->credit().contains('\n'));
        EXPECT_TRUE(serverDetails()->creditHelp().contains(shown(visibleControls(name))));
        EXPECT_FALSE(serverDetails()->creditHelp().contains('\n'));
        // Leaves nothing selected, so the next name starts with a closed process list and the
        // header click opens it.
        store.setSelectedService(std::nullopt);
    }
}

} // namespace
} // namespace caldrix::inspector
