/*
 * Pins the text of a report. reportText turns a JSON document into that text, or into nothing if
 * it fails, and printReport writes the same text to standard output. The cases cover the layout,
 * the escaping of slashes, bytes that are not UTF-8 and the choice of stream.
 */
#include "core/base/ReportPrinter.h"

#include <gtest/gtest.h>
#include <string>

namespace caldrix {
namespace {

using Json = nlohmann::json;

TEST(ReportPrinter, SortsNestedKeysIndentsByTwoAndEndsWithOneNewline) {
    // Keys are out of order at the top, in the nested object and in the object inside the array,
    // so the expected text shows that sorting reaches each level.
    Json document = {
        {"zeta", 1}, {"alpha", {{"y", true}, {"b", nullptr}}}, {"list", Json::array({Json{{"k", 2}, {"c", 3}}})}};
    std::optional<std::string> text = reportText(document);
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, "{\n"
                     "  \"alpha\": {\n"
                     "    \"b\": null,\n"
                     "    \"y\": true\n"
                     "  },\n"
                     "  \"list\": [\n"
                     "    {\n"
                     "      \"c\": 3,\n"
                     "      \"k\": 2\n"
                     "    }\n"
                     "  ],\n"
                     "  \"zeta\": 1\n"
                     "}\n");
}

// Every slash is escaped, in keys and values, and the text still reads back
// as the same document, backslashes included.
TEST(ReportPrinter, EscapesEverySlashAndStaysValidJson) {
    // The value of "back" is a backslash followed by a slash. It has to be written as \\\/, with
    // each character escaped on its own, or parsing would not give both back.
    Json document = {{"a/b", "c/d"}, {"back", "\\/"}, {"url", "http://x/y"}};
    std::optional<std::string> text = reportText(document);
    ASSERT_TRUE(text);
    EXPECT_NE(text->find(R"("a\/b": "c\/d")"), std::string::npos) << *text;
    EXPECT_NE(text->find(R"("http:\/\/x\/y")"), std::string::npos) << *text;
    // With a backslash before every slash, two slashes can never stand side by side.
    EXPECT_EQ(text->find("//"), std::string::npos) << *text;
    EXPECT_EQ(Json::parse(*text), document);
}

TEST(ReportPrinter, ReplacesInvalidUtf8AndKeepsTheRest) {
    // Two stray bytes may become one replacement character or several, so the checks ask only for
    // the intact ends and at least one EF BF BD, the UTF-8 form of U+FFFD.
    Json document = {{"name", std::string("x\xFF\xFEy")}, {"tail", "kept"}};
    std::optional<std::string> text = reportText(document);
    ASSERT_TRUE(text);
    Json back = Json::parse(*text);
    std::string name = back["name"];
    EXPECT_EQ(name.front(), 'x');
    EXPECT_EQ(name.back(), 'y');
    EXPECT_NE(name.find("\xEF\xBF\xBD"), std::string::npos) << name;
    EXPECT_EQ(name.find('\xFF'), std::string::npos);
    EXPECT_EQ(back["tail"], "kept");
}

TEST(ReportPrinter, PrintsTheTextOnStandardOutputOnly) {
    Json document = {{"path", "/tmp"}};
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(printReport(document));
    std::string output = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(output, *reportText(document));
}

} // namespace
} // namespace caldrix
