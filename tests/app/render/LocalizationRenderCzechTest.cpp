// The localization render inside a process whose language was decided as a
// Czech render run decides it: what the store holds while each screen is
// drawn, what the report card carries, and every text the Czech catalogue
// does not know.

#include "app/components/PaletteLabel.h"
#include "app/mascot/views/ShareCardView.h"
#include "app/render/HeadlessApplication.h"
#include "app/render/LocalizationPreviewRenderer.h"
#include "app/render/MarketingAssets.h"
#include "app/store/CaldrixStore.h"
#include "app/text/AppLocalization.h"
#include "DesktopLocale.h"
#include "FixtureTree.h"
#include "OffscreenApplication.h"
#include "ScopedEnv.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <iostream>
#include <map>
#include <QString>
#include <QWidget>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace caldrix {
namespace {

// What the run lets be: processes, applications, projects, agents and
// servers of the fixture, as they appear on screen.
std::set<std::string> fixtureNames(const MonitorSnapshot &snapshot) {
    std::set<std::string> names;
    for (const ProcessSample &process : snapshot.processes) {
        names.insert(process.name);
        if (process.project) {
            names.insert(process.project->name);
            names.insert(process.project->worktree);
        }
        if (process.application)
            names.insert(process.application->name);
        if (process.attribution)
            names.insert(process.attribution->agent);
    }
    for (const ApplicationGroup &group : snapshot.groups)
        names.insert(group.name);
    for (const Service &service : snapshot.services)
        names.insert(service.name());
    return names;
}

std::set<std::string> projectNames(const MonitorSnapshot &snapshot) {
    std::set<std::string> names;
    for (const ProcessSample &process : snapshot.processes)
        if (process.project)
            names.insert(process.project->name);
    return names;
}

// A name as a view hands it on: without the isolates around it.
std::string bare(const std::string &shown) {
    QString text = QString::fromStdString(shown);
    text.remove(QChar(0x2068)).remove(QChar(0x2069));
    return text.toStdString();
}

bool holdsLetter(const std::string &text) {
    QString shown = QString::fromStdString(text);
    return std::any_of(shown.begin(), shown.end(), [](QChar c) { return c.isLetter(); });
}

class LocalizationRenderCzech : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        offscreenApplication();
        AppLocalization::create({"--render-localization", "out", "--preview-language", "cs"});
        HeadlessApplication::prepare();
    }

    FixtureTree home;
    ScopedEnv config{"XDG_CONFIG_HOME", home.path("config").c_str()};
    ScopedEnv data{"XDG_DATA_HOME", home.path("data").c_str()};
    ScopedEnv temporary{"TMPDIR", home.root().c_str()};
    ScopedEnv runtime{"XDG_RUNTIME_DIR", home.root().c_str()};
};

TEST_F(LocalizationRenderCzech, DrawsFromTheStoreItLeavesAsFoundAndKnowsEveryText) {
    ASSERT_EQ(AppLocalization::shared().language(), AppLanguage::czech);
    // The figures as a Czech desktop writes them, which the catalogue must know too.
    CzechDesktop czech;
    MonitorSnapshot fixture = MarketingAssets::sample();
    std::set<std::string> names = fixtureNames(fixture);
    std::set<std::string> projects = projectNames(fixture);
    ASSERT_FALSE(projects.empty()) << "a fixture without projects shows nothing about leaving them out";

    std::set<std::string> missing;
    AppLocalization::shared().setMissObserver([&](const std::string &piece) {
        if (holdsLetter(piece) && !names.contains(bare(piece)))
            missing.insert(piece);
    });
    CaldrixStore store(fixture);

    // Per file: the refusal the store held and the page it was on.
    std::map<std::string, std::optional<std::string>> refusals;
    std::map<std::string, Page> pages;
    std::vector<ShareCardSnapshot> cards;
    auto inspect = [&](const QWidget &screen, const QString &file) {
        refusals[file.toStdString()] = store.loginError.get();
        pages[file.toStdString()] = store.page.get();
        if (const auto *card = dynamic_cast<const ShareCardView *>(&screen))
            cards.push_back(card->card());
    };
    std::ostringstream printed;
    std::streambuf *saved = std::cout.rdbuf(printed.rdbuf());
    int status = LocalizationPreviewRenderer::render(QString::fromStdString(home.path("out").string()), store, inspect);
    std::cout.rdbuf(saved);
    AppLocalization::shared().setMissObserver({});

    EXPECT_EQ(status, 0);
    EXPECT_EQ(printed.str(), "Rendered Čeština fixtures to " + home.path("out").string() + "\n");
    EXPECT_EQ(store.loginError.get(), std::nullopt);
    ASSERT_EQ(refusals.size(), 22u);
    for (const auto &[file, refusal] : refusals) {
        if (file.starts_with("welcome-login-approval-"))
            EXPECT_EQ(refusal, std::optional<std::string>("Could not change launch at login: Operace zamítnuta"))
                << file;
        else
            EXPECT_EQ(refusal, std::nullopt) << file;
    }
    for (const char *scheme : {"light", "dark"}) {
        std::string suffix = std::string("-") + scheme + ".png";
        EXPECT_EQ(pages["All sources" + suffix], Page::sources);
        EXPECT_EQ(pages["Apps" + suffix], Page::apps);
        EXPECT_EQ(pages["Projects" + suffix], Page::projects);
        EXPECT_EQ(pages["servers" + suffix], Page::servers);
    }
    EXPECT_EQ(store.page.get(), Page::servers);

    ASSERT_EQ(cards.size(), 2u);
    for (const ShareCardSnapshot &card : cards) {
        EXPECT_TRUE(card.projectNames.empty());
        for (const std::string &project : projects)
            for (const std::string &text : {card.roast.headline, card.roast.explanation})
                EXPECT_EQ(text.find(project), std::string::npos) << project << " in " << text;
    }

    std::string list;
    for (const std::string &text : missing)
        list += "\n  \"" + text + "\"";
    EXPECT_TRUE(missing.empty()) << "Czech entries missing from cs.json:" << list;
}

// Every text a screen shows in its labels, wherever it is in the tree.
std::vector<std::string> labelTexts(const QWidget &screen) {
    std::vector<std::string> texts;
    // PaletteLabel has no meta-object of its own: findChildren would take any widget for one.
    for (const QWidget *child : screen.findChildren<const QWidget *>())
        if (const auto *label = dynamic_cast<const PaletteLabel *>(child))
            texts.push_back(label->text().toStdString());
    return texts;
}

// The English descriptions of every error number the system has one for.
std::vector<std::string> englishErrorTexts() {
    std::vector<std::string> texts;
    for (int error = 1; error < 134; ++error)
        if (const char *text = strerrordesc_np(error))
            texts.emplace_back(text);
    return texts;
}

// The same Czech render run, for the system's descriptions of errors.
class CzechSystemErrors : public LocalizationRenderCzech {};

TEST_F(CzechSystemErrors, LocalizationPicturesHoldNoEnglishOnes) {
    ASSERT_EQ(AppLocalization::shared().language(), AppLanguage::czech);
    CzechDesktop czech;
    CaldrixStore store(MarketingAssets::sample());
    const std::vector<std::string> english = englishErrorTexts();
    std::vector<std::string> found;
    bool sawRefusal = false;
    auto inspect = [&](const QWidget &screen, const QString &file) {
        for (const std::string &text : labelTexts(screen)) {
            sawRefusal = sawRefusal || text.find("Operace zamítnuta") != std::string::npos;
            for (const std::string &description : english)
                if (text.find(description) != std::string::npos)
                    found.push_back(file.toStdString() + ": " + text);
        }
    };
    std::ostringstream printed;
    std::streambuf *saved = std::cout.rdbuf(printed.rdbuf());
    LocalizationPreviewRenderer::render(QString::fromStdString(home.path("out").string()), store, inspect);
    std::cout.rdbuf(saved);

    EXPECT_TRUE(sawRefusal) << "the login refusal shows the system's Czech description";
    EXPECT_EQ(found, std::vector<std::string>{});
}

} // namespace
} // namespace caldrix
