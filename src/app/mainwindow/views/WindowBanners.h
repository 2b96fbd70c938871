#pragma once

#include "app/components/WindowBanner.h"

#include <functional>
#include <optional>
#include <QWidget>
#include <string>

namespace caldrix {

class PaletteLabel;
class SymbolButton;
struct Date;

// The measurement error of the shown snapshot and the time it was taken.
// It has no controls: the next snapshot without an error removes it.
class MeasurementErrorBanner : public WindowBanner {
public:
    explicit MeasurementErrorBanner(QWidget *parent = nullptr);
    // error: English, looked up here.
    void showError(const std::string &error, Date taken);
    QString time() const;

private:
    PaletteLabel *m_time; // Owned, as a child.
};

// The outcome of the last user action, until its close button is pressed.
class ActionMessageBanner : public WindowBanner {
public:
    // close: what the close button does.
    ActionMessageBanner(std::function<void()> close, QWidget *parent = nullptr);
    // message: English, looked up here.
    void showMessage(const std::string &message);
    SymbolButton *closeButton() const { return m_close; }

private:
    SymbolButton *m_close; // Owned, as a child.
};

} // namespace caldrix
