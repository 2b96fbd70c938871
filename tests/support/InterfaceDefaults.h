#pragma once

#include "app/text/AppLocalization.h"
#include "platform/Appearance.h"
#include "RenderingApplication.h"

namespace caldrix {

// English and light while it lives, and again after it, whatever a test
// changed; the rendering application exists from its start. Widget tests hold
// one for each test.
class InterfaceDefaults {
public:
    InterfaceDefaults() {
        renderingApplication();
        reset();
    }
    ~InterfaceDefaults() { reset(); }
    InterfaceDefaults(const InterfaceDefaults &) = delete;
    InterfaceDefaults &operator=(const InterfaceDefaults &) = delete;

private:
    static void reset() {
        AppLocalization::shared().setLanguage(AppLanguage::english);
        Appearance::shared().setChoice(Appearance::Choice::system);
        Appearance::shared().overrideDesktopScheme(ColorScheme::light);
    }
};

} // namespace caldrix
