/*
 * Builds the two help panels as plain widget trees and returns each without a parent, so the
 * caller has to give it one or delete it. Both add their parts to the layout that metricRows
 * makes, and fill their labels through small helpers that look up the English text as the label is
 * made. The size panel also names its disclosure, so that it can be found again from the panel
 * alone.
 */
#include "app/storage/views/WholeDiskHelp.h"

#include "app/components/Fonts.h"
#include "app/components/MetricHelpPanel.h"
#include "app/components/MetricHelpViews.h"
#include "app/components/PaletteLabel.h"
#include "app/text/AppLocalization.h"

#include <QVBoxLayout>

namespace caldrix::WholeDiskHelp {

namespace {

PaletteLabel *title(const std::string &text) {
    auto *label = new PaletteLabel(Fonts::rounded(20, QFont::DemiBold), Palette::primary, PaletteLabel::Fit::wrap);
    label->setText(lookedUp(text));
    return label;
}

// The closing note of each panel passes 11 instead of the default size.
PaletteLabel *paragraph(const std::string &text, double size = 12) {
    auto *label = new PaletteLabel(Fonts::system(size), Palette::secondary, PaletteLabel::Fit::wrap);
    label->setText(lookedUp(text));
    return label;
}

} // namespace

QWidget *sizeHelp() {
    auto *content = new QWidget;
    QVBoxLayout *rows = metricRows(content);
    rows->addWidget(title("Your disk, made simple"));
    rows->addWidget(paragraph("Used is the space taken up on your startup disk. Free is space available now. The "
                              "system supplies both numbers."));
    rows->addWidget(paragraph("One scan builds the whole map. Open folders to explore it; use Rescan when you want "
                              "fresh sizes."));
    auto *label = new PaletteLabel(Fonts::system(12, QFont::Medium), Palette::primary, PaletteLabel::Fit::wrap);
    label->setText(lookedUp("Why doesn\u2019t the map add up to Used?"));
    auto *why = new MetricDisclosureStyle(
        label, paragraph("Your computer also keeps hidden backups and system data. Some folders need permission, and "
                         "some files share the same space. So folder sizes won\u2019t always add up to the disk "
                         "total."));
    // Copies the text after its lookup, so this has to follow setText. It is copied once here, not
    // bound to the label.
    why->setAccessibleLabel(label->text());
    // disclosure() searches for this exact name, so the two literals have to change together.
    why->setObjectName("whole-disk-size-disclosure");
    rows->addWidget(why);
    rows->addWidget(paragraph("External drives aren\u2019t included. The scan only reads names and sizes; it "
                              "doesn\u2019t open or upload your files.",
                              11));
    return content;
}

// An empty name gives "this app reads folders ...", and "Demo" gives "Demo reads folders ...". The
// result stays English because accessHelp passes it to paragraph, which does the lookup.
std::string accessSentence(std::string_view name) {
    // The name goes in untranslated; the whole sentence is looked up.
    return std::string(name.empty() ? "this app" : name) +
           " reads folders with your account\u2019s permissions. For a fuller map, ask the folder\u2019s owner or an "
           "administrator for read access, then rescan. Some system folders may still stay locked.";
}

QWidget *accessHelp(std::string_view name) {
    auto *content = new QWidget;
    QVBoxLayout *rows = metricRows(content);
    rows->addWidget(title("Some folders are locked"));
    rows->addWidget(paragraph("The system protects other people\u2019s files and some system folders. We skip what "
                              "we can\u2019t read."));
    rows->addWidget(paragraph(accessSentence(name)));
    rows->addWidget(paragraph("You can keep using the current map without changing anything.", 11));
    return content;
}

// Searches the panel's descendants by type and object name. The result is null for a widget that
// holds no such disclosure.
MetricDisclosureStyle *disclosure(QWidget *sizeHelp) {
    return sizeHelp->findChild<MetricDisclosureStyle *>("whole-disk-size-disclosure");
}

} // namespace caldrix::WholeDiskHelp
