#pragma once

#include "OffscreenApplication.h"
#include "components/Fonts.h"
#include "text/AppLocalization.h"

namespace caldrix {

// The offscreen application as a render run sees it: the bundled fonts, and
// English from the command line with no setting written.
inline QApplication &renderingApplication() {
    static QApplication *instance = [] {
        QApplication *created = &offscreenApplication();
        AppLocalization::create({"--render-test", "--preview-language", "en"});
        Fonts::load();
        return created;
    }();
    return *instance;
}

} // namespace caldrix
