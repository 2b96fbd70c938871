#include "DesktopSession.h"
#include "EventLoop.h"
#include "TrayWatcher.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <optional>
#include <QCoreApplication>
#include <string>

namespace {

using namespace desktop;

// The number after label in the child's output.
std::optional<long> countAfter(const std::string &output, const std::string &label) {
    std::size_t at = output.find(label + " ");
    if (at == std::string::npos)
        return std::nullopt;
    return std::stol(output.substr(at + label.size() + 1));
}

// The rest of the line that starts with label.
std::string lineAfter(const std::string &output, const std::string &label) {
    std::size_t at = output.find("\n" + label);
    if (at == std::string::npos)
        at = output.rfind(label, 0) == 0 ? 0 : std::string::npos;
    else
        ++at;
    if (at == std::string::npos)
        return {};
    std::size_t end = output.find('\n', at);
    return output.substr(at + label.size(), end == std::string::npos ? std::string::npos : end - at - label.size());
}

// What the counting program said over its ten quiet seconds.
struct Quiet {
    long paints = -1;
    long images = -1;
    long figureChanges = -1;
};

class QuietWhenHidden : public ::testing::Test {
protected:
    void SetUp() override {
        if (!displayAndBus())
            GTEST_SKIP() << "runs under xvfb-run and dbus-run-session";
        ASSERT_TRUE(serverAnswers());
        coreApplication();
        onboard(tree);
    }
    void TearDown() override {
        if (m_watching)
            leaveTray();
        playLabelHost(false);
    }

    // drawsLabels: the host shows the figure beside the item, as text.
    void watch(bool drawsLabels = true) {
        playLabelHost(drawsLabels);
        ASSERT_TRUE(hostTray(watcher));
        m_watching = true;
    }

    // Runs the counting program to its end; its output.
    std::string runToEnd(const std::vector<std::string> &arguments) {
        auto run = launch(tree, QUIET_CHILD_PATH, arguments, "output");
        // Answers the item's registration while the program runs.
        bool ended = waitUntil([&run] { return run->reapedWithin(0ms); }, generous(90s));
        EXPECT_TRUE(ended) << run->output();
        EXPECT_TRUE(exitedWith(*run, 0)) << describeStatus(run->status()) << "\n" << run->output();
        return run->output();
    }

    static Quiet quiet(const std::string &output) {
        Quiet counts;
        counts.paints = countAfter(output, "quiet paints").value_or(-1);
        counts.images = countAfter(output, "images").value_or(-1);
        counts.figureChanges = countAfter(output, "figure changes").value_or(-1);
        return counts;
    }

    FixtureTree tree;
    Watcher watcher;

private:
    bool m_watching = false;
};

// The window drew while shown; once closed (a tray host keeps the program),
// nothing of it is left and ten seconds of measuring draw nothing at all,
// with the tray figure changing: the figure travels as text. A login launch
// has the same widgets and draws nothing either.
TEST_F(QuietWhenHidden, AClosedWindowLeavesNoWidgetAndNothingIsDrawn) {
    watch();
    std::string closed = runToEnd({});
    EXPECT_GT(countAfter(closed, "shown paints").value_or(0), 0) << closed;
    EXPECT_NE(closed.find("closed window gone"), std::string::npos) << closed;
    Quiet afterClose = quiet(closed);
    EXPECT_EQ(afterClose.paints, 0) << closed;
    EXPECT_EQ(afterClose.images, 0) << closed;
    EXPECT_GE(afterClose.figureChanges, 2) << "turned off and on: " << closed;

    std::string login = runToEnd({"--login-item"});
    EXPECT_EQ(countAfter(login, "shown paints"), std::nullopt) << login;
    Quiet loginQuiet = quiet(login);
    EXPECT_EQ(loginQuiet.paints, 0) << login;
    EXPECT_EQ(loginQuiet.images, 0) << login;
    EXPECT_EQ(lineAfter(closed, "widgets"), lineAfter(login, "widgets"));
}

// A tray host shows the item: its icon was drawn at start, and a changed
// figure changes only the text beside it.
TEST_F(QuietWhenHidden, WithATrayHostAChangedFigureDrawsNoPicture) {
    watch();
    std::string login = runToEnd({"--login-item"});
    EXPECT_FALSE(watcher.services().isEmpty()) << "the item registered: " << login;
    Quiet counts = quiet(login);
    EXPECT_EQ(counts.paints, 0) << login;
    EXPECT_GE(counts.figureChanges, 2) << login;
    EXPECT_EQ(counts.images, 0) << login;
}

// A host that draws no label gets the figure in the icon: a changed figure
// redraws the icon, unless it was drawn lately, and nothing else. The figure
// turned off brings the plain flame, not drawn before.
TEST_F(QuietWhenHidden, WithAHostThatDrawsNoLabelAChangedFigureRedrawsOnlyTheIcon) {
    watch(false);
    std::string login = runToEnd({"--login-item"});
    Quiet counts = quiet(login);
    EXPECT_EQ(counts.paints, 0) << login;
    EXPECT_GE(counts.figureChanges, 2) << login;
    EXPECT_GE(counts.images, 1) << login;
    EXPECT_LE(counts.images, counts.figureChanges) << login;
}

} // namespace
