#pragma once

#include "app/base/Observed.h"

#include <QAbstractButton>

namespace caldrix {

class AppUpdater;

// "Version X available": one clickable line while the updater knows of a
// newer version, nothing (and no space) otherwise. Clicking it runs the check
// action, whose window offers the release. Full in the main window (12 pt,
// padding 14), compact in the tray panel (11 pt, padding 11).
class UpdateBanner : public QAbstractButton {
public:
    UpdateBanner(AppUpdater &updater, bool compact, QWidget *parent = nullptr);

    static constexpr double cornerRadius = 10;
    static constexpr double spacing = 9;

    bool compact() const { return m_compact; }
    double fontSize() const { return m_compact ? 11 : 12; }
    double padding() const { return m_compact ? 11 : 14; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void follow();

    AppUpdater &m_updater; // Not owned.
    bool m_compact;
    Subscription m_version;
};

} // namespace caldrix
