#pragma once

#include "app/base/Observed.h"
#include "app/components/AccessibleValue.h"
#include "app/components/Palette.h"
#include "core/monitor/BatchStopPlanner.h"

#include <functional>
#include <QAbstractButton>
#include <QWidget>
#include <string>
#include <vector>

namespace caldrix {

// How the tick boxes of a list read and change its ticks; the view that
// shows the list wires them to its selection. Without ticked, rows have no
// box.
struct TickLinks {
    std::function<bool(const std::string &id)> ticked;
    // Unticks a ticked row; ticks an unticked one with requests.
    std::function<void(const std::string &id, std::vector<BatchStopRequest> requests)> toggle;
    // Calls back after every change of the ticks, until the handle goes.
    std::function<Subscription(std::function<void()>)> observe;

    explicit operator bool() const { return static_cast<bool>(ticked); }
};

// A button drawn by hand: an optional symbol centred in a 28 x 30 box and
// its text, in one colour without a bezel (plain), or white on the accent's
// rounded rectangle (filled). The whole rectangle takes clicks. The tick box
// and the row of selection controls over a list are made of these.
class SelectionButton : public QAbstractButton {
public:
    enum class Style { plain, filled };

    static constexpr double boxSymbolSize = 15;

    SelectionButton(Style style, QWidget *parent);

    void setSymbol(std::string name, double size);
    const std::string &symbol() const { return m_symbol; }
    double symbolSize() const { return m_symbolSize; }

    // The symbol and text in color's text tone.
    void setColor(const AdaptiveColor &color);
    QColor color() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    Style m_style;
    std::string m_symbol;
    double m_symbolSize = boxSymbolSize;
    AdaptiveColor m_color = Palette::accentText;
};

// The tick box in front of a row, centred in a 28 x 30 frame. A row with
// requests gets a flat button over the whole frame that ticks and unticks it
// through ticks; a row without shows a lock and, as its tooltip, why it can't
// be stopped. name is outside text, shown through outsideText;
// unavailableReason is English, looked up.
class StopSelectionCheck : public QWidget {
public:
    StopSelectionCheck(TickLinks ticks, std::string id, std::vector<BatchStopRequest> requests, std::string name,
                       std::string unavailableReason, QWidget *parent = nullptr);

    static constexpr int frameWidth = 28;
    static constexpr int frameHeight = 30;

    // The button, none for a locked row.
    QAbstractButton *button() const { return m_button; }
    // The symbol drawn now, its size in points and colour in this widget's scheme.
    std::string symbol() const;
    double symbolSize() const;
    QColor symbolColor() const;

    QSize sizeHint() const override { return {frameWidth, frameHeight}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool selected() const { return m_ticks && m_ticks.ticked(m_id); }
    void refresh();

    TickLinks m_ticks;
    std::string m_id;
    std::vector<BatchStopRequest> m_requests;
    std::string m_name;
    std::string m_unavailableReason;
    SelectionButton *m_button = nullptr; // Owned, as a child.
    Subscription m_selectionChanged;
};

} // namespace caldrix
