/*
 * Checks the non-blocking form of HttpsRequest against a local fake service that answers by
 * per-path rules. started() launches a request and turns the event loop until its callback has
 * delivered an outcome; waited() runs the blocking form and returns its exception as the same kind
 * of outcome, so the two can be compared. The callback belongs on the main thread and depends on
 * the alive token, which stands for the owner of the request.
 */
#include "DBusTestSupport.h"
#include "EventLoop.h"
#include "FakeService.h"
#include "FixtureTree.h"
#include "platform/HttpsRequest.h"

#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <QCoreApplication>
#include <QThread>
#include <QTimer>
#include <string>
#include <unistd.h>
#include <vector>

namespace caldrix {
namespace {

using Reason = HttpsRequest::Error::Reason;

class HttpsAsync : public ::testing::Test {
protected:
    void SetUp() override { testing::ensureApplication(); }

    // Trusts the fake service's own certificate authority, without which its certificate would not
    // verify. Each call makes a new object, and in the tests it is a temporary that is gone once
    // start() returns, so a running request must not depend on it.
    HttpsRequest client() const {
        return HttpsRequest(QSslCertificate::fromPath(QString::fromStdString(service.authorityPath())));
    }
    // The outcome of the request started without waiting, once it came.
    HttpsRequest::Outcome started(const std::string &path, const HttpsRequest::Options &options) {
        std::optional<HttpsRequest::Outcome> outcome;
        client().start(service.base() + path, options, alive, [&](HttpsRequest::Outcome ended) { outcome = ended; });
        // The callback has to come from the event loop. A caller may still be setting up its state
        // when start() returns.
        EXPECT_FALSE(outcome) << "completed inside start()";
        EXPECT_TRUE(waitUntil([&] { return outcome.has_value(); }));
        // After a timeout this stands in for the missing outcome, so the test reports failures
        // instead of reading an empty optional.
        return outcome.value_or(HttpsRequest::Error(PlatformError::networkFailed));
    }
    HttpsRequest::Outcome waited(const std::string &path, const HttpsRequest::Options &options) {
        // run() reports failure by throwing; catching it here gives the same variant that the
        // callback receives.
        try {
            return client().run(service.base() + path, options);
        } catch (const HttpsRequest::Error &error) {
            return error;
        }
    }

    FakeService service;
    // Handed to start() as the sign that the owner still exists. Letting go of it withdraws the
    // interest in the answer.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

TEST_F(HttpsAsync, CompletesOnTheMainThreadWhileTheEventLoopRuns) {
    service.setRules({{"/slow", {{{"status", 200}, {"body", "late"}, {"delay", 0.5}}}}});
    bool fired = false;
    bool firedBeforeAnswer = false;
    QThread *thread = nullptr;
    // Due after 50 ms, while the reply is held back for 500 ms. If waiting for the request blocked
    // the loop, the timer could not fire before the answer.
    QTimer::singleShot(50, QCoreApplication::instance(), [&] { fired = true; });
    std::optional<HttpsRequest::Outcome> outcome;
    client().start(service.base() + "/slow", {}, alive, [&](HttpsRequest::Outcome ended) {
        firedBeforeAnswer = fired;
        thread = QThread::currentThread();
        outcome = std::move(ended);
    });
    ASSERT_FALSE(outcome);
    ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); }));
    EXPECT_TRUE(firedBeforeAnswer) << "the timer ran while the request waited";
    // The application object lives on the main thread, so its thread is the one the callback must
    // run on.
    EXPECT_EQ(thread, QCoreApplication::instance()->thread());
    ASSERT_TRUE(std::holds_alternative<HttpsRequest::Result>(*outcome));
    EXPECT_EQ(std::get<HttpsRequest::Result>(*outcome).body, "late");
}

// Each reply through both forms: the same result or the same error.
TEST_F(HttpsAsync, GivesWhatTheBlockingFormGives) {
    // One reply for each way a request can end: success, a body of 2000 bytes over a cap of 1000,
    // a connection cut after 500 of 1000 announced bytes, a head that the caller turns down, and a
    // silence of 3 s against an idle limit of 500 ms.
    service.setRules(
        {{"/ok", {{{"status", 201}, {"headers", {{"Content-Type", "text/plain"}}}, {"body", "fine"}}}},
         {"/over", {{{"status", 200}, {"filler", 2000}}}},
         {"/cut", {{{"status", 200}, {"headers", {{"Content-Length", "1000"}}}, {"filler", 1000}, {"cut", 500}}}},
         {"/head", {{{"status", 404}, {"body", "no"}}}},
         {"/silent", {{{"status", 200}, {"delay", 3}, {"body", "{}"}}}}});
    HttpsRequest::Options capped;
    capped.bodyCap = 1000;
    HttpsRequest::Options refusing;
    refusing.onHead = [](const HttpsRequest::Head &head) { return head.status == 200; };
    HttpsRequest::Options impatient;
    impatient.idleTimeout = std::chrono::milliseconds(500);
    struct Case {
        const char *path;
        HttpsRequest::Options options;
    };
    for (const Case &row :
         std::vector<Case>{{"/ok", {}}, {"/over", capped}, {"/cut", {}}, {"/head", refusing}, {"/silent", impatient}}) {
        SCOPED_TRACE(row.path);
        HttpsRequest::Outcome blocking = waited(row.path, row.options);
        HttpsRequest::Outcome async = started(row.path, row.options);
        // Both outcomes must hold the same alternative before the code below reads one by the type
        // of the other; std::get would throw on a mismatch.
        ASSERT_EQ(blocking.index(), async.index());
        if (auto *error = std::get_if<HttpsRequest::Error>(&blocking)) {
            EXPECT_EQ(std::get<HttpsRequest::Error>(async).code(), error->code());
            EXPECT_EQ(std::get<HttpsRequest::Error>(async).reason(), error->reason());
        } else {
            const HttpsRequest::Result &expected = std::get<HttpsRequest::Result>(blocking);
            const HttpsRequest::Result &got = std::get<HttpsRequest::Result>(async);
            EXPECT_EQ(got.status, expected.status);
            EXPECT_EQ(got.mediaType, expected.mediaType);
            EXPECT_EQ(got.body, expected.body);
            EXPECT_EQ(got.finalURL, expected.finalURL);
        }
    }
    // The loop compares the two forms with each other and would pass if both were wrong in the
    // same way. These lines pin the actual reason and codes.
    EXPECT_EQ(std::get<HttpsRequest::Error>(waited("/over", capped)).reason(), Reason::bodyCapExceeded);
    EXPECT_EQ(std::get<HttpsRequest::Error>(waited("/cut", {})).code(), PlatformError::networkConnectionLost);
    EXPECT_EQ(std::get<HttpsRequest::Error>(waited("/head", refusing)).code(), PlatformError::cancelled);
    EXPECT_EQ(std::get<HttpsRequest::Error>(waited("/silent", impatient)).code(), PlatformError::timedOut);
}

TEST_F(HttpsAsync, StreamsToAFileSink) {
    service.setRules({{"/file", {{{"status", 200}, {"filler", 300000}}}}});
    FixtureTree tree;
    // The file has to exist beforehand, because open() below is called without O_CREAT.
    tree.write("download", "");
    HttpsRequest::Options options;
    options.sinkDescriptor = open(tree.path("download").c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    ASSERT_GE(*options.sinkDescriptor, 0);
    HttpsRequest::Outcome outcome = started("/file", options);
    // The descriptor stays the caller's: the request writes to it but leaves it open, so the test
    // closes it.
    close(*options.sinkDescriptor);
    ASSERT_TRUE(std::holds_alternative<HttpsRequest::Result>(outcome));
    const HttpsRequest::Result &result = std::get<HttpsRequest::Result>(outcome);
    EXPECT_EQ(result.bytesWritten, 300000u);
    // With a sink the bytes go to the file and the body stays empty. The digest is still computed,
    // as 64 hex digits for 32 bytes.
    EXPECT_TRUE(result.body.empty());
    EXPECT_EQ(result.sha256.size(), 64u);
    EXPECT_EQ(std::filesystem::file_size(tree.path("download")), 300000u);
}

TEST_F(HttpsAsync, AnOwnerGoneBeforeTheAnswerIsNotCalled) {
    service.setRules({{"/slow", {{{"status", 200}, {"body", "late"}, {"delay", 0.3}}}},
                      {"/after", {{{"status", 200}, {"body", "next"}}}}});
    int calls = 0;
    client().start(service.base() + "/slow", {}, alive, [&](HttpsRequest::Outcome) { ++calls; });
    // Drops the fixture's token while the request is under way, as an owner destroyed too early
    // would.
    alive.reset();
    // A later request on the same loop finishes after the first one's answer.
    auto next = std::make_shared<bool>(true);
    bool nextDone = false;
    // Waits until the service has seen the first request, so that the delays below count from
    // there.
    waitUntil([&] { return service.requests().size() == 1u; });
    // The first answer is due about 300 ms after its request and the second request starts after
    // 600 ms. When the second one completes, the loop has had its chance to deliver the first, so
    // a count of 0 means it was dropped and not merely late.
    QTimer::singleShot(600, QCoreApplication::instance(), [&] {
        // Uses a token of its own, since alive is empty by now.
        client().start(service.base() + "/after", {}, next, [&](HttpsRequest::Outcome) { nextDone = true; });
    });
    ASSERT_TRUE(waitUntil([&] { return nextDone; }));
    EXPECT_EQ(calls, 0);
}

} // namespace
} // namespace caldrix
