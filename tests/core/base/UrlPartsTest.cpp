/*
 * Checks the splitting of URL text into optional parts, and a separate test of whether text forms
 * a URL. Parts come back as written, and an absent part stays distinct from an empty one. Refused
 * text gives an empty optional, so the tests assert success before they read any part.
 */
#include "core/base/UrlParts.h"

#include <gtest/gtest.h>
#include <string>

namespace caldrix {
namespace {

using Parts = std::optional<UrlParts>;

TEST(UrlParts, SplitsWithoutResolvingOrDecoding) {
    Parts full = UrlParts::split("https://u:p@Host.example:8443/a%2Fb/c?q=1&r#frag");
    ASSERT_TRUE(full);
    EXPECT_EQ(full->scheme, "https");
    EXPECT_EQ(full->user, "u");
    EXPECT_EQ(full->password, "p");
    EXPECT_EQ(full->host, "Host.example") << "case kept";
    EXPECT_EQ(full->port, "8443");
    EXPECT_EQ(full->path, "/a%2Fb/c") << "escapes kept";
    EXPECT_EQ(full->query, "q=1&r");
    EXPECT_EQ(full->fragment, "frag");

    // Every delimiter here has nothing after it except the host's @, so the parts are present but
    // empty. The password is absent because no colon stands before the @.
    Parts empties = UrlParts::split("https://@h:/?#");
    ASSERT_TRUE(empties);
    EXPECT_EQ(empties->user, "");
    EXPECT_FALSE(empties->password);
    EXPECT_EQ(empties->port, "") << "an empty port is present";
    EXPECT_EQ(empties->path, "/");
    EXPECT_EQ(empties->query, "");
    EXPECT_EQ(empties->fragment, "");

    // Colons inside the brackets belong to the host; the port starts at the colon after the
    // closing bracket.
    Parts literal = UrlParts::split("https://[::1]:443/x");
    ASSERT_TRUE(literal);
    EXPECT_EQ(literal->host, "[::1]");
    EXPECT_EQ(literal->port, "443");

    Parts relative = UrlParts::split("/downloads/a.zip?x");
    ASSERT_TRUE(relative);
    EXPECT_FALSE(relative->scheme);
    EXPECT_FALSE(relative->host);
    EXPECT_EQ(relative->path, "/downloads/a.zip");
    EXPECT_EQ(relative->query, "x");

    Parts pathColon = UrlParts::split("a/b:c");
    ASSERT_TRUE(pathColon) << "a colon after the first slash is path";
    EXPECT_FALSE(pathColon->scheme);
}

TEST(UrlParts, RefusesWhatBreaksTheGrammar) {
    for (const char *text :
         {"1http://h/", "ht tp://h/", "://h/", "https://h:44x/", "https://[::1/", "https://[::1]x/", "https://h]/"})
        EXPECT_FALSE(UrlParts::split(text)) << text;
}

TEST(UrlParts, FormsAURL) {
    // A percent sign needs two hex digits after it, in either case.
    EXPECT_TRUE(UrlParts::formsURL("https://h/%2F%aa"));
    for (const char *text :
         {"", "https://h/a b", "https://h/\t", "https://h/\x7F", "https://h/%", "https://h/%2", "https://h/%g0"})
        EXPECT_FALSE(UrlParts::formsURL(text)) << text;
}

} // namespace
} // namespace caldrix
