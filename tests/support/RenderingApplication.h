#pragma once

#include "app/render/HeadlessApplication.h"
#include "app/text/AppLocalization.h"
#include "OffscreenApplication.h"

namespace caldrix {

// The offscreen application as a render run sees it: English from the
// command line with no setting written, then the render modes' own set-up.
inline QApplication &renderingApplication() {
    static QApplication *instance = [] {
        QApplication *created = &offscreenApplication();
        AppLocalization::create({"--render-test", "--preview-language", "en"});
        HeadlessApplication::prepare();
        return created;
    }();
    return *instance;
}

} // namespace caldrix
