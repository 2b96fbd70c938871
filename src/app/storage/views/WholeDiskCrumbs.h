#pragma once

#include "app/base/Observed.h"

#include <functional>
#include <optional>
#include <QWidget>
#include <string>
#include <vector>

namespace caldrix {

class DetailsButton;
class PaletteLabel;
class SymbolButton;
class SymbolMark;
class TextButton;
class WholeDiskStore;

// The row above the whole-disk search: one folder up, back to the top
// ("Whole disk"), the shown folder's label, the "Limited access" warning
// while the folder has unreadable items, and how much of it is mapped. It
// acts through its owner's callbacks. The store must outlive it.
class WholeDiskCrumbs : public QWidget {
public:
    struct Actions {
        std::function<void()> goUp;
        std::function<void()> top;         // the "Whole disk" crumb
        std::function<void()> aboutAccess; // the access warning
    };

    WholeDiskCrumbs(WholeDiskStore &disk, Actions actions, QWidget *parent = nullptr);
    ~WholeDiskCrumbs() override;

    // The label of a shown folder: its display path with a leading home
    // folder written "~"; shown as it is, never looked up.
    static std::string folderLabel(const std::string &path, const std::string &home);

    // The parts, for checks and pictures.
    SymbolButton *upButton() const { return m_up; }
    TextButton *topCrumb() const { return m_top; }
    SymbolMark *separator() const { return m_separator; }
    PaletteLabel *folder() const { return m_folder; }
    DetailsButton *accessWarning() const { return m_access; }
    PaletteLabel *mappedTotal() const { return m_mapped; }

private:
    void refresh();

    WholeDiskStore &m_disk; // Not owned.
    std::vector<Subscription> m_subscriptions;
    SymbolButton *m_up;
    TextButton *m_top;
    SymbolMark *m_separator;
    PaletteLabel *m_folder;
    DetailsButton *m_access;
    PaletteLabel *m_mapped;
};

} // namespace caldrix
