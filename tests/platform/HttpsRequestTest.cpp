/*
 * Checks the blocking form of HttpsRequest against a local fake service: what the head of a reply
 * reports, how a caller can end a request there, how the body cap works, and how a body is
 * streamed to a file. Rules set on the service decide the status, headers, size and faults of each
 * reply. Failures arrive as exceptions with a code and a reason, which failure() turns into a
 * value the tests can examine. After each test the pending deferred deletions are carried out, so
 * that network threads end with it.
 */
#include "platform/HttpsRequest.h"

#include "core/base/Sha256.h"
#include "DBusTestSupport.h"
#include "FakeService.h"
#include "FixtureTree.h"
#include "ProcessStatus.h"

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <QCoreApplication>
#include <QEvent>
#include <string>
#include <unistd.h>

namespace caldrix {
namespace {

using Reason = HttpsRequest::Error::Reason;

class HttpsTest : public ::testing::Test {
protected:
    void SetUp() override { testing::ensureApplication(); }
    // A finished transfer is deleted later, by an event loop this test may
    // never turn again; its manager's network thread must not outlive the
    // test, or it is still winding down when the application goes.
    void TearDown() override { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    // Trusts the authority that signed the fake service's certificate; the system's own list would
    // not contain it.
    HttpsRequest client() const {
        return HttpsRequest(QSslCertificate::fromPath(QString::fromStdString(service.authorityPath())));
    }
    // The failure of a request, or a test failure when it succeeds.
    std::optional<HttpsRequest::Error> failure(const std::string &path, const HttpsRequest::Options &options) const {
        try {
            client().run(service.base() + path, options);
        } catch (const HttpsRequest::Error &error) {
            return error;
        }
        // An unexpected success is reported here with its path, and the empty optional then stops
        // the caller at its own assertion.
        ADD_FAILURE() << path << " succeeded";
        return std::nullopt;
    }

    FakeService service;
};

using HttpsHead = HttpsTest;

TEST_F(HttpsHead, TheHeadComesBeforeTheBodyAndMayEndTheRequest) {
    service.setRules(
        {{"/head",
          {{{"status", 404},
            {"headers", {{"Content-Type", "Application/JSON; charset=utf-8"}, {"Content-Length", "100000"}}},
            {"filler", 100000},
            {"trickle", 0.5}}}}});
    std::optional<HttpsRequest::Head> seen;
    HttpsRequest::Options options;
    // Ten times the announced length, so the cap cannot be what ends this request.
    options.bodyCap = 1000000;
    options.onHead = [&](const HttpsRequest::Head &head) {
        seen = head;
        // Returning false ends the request, which then fails as cancelled. The status 404 alone
        // would not make it fail; the callback decides.
        return false;
    };
    std::optional<HttpsRequest::Error> error = failure("/head", options);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), PlatformError::cancelled) << "ended at the head, not after the trickle";
    EXPECT_EQ(error->reason(), Reason::other);
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->status, 404);
    // The media type is lowercased and loses its parameters: "Application/JSON; charset=utf-8"
    // becomes "application/json".
    EXPECT_EQ(seen->mediaType, "application/json");
    EXPECT_EQ(seen->finalURL, service.base() + "/head");
    EXPECT_EQ(seen->contentLength, 100000u);
}

TEST_F(HttpsHead, AFailedConnectionHasNoHeadToJudge) {
    // A service that was started and destroyed again leaves an address on which nothing listens
    // any more, so connecting to it is refused.
    auto gone = std::make_unique<FakeService>();
    std::string closed = gone->base() + "/head";
    gone.reset();
    bool called = false;
    HttpsRequest::Options options;
    options.onHead = [&](const HttpsRequest::Head &) {
        called = true;
        return false;
    };
    // failure() cannot be used here, because it puts the address of the running service in front
    // of the path.
    try {
        client().run(closed, options);
        ADD_FAILURE() << "succeeded";
    } catch (const HttpsRequest::Error &error) {
        EXPECT_EQ(error.code(), PlatformError::cannotConnectToHost) << error.what();
    }
    EXPECT_FALSE(called);
}

TEST_F(HttpsHead, ChunkedRepliesAnnounceNoLength) {
    service.setRules({{"/chunked", {{{"status", 200}, {"body", "hello"}, {"chunked", true}}}}});
    std::optional<HttpsRequest::Head> seen;
    HttpsRequest::Options options;
    options.onHead = [&](const HttpsRequest::Head &head) {
        seen = head;
        return true;
    };
    HttpsRequest::Result result = client().run(service.base() + "/chunked", options);
    EXPECT_EQ(result.body, "hello");
    EXPECT_EQ(result.status, 200);
    ASSERT_TRUE(seen);
    // A chunked reply does not state its size in advance, so the length is an empty optional and
    // not 0. A caller has to tell an unknown length from an empty body.
    EXPECT_FALSE(seen->contentLength);
}

TEST_F(HttpsHead, OnlyAnOverrunHasTheCapReason) {
    // The cap is 1000 bytes. The first reply is over it although its status is 404, so error
    // replies are capped too. The second is chunked and gives no length beforehand, so its overrun
    // shows only as the body arrives. The third is within the cap but breaks off after 500 bytes,
    // which must not be mistaken for an overrun.
    service.setRules(
        {{"/announced", {{{"status", 404}, {"filler", 100000}, {"trickle", 0.5}}}},
         {"/streamed", {{{"status", 200}, {"filler", 5000}, {"chunked", true}}}},
         {"/cut", {{{"status", 200}, {"headers", {{"Content-Length", "1000"}}}, {"filler", 1000}, {"cut", 500}}}},
         {"/exact", {{{"status", 200}, {"filler", 1000}}}}});
    HttpsRequest::Options options;
    options.bodyCap = 1000;
    for (const char *path : {"/announced", "/streamed"}) {
        SCOPED_TRACE(path);
        std::optional<HttpsRequest::Error> error = failure(path, options);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), PlatformError::badServerResponse);
        EXPECT_EQ(error->reason(), Reason::bodyCapExceeded);
    }
    std::optional<HttpsRequest::Error> cut = failure("/cut", options);
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->code(), PlatformError::networkConnectionLost);
    EXPECT_EQ(cut->reason(), Reason::other);
    // A body of exactly the cap is allowed; one fails only when it goes beyond it.
    EXPECT_EQ(client().run(service.base() + "/exact", options).body.size(), 1000u);
}

using HttpsFileSink = HttpsTest;

TEST_F(HttpsFileSink, StreamsToTheFileWithoutHoldingTheBody) {
    // 200 MiB, far more than the memory growth permitted below, so a body held in memory would be
    // noticed.
    constexpr std::uint64_t size = 200ull << 20;
    service.setRules({{"/large", {{{"status", 200}, {"filler", size}}}},
                      {"/capped", {{{"status", 200}, {"filler", 2 << 20}, {"chunked", true}}}},
                      {"/chunks-cut", {{{"status", 200}, {"filler", 4000}, {"chunked", true}, {"cut", 3000}}}}});
    FixtureTree tree;
    tree.write("download", "");
    int descriptor = open(tree.path("download").c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    ASSERT_GE(descriptor, 0);
    HttpsRequest::Options options;
    options.bodyCap = size;
    options.sinkDescriptor = descriptor;
    // The peak counts from here: an earlier, freed allocation must not count.
    std::ofstream("/proc/self/clear_refs") << "5";
    // VmRSS is the memory resident now and VmHWM the highest value since the reset above. Their
    // difference is the growth during the download, including a buffer that was freed before the
    // second reading.
    long before = statusKibibytes("VmRSS");
    HttpsRequest::Result result = client().run(service.base() + "/large", options);
    long peak = statusKibibytes("VmHWM");
    close(descriptor);

    // The filler consists of x bytes, so the expected digest is built from 200 blocks of 1 MiB
    // without reading the file back.
    Sha256 expected;
    std::string block(1 << 20, 'x');
    for (std::uint64_t done = 0; done < size; done += block.size())
        expected.update(block);
    EXPECT_EQ(result.bytesWritten, size);
    EXPECT_EQ(result.sha256, expected.hexDigest());
    EXPECT_TRUE(result.body.empty());
    EXPECT_EQ(std::filesystem::file_size(tree.path("download")), size);
    if (std::getenv("CALDRIX_SANITIZED") == nullptr) { // the sanitizers' shadow memory counts as resident
        // The limit is 16 MiB in kibibytes, less than a tenth of the body.
        EXPECT_LT(peak - before, 16 * 1024) << "kibibytes of resident growth";
    }

    HttpsRequest::Options capped;
    capped.bodyCap = 1 << 20;
    // O_TRUNC empties the file left by the large download; otherwise its 200 MiB would spoil the
    // size check below.
    capped.sinkDescriptor = open(tree.path("download").c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    std::optional<HttpsRequest::Error> error = failure("/capped", capped);
    close(*capped.sinkDescriptor);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), PlatformError::badServerResponse);
    EXPECT_EQ(error->reason(), Reason::bodyCapExceeded);
    // Data that arrived before the overrun may already be in the file, but never more than the cap
    // of 1 MiB. A failed request therefore can leave a partial file behind.
    EXPECT_LE(std::filesystem::file_size(tree.path("download")), 1u << 20);

    // Without an announced length, a chunked body is complete only when its closing chunk arrives.
    // The cut comes before that, so the request has to fail instead of returning the shortened
    // body as a success.
    std::optional<HttpsRequest::Error> cut = failure("/chunks-cut", HttpsRequest::Options());
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->code(), PlatformError::networkConnectionLost);
}

} // namespace
} // namespace caldrix
