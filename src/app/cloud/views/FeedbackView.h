#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <QString>
#include <QWidget>
#include <string>
#include <vector>

class QLineEdit;
class QPlainTextEdit;
class QAbstractButton;

namespace caldrix {

class FormSection;
class GroupedForm;
class TextArea;
class TextField;
class MenuPicker;
class PaletteLabel;
class SelectableText;
class ServiceClient;
class SheetButton;
class TextButton;

// What the feedback form needs from the system; each empty member takes the
// real one.
struct FeedbackServices {
    ServiceClient *client = nullptr;      // ServiceClient::shared(), made at the first send. Not owned.
    std::optional<std::string> endpoint;  // the privacy link's base URL: the build's
    std::optional<std::string> version;   // the build's
    std::optional<std::string> build;     // the build's
    std::optional<std::string> osVersion; // QSysInfo::prettyProductName()
    std::chrono::milliseconds timeout = std::chrono::milliseconds(20000);
};

// The feedback form: kind, title, description and an optional reply address,
// sent as one unsigned message. Its state lives here for the life of the
// window; a failed send keeps every field and the id, so a retry is the same
// message.
class FeedbackView : public QWidget {
public:
    explicit FeedbackView(FeedbackServices services = {}, QWidget *parent = nullptr);
    ~FeedbackView() override;

    // The kinds in the picker's order: the English label and the value sent.
    struct Kind {
        const char *label;
        const char *value;
    };
    static constexpr Kind kinds[] = {{"Bug", "bug"}, {"Improvement", "improvement"}, {"New feature", "feature"}};
    static constexpr const char *thanksText = "Thanks. We have your feedback.";

    // Sends the form without waiting; the outcome lands in sent() or message().
    void send();
    // Back to an empty form with a new id, keeping the kind and the address.
    void sendAnother();
    // Whether the send button may start a send now.
    bool sendable() const;

    const std::string &id() const { return m_id; }
    const std::string &kind() const { return m_kind; }
    bool busy() const { return m_busy; }
    bool sent() const { return m_sent; }
    const std::optional<std::string> &message() const { return m_message; }
    // The request body as it would be sent now.
    std::string body() const;
    // "Linux · system · version (build)".
    QString systemLine() const;

    GroupedForm *form() const { return m_form; }
    MenuPicker *kindPicker() const { return m_kindPicker; }
    QLineEdit *titleField() const;
    QPlainTextEdit *detailEditor() const;
    QLineEdit *emailField() const;
    SheetButton *sendButton() const { return m_send; }
    SheetButton *anotherButton() const { return m_another; }
    SelectableText *reference() const { return m_reference; }
    SelectableText *messageLine() const { return m_messageLine; }
    TextButton *privacyLink() const { return m_privacy; } // none without a base URL
    FormSection *thanksSection() const { return m_thanks; }

private:
    void buildEditing();
    void buildThanks();
    void buildFooter();
    void finish(std::optional<std::string> failure);
    // Shows the state: every text, through the lookup, and what is enabled.
    void refresh();
    // Scrolls the message line into view once the form has laid it out.
    void revealMessage();
    // A label whose English text is looked up again when the language changes.
    PaletteLabel *fixedText(const char *english, PaletteLabel *label);

    struct Fixed {
        PaletteLabel *label;
        const char *english;
    };
    std::vector<Fixed> m_fixed;

    FeedbackServices m_services;
    std::string m_id;
    std::string m_kind = "bug";
    bool m_busy = false;
    bool m_sent = false;
    std::optional<std::string> m_message;

    GroupedForm *m_form;
    FormSection *m_question = nullptr;
    FormSection *m_included = nullptr;
    FormSection *m_thanks = nullptr;
    FormSection *m_footer = nullptr;
    MenuPicker *m_kindPicker = nullptr;
    TextField *m_title = nullptr;
    TextArea *m_detail = nullptr;
    TextField *m_email = nullptr;
    PaletteLabel *m_systemLine = nullptr;
    SheetButton *m_send = nullptr;
    PaletteLabel *m_thanksTitle = nullptr;
    SheetButton *m_another = nullptr;
    SelectableText *m_reference = nullptr;
    SelectableText *m_messageLine = nullptr;
    TextButton *m_privacy = nullptr;
    // Replies reach the form only while it lives.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace caldrix
