#pragma once

#include "app/components/Palette.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <string>

class QHBoxLayout;

namespace caldrix {

class PaletteLabel;
class SymbolButton;
struct Date;

// A one-point line between columns or sections, in the primary colour at
// 10 %.
class Hairline : public QWidget {
public:
    Hairline(Qt::Orientation orientation, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// A full-width strip above the page: a symbol, a text, flexible space and a
// trailing piece, 11-point text, inset 12, on its colour at 8 %.
class WindowBanner : public QWidget {
public:
    WindowBanner(std::string symbol, AdaptiveColor tint, AdaptiveColor foreground, QWidget *parent = nullptr);
    // What it says, as shown.
    QString text() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void setMessage(const QString &text);
    QHBoxLayout *row() const { return m_row; }

private:
    AdaptiveColor m_tint;
    PaletteLabel *m_text; // Owned, as a child.
    QHBoxLayout *m_row;
};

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
