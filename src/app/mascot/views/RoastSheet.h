#pragma once

#include "app/base/Observed.h"
#include "core/roast/ShareCardSnapshot.h"

#include <functional>
#include <optional>
#include <QImage>
#include <QString>
#include <QWidget>
#include <string>
#include <vector>

class QScrollArea;

namespace caldrix {

class CheckBox;
class NativeShareButton;
class PaletteLabel;
class ShareCardView;
class SheetButton;
class StoreRoastSheet;
class SymbolButton;

// The report sheet: the share card of the store's frozen snapshot and roast
// (the computer as it was when the report was opened), an option to include
// project names, and copy, save and share of the card's image, rendered at
// scale 2 when the sheet is shown and on each change of the option. The
// close button and Escape set the store's showRoast to false; the sheet's
// state starts afresh with every sheet. 680 points wide.
class RoastSheet : public QWidget {
public:
    struct Services {
        // The file to save to; none when the person cancelled. Default: the
        // toolkit's save dialog for PNG images.
        std::function<std::optional<QString>(QWidget *parent)> chooseSavePath;
        // Puts the image on the clipboard; whether it holds it afterwards.
        // Default: the application's clipboard, read back.
        std::function<bool(const QImage &image)> copyImage;
    };

    // sheet: the store's part that opens and freezes the report; must outlive it.
    explicit RoastSheet(StoreRoastSheet &sheet, QWidget *parent = nullptr, Services services = {});

    static constexpr int sheetWidth = 680;
    static constexpr double renderScale = 2;

    // The card area's height: the card's own height up to the screen's
    // available height less 220, kept within 240 to 540 (540 without a
    // screen).
    static int cardAreaHeight(int cardHeight, std::optional<double> screenHeight);

    // The card of the frozen snapshot and roast, none without either.
    std::optional<ShareCardSnapshot> card() const;
    bool includeProjects() const { return m_includeProjects; }
    void setIncludeProjects(bool include);

    void refreshImage();
    void copy();
    void save();
    void closeReport();

    const QImage &renderedImage() const { return m_image; }
    // The outcome line as shown (looked up); none while hidden.
    std::optional<QString> message() const;
    bool failed() const { return m_failed; }

    CheckBox *projectsCheck() const { return m_projectsCheck; }
    SheetButton *copyButton() const { return m_copy; }
    SheetButton *saveButton() const { return m_save; }
    // Present only while there is an image.
    NativeShareButton *shareButton() const { return m_share; }
    SymbolButton *closeButton() const { return m_close; }
    // None without a card.
    ShareCardView *cardView() const { return m_cardView; }
    QScrollArea *cardArea() const { return m_area; }
    PaletteLabel *messageLabel() const { return m_message; }

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    class CloseButton;
    class CardFrame;

    // An English message is looked up when shown; the system's error text
    // is shown as it is.
    struct Outcome {
        std::string text;
        bool lookUp = true;
    };

    QWidget *makeHeader();
    QWidget *makeOptions();
    QWidget *makeButtons();
    void rebuildCard();
    void updateControls();
    void setOutcome(std::optional<Outcome> outcome, bool failed);

    StoreRoastSheet &m_sheet; // Not owned.
    Services m_services;
    bool m_includeProjects = false;
    QImage m_image;
    std::optional<Outcome> m_outcome;
    bool m_failed = false;

    QScrollArea *m_area = nullptr; // Owned, as a child (as are the widgets below).
    CardFrame *m_frame = nullptr;
    ShareCardView *m_cardView = nullptr;
    CheckBox *m_projectsCheck = nullptr;
    SheetButton *m_copy = nullptr;
    SheetButton *m_save = nullptr;
    NativeShareButton *m_share = nullptr;
    QWidget *m_shareSlot = nullptr;
    PaletteLabel *m_message = nullptr;
    SymbolButton *m_close = nullptr;
    std::vector<Subscription> m_subscriptions;
};

} // namespace caldrix
