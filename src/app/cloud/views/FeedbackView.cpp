/*
 * Runs the feedback form from typing to the answer. The state lives in plain members, and
 * refresh() copies it to the widgets after a change, so handlers change members first and call it
 * afterwards. A send checks the fields, marks the form busy and hands the JSON body to the service
 * client, whose reply comes back through finish(). Success swaps the question sections for the
 * thanks section, and sendAnother() swaps them back under a new id.
 */
#include "app/cloud/views/FeedbackView.h"

#include "app/cloud/ServiceClient.h"
#include "app/components/Buttons.h"
#include "app/components/Fonts.h"
#include "app/components/GroupedForm.h"
#include "app/components/HandOffNote.h"
#include "app/components/MenuPicker.h"
#include "app/components/PaletteLabel.h"
#include "app/components/SelectableText.h"
#include "app/components/SheetButton.h"
#include "app/components/TextField.h"
#include "app/text/AppLocalization.h"
#include "core/base/UnicodeText.h"
#include "platform/UrlOpener.h"

#include <nlohmann/json.hpp>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSysInfo>
#include <QTimer>
#include <QUuid>
#include <QVBoxLayout>

namespace caldrix {

namespace {

std::string newID() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toLower().toStdString();
}

TextField *field(std::string accessibleLabel) {
    auto *edit = new TextField(std::move(accessibleLabel));
    edit->setMinimumWidth(220);
    return edit;
}

} // namespace

FeedbackView::FeedbackView(FeedbackServices services, QWidget *parent)
    : QWidget(parent), m_services(std::move(services)), m_id(newID()), m_form(new GroupedForm) {
    // The empty services are filled in before anything is built: systemLine(), body() and
    // buildFooter() dereference these optionals without checking them.
    if (!m_services.endpoint)
        m_services.endpoint = ServiceClient::configuredEndpoint();
    if (!m_services.version)
        m_services.version = ServiceClient::buildVersion();
    if (!m_services.build)
        m_services.build = ServiceClient::buildNumber();
    // An unnumbered build is build 0, as the updater tells it.
    if (m_services.build->empty())
        m_services.build = "0";
    if (!m_services.osVersion)
        m_services.osVersion = QSysInfo::prettyProductName().toStdString();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_form);
    buildEditing();
    buildThanks();
    buildFooter();
    // Labels whose text never varies are looked up again from m_fixed; texts that depend on state
    // are left to refresh().
    onLanguageChange(this, [this] {
        for (const Fixed &fixed : m_fixed)
            fixed.label->setText(lookedUp(fixed.english));
        refresh();
    });
    // Has to come after the build methods, since refresh() uses nearly all the widgets without
    // null checks.
    refresh();
}

// The send shares this flag. Clearing it marks the reply callback, which captures this, as no
// longer to be run.
FeedbackView::~FeedbackView() {
    *m_alive = false;
}

QLineEdit *FeedbackView::titleField() const {
    return m_title->lineEdit();
}
QPlainTextEdit *FeedbackView::detailEditor() const {
    return m_detail->editor();
}
QLineEdit *FeedbackView::emailField() const {
    return m_email->lineEdit();
}

// Stores the pointer and not a copy of the text, so english must outlive the form, as a string
// literal does. The label is returned so that a call can be nested in addRow().
PaletteLabel *FeedbackView::fixedText(const char *english, PaletteLabel *label) {
    label->setText(lookedUp(english));
    m_fixed.push_back({label, english});
    return label;
}

void FeedbackView::buildEditing() {
    m_question = m_form->addSection(lookedUp("What\u2019s on your mind?"));
    fixedText("What\u2019s on your mind?", m_question->header());
    // Takes only a value listed in kinds; another one leaves m_kind as it was.
    m_kindPicker = new MenuPicker([this](const std::string &value) {
        for (const Kind &kind : kinds)
            if (value == kind.value) {
                m_kind = value;
                refresh();
                return;
            }
    });
    m_kindPicker->setAccessibleName(lookedUp("Type"));
    auto *typeRow = new FormRow(QString(), m_kindPicker);
    fixedText("Type", typeRow->label());
    m_question->addRow(typeRow);

    m_title = field("Title");
    // Each edit runs refresh(), which works out sendable() again, so the button turns on with the
    // character that completes the minimum.
    connect(m_title->lineEdit(), &QLineEdit::textChanged, this, [this] { refresh(); });
    auto *titleRow = new FormRow(QString(), m_title);
    fixedText("Title", titleRow->label());
    m_question->addRow(titleRow);

    auto *description = new PaletteLabel(Fonts::system(10), Palette::secondary);
    m_question->addRow(fixedText("Description", description));
    m_detail = new TextArea("Description");
    m_detail->setMinimumHeight(160);
    connect(m_detail->editor(), &QPlainTextEdit::textChanged, this, [this] { refresh(); });
    m_question->addRow(m_detail, true);

    m_email = field("Reply email (optional)");
    auto *emailRow = new FormRow(QString(), m_email);
    fixedText("Reply email (optional)", emailRow->label());
    m_question->addRow(emailRow);

    m_included = m_form->addSection(lookedUp("Included with your message"));
    fixedText("Included with your message", m_included->header());
    // Built from its parts, never looked up.
    m_systemLine = new PaletteLabel(Fonts::system(11), Palette::primary, PaletteLabel::Fit::wrap);
    m_systemLine->setText(systemLine());
    m_included->addRow(m_systemLine);
    fixedText("No process list, history or files are attached. Your message and optional email are private to "
              "support.",
              m_included->addCaption(QString(), 11));
    m_send = new SheetButton(SheetButton::Look::prominent);
    connect(m_send, &QAbstractButton::clicked, this, [this] { send(); });
    m_included->addRow(leadingRow({m_send}));
}

void FeedbackView::buildThanks() {
    m_thanks = m_form->addSection();
    m_thanksTitle = new PaletteLabel(Fonts::system(17), Palette::primary, PaletteLabel::Fit::wrap);
    m_thanks->addRow(fixedText(thanksText, m_thanksTitle));
    m_reference = new SelectableText(Fonts::system(12), Palette::secondary);
    m_thanks->addRow(m_reference, true);
    m_another = new SheetButton(SheetButton::Look::bordered);
    connect(m_another, &QAbstractButton::clicked, this, [this] { sendAnother(); });
    m_thanks->addRow(leadingRow({m_another}));
}

void FeedbackView::buildFooter() {
    m_footer = m_form->addSection();
    m_messageLine = new SelectableText(Fonts::system(11), Palette::red);
    m_footer->addRow(m_messageLine);
    // Without a page m_privacy stays null, and refresh() tests for that. The handler keeps its own
    // copy of the URL because page ends with this block.
    if (std::optional<std::string> page = ServiceClient::pageURL(*m_services.endpoint, "account/privacy")) {
        m_privacy = new TextButton(Fonts::system(11), Palette::accentText);
        connect(m_privacy, &QAbstractButton::clicked, this,
                [this, url = *page] { openUrl(url, handOffNote(m_privacy, noWebBrowserNote)); });
        m_footer->addRow(leadingRow({m_privacy}));
    }
}

// The constructor has turned an empty build into 0, so version 1.2 without a build number ends the
// line with "1.2 (0)".
QString FeedbackView::systemLine() const {
    return QStringLiteral("Linux \u00b7 ") + QString::fromStdString(*m_services.osVersion) +
           QStringLiteral(" \u00b7 ") + QString::fromStdString(*m_services.version) + QStringLiteral(" (") +
           QString::fromStdString(*m_services.build) + QStringLiteral(")");
}

// Counts characters as a reader sees them, after trimming white space: " ab " counts 2 and is too
// short for a title, "abc" counts 3 and passes. A letter with a combining accent counts once. The
// address is optional and is not checked here.
bool FeedbackView::sendable() const {
    auto counted = [](const QString &text) {
        return unicode::graphemeCount(unicode::trimmedWhiteSpace(text.toStdString()));
    };
    return !m_busy && counted(m_title->text()) >= 3 && counted(m_detail->text()) >= 10;
}

// Fields go out as typed: the trimming in sendable() is for counting only, and an empty address is
// sent as an empty string. The id is the one in m_id, so a retry after a failure repeats it.
std::string FeedbackView::body() const {
    nlohmann::json body = {
        {"id", m_id},
        {"kind", m_kind},
        {"title", m_title->text().toStdString()},
        {"body", m_detail->text().toStdString()},
        {"email", m_email->text().toStdString()},
        {"platform", "linux"},
        {"appVersion", *m_services.version + " (" + *m_services.build + ")"},
        {"osVersion", *m_services.osVersion},
    };
    return body.dump();
}

void FeedbackView::send() {
    // The method is public, so it does not rely on the button being off; this also turns away a
    // second send while one is running.
    if (!sendable())
        return;
    ServiceClient &client = m_services.client != nullptr ? *m_services.client : ServiceClient::shared();
    // No request starts and m_busy stays false, so the button remains usable for another try.
    if (!client.feedbackAvailable()) {
        m_message = ServiceClient::feedbackUnavailableMessage;
        refresh();
        return revealMessage();
    }
    // Set before the request starts: a second click finds the button off.
    m_busy = true;
    // Disabled, the button would hand the keyboard on to the privacy link,
    // where the next Space would open a browser: the form holds it meanwhile.
    if (m_send->hasFocus())
        setFocus(Qt::OtherFocusReason);
    refresh();
    // The body is built here, once. The fields stay editable while the request runs, and later
    // edits do not change what is sent. An earlier failure message also stays up until the reply
    // replaces or clears it.
    client.sendFeedback(body(), m_services.timeout, m_alive,
                        [this](std::optional<std::string> failure) { finish(std::move(failure)); });
}

void FeedbackView::finish(std::optional<std::string> failure) {
    m_busy = false;
    if (failure) {
        m_message = std::move(failure);
    } else {
        m_sent = true;
        m_message.reset();
    }
    // Comes before the focus change: it shows the thanks section or turns Send on again, and a
    // disabled button cannot take the focus.
    refresh();
    // True only if the form still holds the focus that send() parked on it. Someone who has moved
    // on to a field meanwhile is left there.
    if (hasFocus())
        (m_sent ? m_another : m_send)->setFocus(Qt::OtherFocusReason);
    if (m_message)
        revealMessage();
}

// The answer to Send sits below the fold of a short window: brought to where
// the person is looking, after the layout has made room for it.
void FeedbackView::revealMessage() {
    // A zero timer runs once control is back in the event loop. With this as its context it is
    // dropped if the form is destroyed first, and the visibility test covers a message cleared in
    // between.
    QTimer::singleShot(0, this, [this] {
        if (m_messageLine->isVisibleTo(this))
            m_form->ensureWidgetVisible(m_messageLine);
    });
}

// Clearing a field that has text already runs refresh() through textChanged; the last call covers
// the message, which is reset after them. The new id makes the next send a separate message.
void FeedbackView::sendAnother() {
    m_sent = false;
    m_id = newID();
    m_title->clear();
    m_detail->clear();
    m_message.reset();
    refresh();
}

// Also runs on each keystroke and each language change, so it only copies state to widgets and
// must not change the fields' text, which would call it again.
void FeedbackView::refresh() {
    std::vector<MenuPicker::Choice> choices;
    for (const Kind &kind : kinds)
        choices.push_back({kind.value, lookedUp(kind.label)});
    m_kindPicker->setChoices(std::move(choices));
    m_kindPicker->setCurrentValue(m_kind);
    m_question->setVisible(!m_sent);
    m_included->setVisible(!m_sent);
    m_thanks->setVisible(m_sent);
    m_send->setText(lookedUp(m_busy ? "Sending\u2026" : "Send feedback"));
    m_send->setEnabled(sendable());
    // The same id that body() sends, unchanged until sendAnother() replaces it.
    m_reference->setText(lookedUp("Reference") + QStringLiteral(": ") + QString::fromStdString(m_id));
    m_another->setText(lookedUp("Send another suggestion"));
    // The service's own text is plain text, looked up like the fixed ones.
    m_messageLine->setText(m_message ? lookedUp(*m_message) : QString());
    m_messageLine->setVisible(m_message.has_value());
    if (m_privacy != nullptr)
        m_privacy->setText(lookedUp("Cloud privacy and data choices"));
    // Hides the section when it would be empty, with neither a message nor a privacy link to show.
    m_footer->setVisible(m_message.has_value() || m_privacy != nullptr);
}

} // namespace caldrix
