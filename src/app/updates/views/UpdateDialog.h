#pragma once

#include "app/components/GuardedSheet.h"
#include "app/updates/UpdateUserDriver.h"

#include <functional>

class QHBoxLayout;

namespace caldrix {

class MetricLevelBar;
class PaletteLabel;
class SheetButton;
class Spinner;

// The update window of a check the person asked for: checking, up to date,
// the release with its notes and "Install and Restart" / "Later" (or why this
// copy can't install it), the download, ready, and failure. Notes are shown
// as plain text. The download shows a bar while its size is known. Closing it
// ends the session in every state but ready, where the restart follows anyway.
// Return presses the state's default button, Escape what closing does.
class UpdateDialog : public GuardedSheet, public UpdateUserDriver {
public:
    explicit UpdateDialog(QWidget *parent = nullptr);

    static constexpr int dialogWidth = 420;

    static constexpr int iconSide = 48;

    // The program's flame, drawn at the screen's own resolution.
    QWidget *icon() const { return m_icon; }
    Spinner *spinner() const { return m_spinner; }
    MetricLevelBar *progress() const { return m_progress; }
    PaletteLabel *title() const { return m_title; }
    PaletteLabel *body() const { return m_body; }
    // The buttons shown, leading first.
    const std::vector<SheetButton *> &buttons() const { return m_buttons; }

    void showChecking(std::function<void()> closed) override;
    void showUpToDate(const std::string &version, const std::string &build) override;
    void showRelease(Release release) override;
    void showDownload(const UpdateItem &item, std::uint64_t received, std::optional<std::uint64_t> total) override;
    void showReady(const UpdateItem &item) override;
    void showFailure(const std::string &text) override;
    void dismiss() override;
    void bringForward() override;

protected:
    // Nothing holds the window open; Escape and the window's close both end
    // the session (put the window away when ready).
    bool busy() const override { return false; }
    void reject() override;
    void closeEvent(QCloseEvent *event) override;

private:
    // english texts, looked up here; body may be empty.
    void present(const std::string &title, const QString &body, bool busy);
    SheetButton *addButton(const char *english, bool prominent, std::function<void()> action);
    void finish();
    void fitHeight();

    std::function<void()> m_closed;
    bool m_dismissing = false;
    bool m_downloading = false;
    bool m_ready = false;
    // Owned, as children.
    QWidget *m_icon;
    Spinner *m_spinner;
    MetricLevelBar *m_progress;
    PaletteLabel *m_title;
    PaletteLabel *m_body;
    QHBoxLayout *m_buttonRow;
    std::vector<SheetButton *> m_buttons;
};

} // namespace caldrix
