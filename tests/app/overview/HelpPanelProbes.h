#pragma once

#include "app/components/MetricHelpViews.h"
#include "app/components/PaletteLabel.h"
#include "ArtworkProbes.h"
#include "WidgetEvents.h"

#include <QCoreApplication>
#include <QLayout>
#include <QWidget>
#include <string>

namespace caldrix::helppanels {

// A panel for a person to look at, light and dark, under help-panels/.
inline void writePanelPictures(QWidget &panel, const std::string &name) {
    settle(panel);
    artwork::writePictures(panel, name, "help-panels");
}

// The interface in Czech while it lives, the locale left as it is (a Czech
// desktop is CzechDesktop).
struct CzechInterface {
    CzechInterface() { AppLocalization::shared().setLanguage(AppLanguage::czech); }
    ~CzechInterface() { AppLocalization::shared().setLanguage(AppLanguage::english); }
    CzechInterface(const CzechInterface &) = delete;
    CzechInterface &operator=(const CzechInterface &) = delete;
};

// A label's text if it is shown, else empty.
inline QString shownText(const PaletteLabel *label) {
    return label->isHidden() ? QString() : label->text();
}

} // namespace caldrix::helppanels
