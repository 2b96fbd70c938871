#pragma once

#include "app/base/Observed.h"

#include <QAbstractButton>
#include <QColor>
#include <QWidget>

class QPainter;

namespace caldrix {

class CloudStore;
class SheetButton;

// The filled button of the cloud views' main actions: 11-pt semibold white
// text on the fixed cloud accent, 13 pt of room left and right, 9 above and
// below, radius 9. The whole button is drawn at 0.55 opacity while disabled
// (pressed or not), 0.8 while pressed, else 1.
class CloudPrimaryButtonStyle {
public:
    // The accent of the cloud views, the same in light and dark.
    static QColor accent() { return QColor::fromRgbF(0.8f, 0.23f, 0.12f); }
    static double opacity(bool enabled, bool pressed) { return !enabled ? 0.55 : pressed ? 0.8 : 1.0; }
    static QFont font();
    static QSize sizeFor(const QString &text);
    static void paint(QPainter &painter, const QRect &rect, const QString &text, bool enabled, bool pressed);
};

// A push button drawn in CloudPrimaryButtonStyle, with the pointing hand
// while enabled; Return clicks it while it has the focus. Texts are set
// already looked up.
class CloudPrimaryButton : public QAbstractButton {
public:
    explicit CloudPrimaryButton(QWidget *parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
};

// The shared-statistics card of the backup choices: a full-width accent card
// that is one button, its empty middle included; Return clicks it while it
// has the focus.
class SharedStatisticsCard : public QAbstractButton {
public:
    explicit SharedStatisticsCard(QWidget *parent = nullptr);
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QString title() const;
    QString detail() const;
    QRect detailRect(int width) const;
};

// The two ways of turning backup on for a signed-in account whose backup is
// off: backup with shared statistics ("community") or backup only
// ("private"). Nothing is ever drawn as chosen; the host moves on when the
// store's mode changes. The whole block is disabled while the store is busy.
class BackupChoices : public QWidget {
public:
    explicit BackupChoices(CloudStore &cloud, QWidget *parent = nullptr);

    SharedStatisticsCard *card() const { return m_card; }
    SheetButton *backupOnly() const { return m_backupOnly; }

private:
    CloudStore &m_cloud; // Not owned.
    SharedStatisticsCard *m_card;
    SheetButton *m_backupOnly;
    Subscription m_busy;
};

} // namespace caldrix
