/*
 * Shows where in the disk the user is and how much of it was measured. Clicks are handed to the
 * actions given at construction; the row never changes the folder itself. The store's path drives
 * the left part and its scan the right part, and a change of either, or of the language, runs
 * refresh() over both.
 */
#include "app/storage/views/WholeDiskCrumbs.h"

#include "app/components/Buttons.h"
#include "app/components/DetailsButton.h"
#include "app/components/Fonts.h"
#include "app/components/MetricHelpViews.h"
#include "app/components/OutsideText.h"
#include "app/components/PaletteLabel.h"
#include "app/components/PlainHelp.h"
#include "app/components/SymbolMark.h"
#include "app/storage/WholeDiskStore.h"
#include "app/text/AppLocalization.h"
#include "core/base/DataFolder.h"
#include "core/diskmap/DiskUsageScanner.h"
#include "core/monitor/Display.h"

#include <QHBoxLayout>

namespace caldrix {

namespace {

// The action is copied into the connection, so it outlives the Actions object it came from. An
// empty action makes the click do nothing, and the connection ends when context is destroyed.
template <class Action> void connectAction(QAbstractButton *button, QObject *context, const Action &action) {
    QObject::connect(button, &QAbstractButton::clicked, context, [action] {
        if (action)
            action();
    });
}

} // namespace

// Creates all parts once, including those that don't apply at the top level; refresh() then only
// shows or hides them.
WholeDiskCrumbs::WholeDiskCrumbs(WholeDiskStore &disk, Actions actions, QWidget *parent)
    : QWidget(parent), m_disk(disk) {
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);

    m_up = new SymbolButton("chevron.left", 12, Palette::primary, this);
    m_up->setFixedSize(22, 22);
    m_up->setAccessibleName(lookedUp("Up one folder"));
    connectAction(m_up, this, actions.goUp);
    row->addWidget(m_up, 0, Qt::AlignVCenter);

    m_top = new TextButton(Fonts::system(12, QFont::DemiBold), Palette::primary, this);
    m_top->setText(lookedUp("Whole disk"));
    connectAction(m_top, this, actions.top);
    row->addWidget(m_top, 0, Qt::AlignVCenter);

    m_separator = new SymbolMark("chevron.right", 8, Palette::tertiaryGlyph, this);
    m_separator->setFixedSize(8, 8);
    row->addWidget(m_separator, 0, Qt::AlignVCenter);
    m_folder =
        new PaletteLabel(Fonts::system(12, QFont::Medium), Palette::primary, PaletteLabel::Fit::elideMiddle, this);
    m_folder->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The folder name is elided in the middle when space runs short, but keeps at least 40 points
    // so that part of it remains readable.
    m_folder->setMinimumWidth(40);
    row->addWidget(m_folder, 0, Qt::AlignVCenter);
    row->addSpacing(8);
    // Takes up the spare width and so pushes the access warning and the size to the trailing edge.
    row->addStretch(1);

    auto *warning = new MetricSymbolLabel("lock.fill", "Limited access", Fonts::system(10), Palette::secondary);
    m_access = new DetailsButton(warning, this);
    m_access->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_access->setToolTip(lookedUp("Some folders couldn\u2019t be read. Click to learn more."));
    m_access->setAccessibleName(lookedUp("Some folders couldn\u2019t be read. About access."));
    connectAction(m_access, this, actions.aboutAccess);
    row->addWidget(m_access, 0, Qt::AlignVCenter);

    m_mapped = new PaletteLabel(Fonts::system(12), Palette::secondary, PaletteLabel::Fit::line, this);
    m_mapped->setTabularDigits(true);
    row->addWidget(m_mapped, 0, Qt::AlignVCenter);

    m_subscriptions.push_back(m_disk.path.observe([this] { refresh(); }));
    m_subscriptions.push_back(m_disk.scan.observe([this] { refresh(); }));
    // The top button's text is otherwise set only at construction, so it is looked up again here;
    // refresh() renews the size text.
    onLanguageChange(this, [this] {
        m_top->setText(lookedUp("Whole disk"));
        refresh();
    });
    refresh();
}

// Ends the store's callbacks before the child widgets they would touch are destroyed.
WholeDiskCrumbs::~WholeDiskCrumbs() {
    m_subscriptions.clear();
}

std::string WholeDiskCrumbs::folderLabel(const std::string &path, const std::string &home) {
    return homeAbbreviated(DiskUsageScanner::displayPath(path), home);
}

// At the top level only "Whole disk" remains of the path, in bold as the current place. Inside a
// folder it turns lighter and the folder's name follows it.
void WholeDiskCrumbs::refresh() {
    const std::optional<std::string> &shown = m_disk.path.get();
    const bool top = !shown.has_value();
    m_up->setVisible(!top);
    m_top->setFont(Fonts::system(12, top ? QFont::DemiBold : QFont::Normal));
    m_top->setColor(top ? Palette::primary : Palette::secondary);
    // The change of weight alters the width of the text, so the row has to lay itself out again.
    m_top->updateGeometry();
    m_separator->setVisible(!top);
    m_folder->setVisible(!top);
    if (shown) {
        // The label gets the shortened form and the help text the full path. Both pass through
        // outsideText() because folder names come from the disk.
        m_folder->setText(QString::fromStdString(outsideText(folderLabel(*shown, homeFolder().value_or("")))));
        setPlainHelp(m_folder, QString::fromStdString(outsideText(*shown)));
    }

    const std::optional<DiskUsageScan> &folder = m_disk.scan.get();
    // Without a scan both the warning and the size are hidden, as there is nothing to judge yet.
    m_access->setVisible(folder && folder->unreadable > 0);
    m_mapped->setVisible(folder.has_value());
    if (folder) {
        const bool whole = folder->complete && folder->unreadable == 0;
        const std::string size = AppLocalization::shared().text(Display::fileSize(folder->bytes()));
        m_mapped->setText(lookedUp((whole ? "" : "\u2265 ") + size + " mapped"));
    }
}

} // namespace caldrix
