/*
 * Draws the feedback form, the account settings and two backup banners as PNG files, once in each
 * colour scheme. CloudPreviewRun keeps the RenderRun and the services for the whole run; its
 * scheme method builds the views, with a new preview store for each one that needs it, and write
 * hands them to the RenderRun. render completes the services, sets the application's appearance
 * before each pass and returns the collected status.
 */
#include "app/render/CloudPreviewRenderer.h"

#include "app/cloud/CloudStore.h"
#include "app/cloud/views/CloudBackupBanner.h"
#include "app/cloud/views/CloudSettings.h"
#include "app/cloud/views/FeedbackView.h"
#include "app/components/GroupedForm.h"
#include "app/components/Palette.h"
#include "app/render/RenderBackdrop.h"
#include "app/render/RenderOutputFolder.h"
#include "app/render/RenderRun.h"
#include "platform/Appearance.h"
#include "platform/RunArguments.h"

#include <memory>
#include <QDialog> // ahead of the banner's header, which uses it whole
#include <QVBoxLayout>
#include <string>
#include <utility>

namespace caldrix::CloudPreviewRenderer {

namespace {

constexpr QSize feedbackSize{520, 640};
constexpr QSize accountSize{570, 920};
constexpr QSize bannerSize{620, 250};

class CloudPreviewRun {
public:
    CloudPreviewRun(QString folder, Services services) : m_run(std::move(folder)), m_services(std::move(services)) {}

    // A new preview store; it must outlive the view drawn over it.
    std::unique_ptr<CloudStore> store(bool connected) const {
        std::unique_ptr<CloudStore> made = CloudStore::preview(connected, m_services.arguments, m_services.secrets);
        // The hook is optional, and calling an empty std::function would throw.
        if (m_services.made)
            m_services.made(*made, connected);
        return made;
    }

    void write(std::unique_ptr<QWidget> view, ColorScheme scheme, QSize size, const std::string &name) {
        Palette::setScheme(view.get(), scheme);
        m_run.native(std::move(view), size, name);
    }

    void scheme(ColorScheme scheme) {
        const std::string name = scheme == ColorScheme::dark ? "dark" : "light";
        write(std::make_unique<FeedbackView>(), scheme, feedbackSize, "feedback-" + name + ".png");

        {
            // Declared ahead of the form so that it is still there while the form is drawn; the
            // block ends its life before the banners get stores of their own.
            std::unique_ptr<CloudStore> connected = store(true);
            auto form = std::make_unique<GroupedForm>();
            CloudSettingsServices settings;
            // The keyring note speaks of this computer, which a render does
            // not ask.
            settings.secretsEncrypted = true;
            new CloudSettings(*connected, *form, std::move(settings));
            write(std::move(form), scheme, accountSize, "account-" + name + ".png");
        }

        // In the light pass, false gives banner-signin-light.png and true gives
        // banner-backup-light.png.
        for (bool connected : {false, true}) {
            std::unique_ptr<CloudStore> cloud = store(connected);
            CloudBannerServices banner;
            banner.defaults = m_services.defaults;
            // Made inside its column: a banner without a parent would show
            // itself as a window of its own.
            auto *column = new QWidget;
            auto *stack = new QVBoxLayout(column);
            stack->setContentsMargins(0, 0, 0, 0);
            stack->addWidget(new CloudBackupBanner(*cloud, true, std::move(banner), column));
            // Takes up the height left over in the image, so the banner sits at the top instead of
            // being stretched.
            stack->addStretch(1);
            write(std::make_unique<RenderBackdrop>(column, Palette::canvas, scheme), scheme, bannerSize,
                  std::string("banner-") + (connected ? "backup-" : "signin-") + name + ".png");
        }
    }

    int status() const { return m_run.status(); }

private:
    RenderRun m_run;
    Services m_services;
};

} // namespace

int render(const QString &folder, Services services) {
    // Filled in before the services are moved into the run, because store passes the arguments to
    // each preview store.
    if (services.arguments.empty())
        services.arguments = runArguments();
    // Read before the first pass changes it; the last pass leaves dark in force, so this value is
    // set again at the end.
    const Appearance::Choice before = Appearance::shared().choice();
    CloudPreviewRun run(renderOutputFolder(folder).path, std::move(services));
    for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        Appearance::shared().setChoice(scheme == ColorScheme::dark ? Appearance::Choice::dark
                                                                   : Appearance::Choice::light);
        run.scheme(scheme);
    }
    Appearance::shared().setChoice(before);
    return run.status();
}

} // namespace caldrix::CloudPreviewRenderer
