#pragma once

#include "app/base/Observed.h"
#include "app/components/Palette.h"
#include "core/diskmap/DiskUsage.h"
#include "platform/UrlOpener.h"

#include <functional>
#include <memory>
#include <QAbstractButton>
#include <QWidget>
#include <string>

namespace caldrix {

class StorageHover;
class SymbolButton;

// What one item row of the whole-disk views shows, and how.
struct WholeDiskRowFields {
    DiskUsageEntry entry;
    bool project = false; // the item belongs to a code project or a worktree
    bool list = false;    // in the list layout: with the file-manager control
    bool preview = false; // a preview store: the buttons do nothing

    // The texts as shown: the name (looked up only for a grouped "__" item),
    // the size ("Not read" for an unread item, "≥ " before a lower bound) and
    // the subtitle line, empty where the row shows none.
    QString name() const;
    QString size() const;
    QString subtitle() const;
    // The subtitle's colour: orange for a project item, else secondary.
    AdaptiveColor subtitleColor() const;
    // "chevron.right" for a folder, "arrow.up.right" for anything else.
    std::string trailingSymbol() const;
    // A grouped item or a preview: the main button is disabled.
    bool inert() const;
    bool hasFileManagerControl() const;
};

// The main button of an item row: the item's icon, its name (up to two
// lines) with its size, the subtitle line where there is one, and the
// chevron or arrow. The whole area takes clicks.
class WholeDiskEntryButton : public QAbstractButton {
public:
    explicit WholeDiskEntryButton(QWidget *parent = nullptr);
    void setFields(const WholeDiskRowFields &fields);
    const WholeDiskRowFields &fields() const { return m_fields; }

    // The height at width: the text block padded 8 above and below.
    static int heightFor(const WholeDiskRowFields &fields, int width);
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return heightFor(m_fields, width); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    WholeDiskRowFields m_fields;
};

// One item of the shown folder as a row of the list or of the map's
// legend: the main button (opens a folder, shows a file in the file
// manager) and, in the list, the file-manager control. The pointer over the
// row goes to the shared hover, which the treemap reads too; the row is
// tinted with its item's colour while the hover holds its path.
class WholeDiskEntryRow : public QWidget {
public:
    using Select = std::function<void(const DiskUsageEntry &entry)>;
    // failed: runs when nothing could show it.
    using Reveal = std::function<void(const std::string &path, HandOffFailed failed)>;

    WholeDiskEntryRow(WholeDiskRowFields initial, std::shared_ptr<StorageHover> hover, Select select, Reveal reveal,
                      QWidget *parent = nullptr);

    // The same row for an item again, or for another (kept rows of a list).
    void setFields(WholeDiskRowFields fields);
    const WholeDiskRowFields &fields() const { return m_button->fields(); }

    static constexpr int minimumHeight = 48;
    static constexpr double highlightOpacity = 0.06;
    static int heightFor(const WholeDiskRowFields &fields, int width);

    WholeDiskEntryButton *mainButton() const { return m_button; }
    // None outside the list and for grouped items.
    SymbolButton *fileManagerControl() const;
    bool highlighted() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return heightFor(fields(), width); }
    QSize sizeHint() const override;

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    std::shared_ptr<StorageHover> m_hover;
    WholeDiskEntryButton *m_button;
    SymbolButton *m_reveal;
    bool m_shownHighlighted = false;
    Subscription m_hovered;
};

} // namespace caldrix
