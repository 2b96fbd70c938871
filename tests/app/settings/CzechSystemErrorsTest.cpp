// The system's own descriptions of errors, as a Czech desktop with the Czech
// interface shows them: in Czech, from the C library's catalogue, and in
// English only where the interface is English.

#include "core/base/SystemText.h"
#include "DesktopLocale.h"
#include "platform/LoginItemStatus.h"
#include "SettingsFixtures.h"

#include <cerrno>
#include <fstream>
#include <thread>

namespace caldrix::settings {
namespace {

struct Described {
    int error;
    const char *english;
    const char *czech; // glibc's Czech catalogue (libc-l10n)
};

TEST(CzechSystemErrors, DescriptionsFollowTheInterfaceLanguage) {
    const Described cases[] = {
        {EACCES, "Permission denied", "Operace zamítnuta"},
        {ENOSPC, "No space left on device", "Na zařízení není volné místo"},
        {ENOENT, "No such file or directory", "Adresář nebo soubor neexistuje"},
        {EROFS, "Read-only file system", "Systém souborů je pouze pro čtení"},
        // A number the system has no text for still reads in the language.
        {9999, "Unknown error 9999", "Neznámá chyba 9999"},
    };
    for (const Described &c : cases) {
        SCOPED_TRACE(c.english);
        EXPECT_EQ(errorText(c.error), c.english);
        {
            CzechDesktop czech;
            EXPECT_EQ(errorText(c.error), c.czech);
        }
        EXPECT_EQ(errorText(c.error), c.english) << "English again once the interface is";
    }
}

TEST(CzechSystemErrors, EnglishInterfaceOnACzechDesktopStaysEnglish) {
    DesktopLocale desktop(AppLanguage::english, CzechDesktop::czechDesktopLocale);
    EXPECT_EQ(errorText(EACCES), "Permission denied");
}

// Other threads (scans, the engine) describe their errors too.
TEST(CzechSystemErrors, AnotherThreadDescribesInTheInterfaceLanguage) {
    CzechDesktop czech;
    std::string described;
    std::thread([&] { described = errorText(ENOSPC); }).join();
    EXPECT_EQ(described, "Na zařízení není volné místo");
}

// The autostart entry cannot be written where a file stands in place of the
// configuration folder: the store's message carries the system's reason in
// Czech, and the sheet shows it wholly in Czech. Root is refused this too.
TEST(CzechSystemErrors, RefusedWriteIsToldInCzech) {
    ActionStoreHarness harness(ActionStoreHarness::noStore);
    CzechDesktop czech; // after the harness, whose own lookup starts in English
    std::ofstream(harness.tree.path("config")) << "not a folder";
    StoreServices services = harness.services();
    services.login = std::make_shared<AutostartLoginItem>(harness.tree.path("config").string());
    std::unique_ptr<CaldrixStore> store = harness.makeStore(std::nullopt, services);

    EXPECT_FALSE(store->setLogin(true));
    ASSERT_TRUE(store->loginError.get().has_value());
    EXPECT_EQ(*store->loginError.get(), "Could not change launch at login: není adresářem");
    AppLocalization &shared = AppLocalization::shared();
    EXPECT_EQ(shared.text(*store->loginError.get()), "Spouštění po přihlášení nelze změnit: není adresářem");
}

} // namespace
} // namespace caldrix::settings
