#pragma once

#include "app/components/GuardedSheet.h"
#include "core/flame/FlameArchive.h"
#include "core/flame/FlameBadge.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace caldrix {

class PaletteLabel;
class SheetButton;

// What a badge's tile and sheet show of the archive: when it was earned, how
// far along it is, and that progress in words.
struct BadgeState {
    std::optional<Date> earned;
    double progress = 0;
    std::string progressText;

    static BadgeState of(const FlameBadge &badge, const FlameArchive &archive);
    friend bool operator==(const BadgeState &, const BadgeState &) = default;
};

// The sheet of one badge: the medallion enlarged, tier and state, title,
// quip, rule, progress, the earned date and, for the Trash badges, how their
// bytes are counted; "Got it" (or Escape, or closing the window) calls
// dismiss, which is expected to close it. Window-modal, on the canvas.
class BadgeDetail : public GuardedSheet {
public:
    static constexpr int width = 370;

    BadgeDetail(FlameBadge badge, const FlameArchive &archive, std::function<void()> dismiss,
                QWidget *parent = nullptr);

    // The one wording of a badge's progress, in English: "12 / 60 seconds",
    // "4 / 10 minutes", "2 / 5", "350 MB / 1 GB moved". The metric is clamped
    // into 0…target (a value that is not a number counts as 0).
    static std::string progressText(const FlameBadge &badge, const FlameArchive &archive);

    // Shows the badge as archive has it now: earned or not, progress, date.
    // Redraws only when that changed.
    void setArchive(const FlameArchive &archive);

    const FlameBadge &badge() const { return m_badge; }
    // The texts it shows, in order from the title down; the earned line and
    // the note only when they show.
    QStringList shownTexts() const;
    SheetButton *gotIt() const { return m_gotIt; }

protected:
    bool busy() const override { return false; }
    void dismiss() override;

private:
    void build();

    FlameBadge m_badge;
    BadgeState m_state;
    std::function<void()> m_dismiss;
    QWidget *m_content = nullptr; // Owned, as a child; made again for each state.
    std::vector<PaletteLabel *> m_texts;
    SheetButton *m_gotIt = nullptr;
};

} // namespace caldrix
