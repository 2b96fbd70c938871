// The feedback form over a real service client and the fake web service:
// when Send is possible, what travels, and what each kind of reply leaves on
// screen.

#include "app/cloud/ServiceClient.h"
#include "app/cloud/views/FeedbackView.h"
#include "app/components/GroupedForm.h"
#include "app/components/MenuPicker.h"
#include "app/components/SheetButton.h"
#include "app/detail/views/DetailSections.h"
#include "app/text/AppLocalization.h"
#include "CountingStore.h"
#include "EventLoop.h"
#include "FakeService.h"
#include "RenderingApplication.h"

#include <gtest/gtest.h>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <set>

namespace caldrix {
namespace {

using namespace std::chrono_literals;

const std::string feedbackPath = "/api/feedback";
const std::string failedText = "Couldn\u2019t send feedback. Your text is still here. Try again.";
const std::string thanks = "Thanks. We have your feedback.";

// The fake's rules: the feedback path answered by replies in turn.
nlohmann::json answering(std::vector<nlohmann::json> replies) {
    // The vector becomes one JSON array, so even a single reply goes in as a list of one.
    return nlohmann::json::object({{feedbackPath, nlohmann::json(replies)}});
}

// Sets a real client and form on top of the fake service. open() replaces the client and form of
// an earlier call, so one test can go through several forms, while the fake and its record of
// requests last for the whole test.
class FeedbackForm : public ::testing::Test {
protected:
    // Qt allows no widget without an application object, so this runs before any form is made. The
    // language is fixed because the tests compare whole English sentences.
    FeedbackForm() {
        renderingApplication();
        AppLocalization::shared().setLanguage(AppLanguage::english);
    }

    // A form sending to endpoint (the fake's unless given), filled so that it may send.
    FeedbackView &open(std::optional<std::string> endpoint = std::nullopt, std::chrono::milliseconds timeout = 20s) {
        // An empty string counts as a given endpoint and stays empty; nullopt alone falls back to
        // the fake's address. The tests for a build without a service depend on that difference.
        std::string base = endpoint.value_or(service.base());
        client = std::make_unique<ServiceClient>(base, store, true, service.authorityPath());
        FeedbackServices services;
        services.client = client.get();
        services.endpoint = base;
        // Version and build are expected back joained as "1.4.0 (57)", both in the system line and
        // in the request.
        services.version = "1.4.0";
        services.build = "57";
        services.osVersion = "Debian GNU/Linux 12 (bookworm)";
        services.timeout = timeout;
        form = std::make_unique<FeedbackView>(services);
        // The spaces around the title and the newline after the description let a test tell text
        // kept as typed from text that was trimmed.
        form->titleField()->setText(" Fan noise ");
        form->detailEditor()->setPlainText("The fans spin up at idle.\n");
        return *form;
    }
    // Picks the feedback requests out of the fake's record, in the order it lists them, so
    // requests to other paths do not disturb the counts.
    std::vector<nlohmann::json> sent() const {
        std::vector<nlohmann::json> found;
        for (const nlohmann::json &request : service.requests())
            if (request["path"] == feedbackPath)
                found.push_back(request);
        return found;
    }
    // Presses Send and waits until the form is no longer busy.
    void sendAndWait() {
        // A send refused within the click leaves busy() false, so the wait also suits forms
        // without a usable endpoint. A failed ASSERT_TRUE returns from this helper alone; the
        // calling test runs on.
        form->sendButton()->click();
        ASSERT_TRUE(waitUntil([&] { return !form->busy(); })) << "the send never ended";
    }
    // isVisibleTo asks whether the line would show if the form did, so this works for forms that
    // were not put on screen. A hidden line gives an empty string whatever text it still holds.
    std::string shownMessage() const {
        return form->messageLine()->isVisibleTo(form.get()) ? form->messageLine()->text().toStdString() : "";
    }
    // Compares with the exact texts typed by open(), so it fits tests that leave title and
    // description alone. An enabled Send button also shows that the form has left its busy state.
    void expectFieldsKept() const {
        EXPECT_FALSE(form->sent());
        EXPECT_EQ(form->titleField()->text(), " Fan noise ");
        EXPECT_EQ(form->detailEditor()->toPlainText(), "The fans spin up at idle.\n");
        EXPECT_TRUE(form->sendButton()->isEnabled()) << "a retry is possible";
    }

    // Fields are destroyed from last to first: the form goes before the client it was given as a
    // plain pointer, and the client before the store and the service it was built on. Keep this
    // order.
    FakeService service;
    CountingStore store;
    std::unique_ptr<ServiceClient> client;
    std::unique_ptr<FeedbackView> form;
};

TEST_F(FeedbackForm, SendNeedsThreeTrimmedGraphemesOfTitleAndTenOfDescription) {
    struct Case {
        const char *name;
        std::string title;
        std::string detail;
        bool enabled;
    };
    const std::string tenGraphemes = "0123456789";
    // A family emoji joined by ZWJ: one perceived character of 18 bytes.
    const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467";
    // The limits are met exactly or missed by one. "ab" plus the family is 3 and nine digits plus
    // the family is 10, so both pass, while two families are 2 graphemes despite their 36 bytes.
    // The padded description has 14 characters as typed but 9 after trimming, so Send stays off.
    const std::vector<Case> cases = {
        {"twoCharacterTitle", "ab", tenGraphemes, false},
        {"threeCharactersInWhiteSpace", "  abc\n", tenGraphemes, true},
        {"nineCharacterDetail", "abc", "012345678", false},
        {"tenCharacterDetail", "abc", tenGraphemes, true},
        {"detailPaddedToTen", "abc", "   012345678\n\n", false},
        {"zwjSequenceCountsOne", "ab" + family, "012345678" + family, true},
        {"zwjSequenceIsNotThree", family + family, tenGraphemes, false},
    };
    FeedbackView &view = open();
    // One form serves all the rows. Both fields are set before the button is read, so the state
    // left by the row before has no say, and no events are run in between: the button must follow
    // the text at once.
    for (const Case &test : cases) {
        view.titleField()->setText(QString::fromStdString(test.title));
        view.detailEditor()->setPlainText(QString::fromStdString(test.detail));
        EXPECT_EQ(view.sendButton()->isEnabled(), test.enabled) << test.name;
    }
}

TEST_F(FeedbackForm, SendsTheFieldsAsTypedAndThanksWithTheSentID) {
    // The reply holds no id, so the reference shown after thanks has to come from the form itself.
    service.setRules(answering({{{"status", 200}, {"body", "{\"ignored\": true}"}}}));
    FeedbackView &view = open();
    std::string id = view.id();
    sendAndWait();

    std::vector<nlohmann::json> requests = sent();
    // An assertion, not an expectation, because requests[0] below would be out of range if nothing
    // had arrived.
    ASSERT_EQ(requests.size(), 1u);
    const nlohmann::json &request = requests[0];
    EXPECT_EQ(request["method"], "POST");
    EXPECT_EQ(request["headers"]["Content-Type"], "application/json");
    nlohmann::json body = nlohmann::json::parse(request["body"].get<std::string>());
    // The whole object is compared, so a missing or an additional field fails as well. The kind is
    // "bug" because nothing was chosen in the picker, and the unused email field travels as an
    // empty string.
    nlohmann::json expected = {{"id", id},
                               {"kind", "bug"},
                               {"title", " Fan noise "},
                               {"body", "The fans spin up at idle.\n"},
                               {"email", ""},
                               {"platform", "linux"},
                               {"appVersion", "1.4.0 (57)"},
                               {"osVersion", "Debian GNU/Linux 12 (bookworm)"}};
    EXPECT_EQ(body, expected);
    EXPECT_EQ(id.size(), 36u);
    // Lowercasing must change nothing, which means that the id has no capital letters.
    EXPECT_EQ(QString::fromStdString(id).toLower().toStdString(), id);

    EXPECT_TRUE(view.sent());
    EXPECT_TRUE(view.thanksSection()->isVisibleTo(&view));
    EXPECT_EQ(view.reference()->text().toStdString(), "Reference: " + id);
    EXPECT_EQ(shownMessage(), "");
    EXPECT_EQ(view.systemLine().toStdString(), "Linux \u00b7 Debian GNU/Linux 12 (bookworm) \u00b7 1.4.0 (57)");
}

// A build configured without a build number is build 0 in the line and in
// what is sent, as the updater's status says it, never an empty pair of brackets.
TEST_F(FeedbackForm, AMissingBuildNumberIsBuildZero) {
    // This form is built without open() and gets no client: the system line and the body come from
    // the texts in services, and nothing is sent.
    FeedbackServices services;
    services.version = "1.4.0";
    services.build = "";
    services.osVersion = "Debian GNU/Linux 12 (bookworm)";
    FeedbackView view(services);
    EXPECT_EQ(view.systemLine().toStdString(), "Linux \u00b7 Debian GNU/Linux 12 (bookworm) \u00b7 1.4.0 (0)");
    EXPECT_EQ(nlohmann::json::parse(view.body())["appVersion"], "1.4.0 (0)");
}

TEST_F(FeedbackForm, EveryOtherReplyKeepsTheFormAndSaysWhy) {
    struct Case {
        const char *name;
        nlohmann::json reply;
        std::string shown;
    };
    const std::string serviceError = R"({"error": "rate", "message": "Too many messages. Try tomorrow."})";
    // Status 200 is what counts as received: 201 and 204 keep the form open too. A message from
    // the service is shown when the error body is whole JSON that has one; the same body cut short
    // falls back to the general sentence, as do the HTML page and the filler.
    const std::vector<Case> cases = {
        {"created", {{"status", 201}, {"body", ""}}, failedText},
        {"noContent", {{"status", 204}}, failedText},
        {"serviceError", {{"status", 500}, {"body", serviceError}}, "Too many messages. Try tomorrow."},
        {"html",
         {{"status", 500}, {"headers", {{"Content-Type", "text/html"}}}, {"body", "<html>oops</html>"}},
         failedText},
        {"megabyte", {{"status", 500}, {"filler", 1000000}}, failedText},
        {"cutShort", {{"status", 500}, {"body", serviceError}, {"cut", 12}}, failedText},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        // The rules are set before open() makes a new client and form, so a message or text left
        // by one row cannot pass for the result of the next.
        service.setRules(answering({test.reply}));
        open();
        sendAndWait();
        EXPECT_EQ(shownMessage(), test.shown);
        expectFieldsKept();
    }
}

TEST_F(FeedbackForm, NoAnswerWithinTheTimeOutKeepsTheForm) {
    // The reply would be a good one, but its delay of 4 outlasts the 1 s given to the form below,
    // so a 200 that comes too late is treated like any other failure.
    service.setRules(answering({{{"status", 200}, {"delay", 4}}}));
    open(std::nullopt, 1s);
    sendAndWait();
    EXPECT_EQ(shownMessage(), failedText);
    expectFieldsKept();
}

TEST_F(FeedbackForm, WithoutAnHttpsBaseNothingIsSent) {
    // The second base names the fake's own port with plain http, so it is the scheme that rules it
    // out, not a missing address.
    for (std::string base : {std::string(), "http://127.0.0.1:" + std::to_string(service.port())}) {
        SCOPED_TRACE(base);
        FeedbackView &view = open(base);
        // No wait follows the click: the refusal has to be complete when click() returns, with the
        // message shown and no send under way.
        view.sendButton()->click();
        EXPECT_FALSE(view.busy());
        EXPECT_EQ(shownMessage(), "Feedback is unavailable in this build.");
        expectFieldsKept();
    }
    // Lets anything still queued run before the record of requests is checked, so that a send put
    // off until later would have its chance to show.
    QCoreApplication::processEvents();
    EXPECT_TRUE(sent().empty());
    // The form here is the last one from the loop, with the http base. Sending asks for https, the
    // privacy link merely for a base that is not empty.
    EXPECT_EQ(form->privacyLink() != nullptr, true) << "the link takes any scheme";
    open(std::string());
    EXPECT_EQ(form->privacyLink(), nullptr) << "no base URL, no link";
}

TEST_F(FeedbackForm, AClosedPortSaysSoAndKeepsTheForm) {
    // Relies on nothing listening on port 1 of this machine. A failed connection has its own
    // sentence, unlike the general failedText for a bad reply.
    open("https://127.0.0.1:1");
    sendAndWait();
    EXPECT_EQ(shownMessage(), "Could not connect to the server.");
    expectFieldsKept();
}

TEST_F(FeedbackForm, ARetrySendsTheSameIDAndAnotherSuggestionANewOne) {
    // The replies are used up in order: 503 for the first send, 200 for the second. The form is
    // not opened again in between, so the second send is a retry of the same suggestion.
    service.setRules(answering({{{"status", 503}, {"body", ""}}, {{"status", 200}}}));
    FeedbackView &view = open();
    // Down twice in the picker: "New feature".
    for (int step = 0; step < 2; ++step) {
        // sendEvent delivers the key straight to the picker before it returns, so the picker needs
        // no focus and kind() can be read right after the loop.
        QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
        QCoreApplication::sendEvent(view.kindPicker(), &down);
    }
    ASSERT_EQ(view.kind(), "feature");
    view.emailField()->setText("me@example.org");
    // Read before the first send, so that both requests are compared with the id the form had from
    // the start.
    std::string id = view.id();
    sendAndWait();
    EXPECT_EQ(shownMessage(), failedText);
    sendAndWait();
    // Two presses must give two requests; a form that repeated the failed send by itself would
    // give more.
    ASSERT_EQ(sent().size(), 2u);
    std::vector<nlohmann::json> requests = sent();
    for (const nlohmann::json &request : requests)
        EXPECT_EQ(nlohmann::json::parse(request["body"].get<std::string>())["id"], id);
    EXPECT_EQ(nlohmann::json::parse(requests[0]["body"].get<std::string>())["kind"], "feature");
    ASSERT_TRUE(view.sent());

    std::string kind = view.kind();
    // Another suggestion gets a new id and empty texts but keeps the kind and the email address.
    // With nothing typed the length rule is not met, so Send is off again.
    view.anotherButton()->click();
    EXPECT_FALSE(view.sent());
    EXPECT_NE(view.id(), id);
    EXPECT_EQ(view.kind(), kind);
    EXPECT_EQ(view.emailField()->text(), "me@example.org");
    EXPECT_EQ(view.titleField()->text(), "");
    EXPECT_EQ(view.detailEditor()->toPlainText(), "");
    EXPECT_EQ(shownMessage(), "");
    EXPECT_FALSE(view.sendButton()->isEnabled());
}

TEST_F(FeedbackForm, ADoubleClickSendsOnceAndTheFormStaysLiveMeanwhile) {
    // The delay keeps the first send under way during the second click. That click falls on a
    // button already disabled, and Qt ignores click() on a disabled button, so one request
    // arrives.
    service.setRules(answering({{{"status", 200}, {"delay", 1}}}));
    FeedbackView &view = open();
    view.sendButton()->click();
    view.sendButton()->click();
    EXPECT_TRUE(view.busy());
    EXPECT_EQ(view.sendButton()->text().toStdString(), "Sending\u2026");
    EXPECT_FALSE(view.sendButton()->isEnabled());
    // The loop turns while the service delays: a paint happens meanwhile.
    int painted = 0;
    // Qt does not paint a hidden widget, so the form has to be on screen before update() can lead
    // to a paint.
    view.resize(520, 580);
    view.show();
    // Counts rounds of the event loop in which the form was still busy, not the paints themselves.
    // Had the send blocked until the reply came, busy() would be false in the first round and the
    // count would stay 0.
    ASSERT_TRUE(waitUntil([&] {
        if (view.busy()) {
            view.update();
            QCoreApplication::processEvents();
            ++painted;
        }
        return !view.busy();
    }));
    EXPECT_GT(painted, 1);
    EXPECT_TRUE(view.sent());
    EXPECT_EQ(sent().size(), 1u);
}

// Send, pressed from the keyboard, goes off while the form sends; the
// keyboard stays in the form (never on the privacy link, where Space would
// open a browser) and comes back to Send, or to "Send another" after thanks.
TEST_F(FeedbackForm, TheKeyboardWaitsInTheFormWhileItSends) {
    for (int status : {500, 200}) {
        SCOPED_TRACE(status);
        // Each status gets its own form: after 500 the focus must return to Send for a retry,
        // after 200 it must go to the button for another suggestion.
        service.setRules(answering({{{"status", status}, {"delay", 1}}}));
        FeedbackView &view = open();
        view.resize(520, 580);
        view.show();
        view.activateWindow();
        // Keyboard focus takes effect in the active window, so the form is made active first and
        // the focus is then waited for, not assumed.
        QApplication::setActiveWindow(&view);
        view.sendButton()->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(waitUntil([&] { return view.sendButton()->hasFocus(); }));
        // A Qt button clicks when Space is released, so both the press and the release are sent.
        QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier);
        QApplication::sendEvent(view.sendButton(), &space);
        QKeyEvent released(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier);
        QApplication::sendEvent(view.sendButton(), &released);
        ASSERT_TRUE(view.busy());
        // Qt passes the focus on to the next widget when the focused one is disabled. Here the
        // form itself must hold it until the reply comes.
        EXPECT_EQ(QApplication::focusWidget(), &view);
        ASSERT_TRUE(waitUntil([&] { return !view.busy(); }));
        EXPECT_EQ(QApplication::focusWidget(), status == 200 ? view.anotherButton() : view.sendButton());
    }
}

// The answer to Send at the end of the form, in the feedback window's size
// and in one made shorter: brought into view whatever the fold.
using FeedbackMessageInView = FeedbackForm;

TEST_F(FeedbackMessageInView, TheAnswerToSendLiesInsideTheVisibleArea) {
    service.setRules(answering({{{"status", 500}}}));
    struct Case {
        const char *name;
        std::optional<std::string> endpoint;
        std::string message;
    };
    // Two heights and two kinds of answer make four runs, each with a new form. One answer comes
    // within the click, the other after a reply from the fake.
    for (int height : {580, 420})
        for (const Case &c : {Case{"no service in this build", std::string(), "Feedback is unavailable in this build."},
                              Case{"the service fails", std::nullopt, failedText}}) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(height) + " high");
            FeedbackView &view = open(c.endpoint);
            view.resize(520, height);
            view.show();
            auto *scroll = view.findChild<QScrollArea *>();
            ASSERT_NE(scroll, nullptr);
            // The layout is settled first, and the area must then stand at the top, so that any
            // movement seen later is due to the answer.
            QCoreApplication::processEvents();
            ASSERT_EQ(scroll->verticalScrollBar()->value(), 0);
            sendAndWait();
            // Showing the message line changes the layout, so events are run before its place is
            // measured.
            QCoreApplication::processEvents();
            QCoreApplication::processEvents();
            ASSERT_EQ(shownMessage(), c.message);
            QWidget *line = view.messageLine();
            QRect shown(line->mapTo(scroll->viewport(), QPoint()), line->size());
            EXPECT_TRUE(scroll->viewport()->rect().contains(shown))
                << shown.y() << "+" << shown.height() << " in a viewport " << scroll->viewport()->height() << " high";
        }
}

} // namespace
} // namespace caldrix
