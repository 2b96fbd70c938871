/*
 * Checks how the address of a cloud page is built from an endpoint, which opener receives it, and
 * when a preview store comes with sample data. The tests need no web service: an opener that only
 * records its address stands in for the browser. Page building is tested first as a plain function
 * of endpoint and path, then again through a store, where an endpoint that gives no page must
 * leave the opener uncalled. The preview test depends on the connected flag and the argument list
 * together.
 */
#include "app/cloud/CloudStore.h"
#include "app/cloud/ServiceClient.h"
#include "platform/UrlOpener.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace caldrix {
namespace {

TEST(CloudPages, PageUrlsBelowTheBaseUrl) {
    struct Case {
        std::string endpoint, path;
        // Without a value, no page can be built, as for an empty endpoint or text that is not a
        // URL.
        std::optional<std::string> page;
    };
    for (const Case &row : std::vector<Case>{
             {"https://h", "account", "https://h/account"},
             {"https://h/", "account", "https://h/account"},
             {"https://h/v2", "account", "https://h/v2/account"},
             {"https://h/v2/", "account/privacy", "https://h/v2/account/privacy"},
             {"HTTPS://h", "account", "https://h/account"}, // pages take the base URL unchecked
             {"http://h:8080", "account", "http://h:8080/account"},
             {"", "account", std::nullopt},
             {"no url at all", "account", std::nullopt},
         })
        EXPECT_EQ(ServiceClient::pageURL(row.endpoint, row.path), row.page) << row.endpoint << " " << row.path;
}

TEST(CloudPages, OpenAccountHandsThePageToTheOpener) {
    std::vector<std::string> opened;
    auto recorder = [&](const std::string &url) {
        opened.push_back(url);
        return true;
    };
    CloudStore("https://h/v2/", recorder).openAccount();
    // An empty endpoint gives no page, so the list below must still hold just the first address.
    CloudStore("", recorder).openAccount();
    EXPECT_EQ(opened, std::vector<std::string>{"https://h/v2/account"});

    // Without an opener of its own, the store uses the process's.
    setUrlOpener(recorder);
    CloudStore("https://h", {}).openAccount();
    // The process-wide opener outlives this test while the recorder refers to a local vector, so
    // it has to be cleared before returning.
    setUrlOpener({});
    EXPECT_EQ(opened, (std::vector<std::string>{"https://h/v2/account", "https://h/account"}));
}

TEST(CloudPages, PreviewHoldsTheFixtureOnlyForAConnectedCloudRender) {
    std::unique_ptr<CloudStore> connected = CloudStore::preview(true, {"caldrix", "--render-cloud", "/tmp/out"});
    ASSERT_TRUE(connected->credentials.get());
    const CloudCredentials &account = *connected->credentials.get();
    EXPECT_EQ(account.token, "preview-placeholder");
    EXPECT_EQ(account.deviceID, "preview-placeholder");
    EXPECT_EQ(account.accountID, "preview-placeholder");
    EXPECT_EQ(account.generation, "preview-placeholder");
    EXPECT_EQ(account.email, "you@example.com");
    EXPECT_EQ(account.mode, "off");
    EXPECT_FALSE(account.pendingMode);
    EXPECT_FALSE(account.pendingDisconnect);
    EXPECT_EQ(connected->devices.get(), (std::vector<CloudDevice>{
                                            {"laptop", "work-laptop", "linux", "private", std::nullopt, std::nullopt},
                                            {"pc", "Previous PC", "windows", "off", "2026-09-01", std::nullopt},
                                        }));

    // Each row misses one condition. The option must be an argument of its own: joined to its
    // folder by an equals sign, it does not count.
    for (const auto &[isConnected, arguments] : std::vector<std::pair<bool, std::vector<std::string>>>{
             {false, {"caldrix", "--render-cloud", "/tmp/out"}},
             {true, {"caldrix", "--render-preview", "/tmp/out"}},
             {true, {"caldrix", "--render-cloud=/tmp/out"}},
             {true, {"caldrix"}},
         }) {
        std::unique_ptr<CloudStore> store = CloudStore::preview(isConnected, arguments);
        EXPECT_FALSE(store->credentials.get()) << arguments.back();
        EXPECT_TRUE(store->devices.get().empty()) << arguments.back();
    }
}

} // namespace
} // namespace caldrix
