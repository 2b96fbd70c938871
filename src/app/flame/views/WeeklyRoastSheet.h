#pragma once

#include "app/components/GuardedSheet.h"
#include "app/components/NativeShareButton.h"
#include "core/flame/FlameWeek.h"

#include <functional>
#include <optional>
#include <QImage>
#include <string>

class QHBoxLayout;

namespace caldrix {

class NativeShareButton;
class PaletteLabel;
class SheetButton;
class WeeklyRoastCard;

// What the sheet asks of the desktop; each empty member takes the real one.
struct WeeklyRoastServices {
    // Where to save the PNG; none when the person cancels (a save dialog
    // proposing fileName).
    std::function<std::optional<QString>(QWidget *parent)> chooseFile;
    // Hands a PNG file to another application (NativeShareButton's own).
    ShareHandoff share;
};

// The sheet that shows one week's card and lets it go: rendered once when
// the sheet is shown, at two pixels a point (1,014 across), then saved as a
// PNG, copied, or shared. "Done" or Escape calls dismiss, which is expected
// to close it. Window-modal, on the canvas.
class WeeklyRoastSheet : public GuardedSheet {
public:
    static constexpr int sheetWidth = 555;
    // The name the save dialog and the shared file propose.
    static constexpr const char *fileName = "My-week-lightly-roasted.png";

    WeeklyRoastSheet(FlameWeek week, bool example, std::function<void()> dismiss, QWidget *parent = nullptr,
                     WeeklyRoastServices services = {});

    const FlameWeek &week() const { return m_week; }
    // The rendered card; null until the sheet has been shown.
    const QImage &image() const { return m_image; }
    // The English key of the last outcome; none at first.
    const std::optional<std::string> &message() const { return m_message; }

    void savePng();
    void copyImage();

    WeeklyRoastCard *card() const { return m_card; }
    SheetButton *doneButton() const { return m_done; }
    SheetButton *saveButton() const { return m_save; }
    SheetButton *copyButton() const { return m_copy; }
    // Present once the image is.
    NativeShareButton *shareButton() const { return m_share; }
    PaletteLabel *messageLabel() const { return m_messageLabel; }

protected:
    bool busy() const override { return false; }
    void dismiss() override;
    void showEvent(QShowEvent *event) override;

private:
    void render();
    void showMessage(std::string english);

    FlameWeek m_week;
    bool m_example;
    std::function<void()> m_dismiss;
    WeeklyRoastServices m_services;
    QImage m_image;
    std::optional<std::string> m_message;

    WeeklyRoastCard *m_card; // Owned, as a child (as are all widgets below).
    SheetButton *m_done;
    SheetButton *m_save;
    SheetButton *m_copy;
    QHBoxLayout *m_actions;
    NativeShareButton *m_share = nullptr;
    PaletteLabel *m_messageLabel;
};

} // namespace caldrix
