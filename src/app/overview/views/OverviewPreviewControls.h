#pragma once

#include "app/base/Observed.h"

#include <QPointer>
#include <QWidget>
#include <vector>

class QAbstractButton;

namespace caldrix {

class MenuPicker;
class MetricSymbolLabel;
class OverviewMetrics;
class OverviewPreviewControls;
class PaletteLabel;
class Switch;

// Above the tiles of a private preview build: what the tiles show (live or
// sample readings) and the button that opens the preview controls.
class OverviewPreviewHeader : public QWidget {
public:
    // tiles and compact must outlive the header.
    OverviewPreviewHeader(OverviewMetrics &tiles, ObservedValue<bool> &compact, QWidget *parent = nullptr);

    // Follows the tiles' choice of readings.
    void refresh();

    MetricSymbolLabel *label() const { return m_label; }
    QAbstractButton *button() const { return m_button; }
    bool showPreviewControls() const { return m_popover != nullptr; }
    // The controls while their popover is open.
    OverviewPreviewControls *controls() const;
    QWidget *popover() const { return m_popover; }
    void openControls();

private:
    OverviewMetrics &m_tiles;                      // Not owned.
    ObservedValue<bool> &m_compact;                // Not owned: the page's.
    MetricSymbolLabel *m_label;                    // Owned, as a child.
    QAbstractButton *m_button;                     // Owned, as a child.
    QPointer<QWidget> m_popover;                   // Owned: deletes itself on close.
    OverviewPreviewControls *m_controls = nullptr; // The popover's content, valid while it is.
};

// The preview controls: the compact switch, the choice of readings and, for
// samples, of fan hardware. Choices take effect at once.
class OverviewPreviewControls : public QWidget {
public:
    OverviewPreviewControls(OverviewMetrics &tiles, ObservedValue<bool> &compact, QWidget *parent = nullptr);

    Switch *compactSwitch() const { return m_switch; }
    const std::vector<QAbstractButton *> &segments() const { return m_segments; }
    // The fan hardware's row: the "Preview fans" label and its picker.
    QWidget *fanRow() const { return m_fanRow; }
    MenuPicker *fanPicker() const { return m_fanPicker; }
    // Every text shown, in order, for checks.
    QStringList shownTexts() const;

    void refresh();

protected:
    bool event(QEvent *event) override;

private:
    void fitHeight();

    OverviewMetrics &m_tiles;       // Not owned.
    ObservedValue<bool> &m_compact; // Not owned.
    Subscription m_compactChanged;
    Switch *m_switch;
    std::vector<QAbstractButton *> m_segments;
    QWidget *m_fanRow;
    PaletteLabel *m_fanLabel;
    MenuPicker *m_fanPicker;
    std::vector<PaletteLabel *> m_texts;
};

} // namespace caldrix
