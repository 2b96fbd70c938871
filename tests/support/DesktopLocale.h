#pragma once

#include "app/text/AppLocalization.h"
#include "core/base/LocaleNumbers.h"

#include <clocale>
#include <cstdlib>
#include <gtest/gtest.h>
#include <locale.h>
#include <optional>
#include <QLocale>
#include <QString>
#include <string>
#include <vector>

namespace caldrix {

// Whether the C library can switch to locale ("cs_CZ.UTF-8"), without
// switching. A missing locale fails the calling test: the C locale in its
// place would pass for the desktop the test means.
inline bool desktopLocaleInstalled(const std::string &locale) {
    locale_t probe = newlocale(LC_ALL_MASK, locale.c_str(), static_cast<locale_t>(nullptr));
    if (probe == static_cast<locale_t>(nullptr)) {
        ADD_FAILURE() << "the locale " << locale << " is not installed; scripts/deps.sh generates it";
        return false;
    }
    freelocale(probe);
    return true;
}

// While it lives, this process runs as the program does on a desktop in
// one locale: LANG and LC_ALL, the C library's locale, numbers from the
// environment (no override), Qt's default locale, then the interface
// language. All of it goes back at the end. Views built before it keep the
// figures they wrote.
class DesktopLocale {
public:
    DesktopLocale(AppLanguage language, std::string locale)
        : m_language(AppLocalization::shared().language()), m_numbers(localeNumbers::localeOverride()) {
        for (const char *name : {"LANG", "LC_ALL"}) {
            const char *value = std::getenv(name);
            m_environment.push_back(value ? std::optional<std::string>(value) : std::nullopt);
            setenv(name, locale.c_str(), 1);
        }
        m_cLocale = std::setlocale(LC_ALL, nullptr);
        if (desktopLocaleInstalled(locale) && std::setlocale(LC_ALL, "") == nullptr)
            ADD_FAILURE() << "setlocale refused " << locale;
        localeNumbers::setLocaleOverride(std::nullopt);
        QLocale::setDefault(QLocale(QString::fromStdString(locale.substr(0, locale.find('.')))));
        // Last: views look their texts up again when the language changes.
        AppLocalization::shared().setLanguage(language);
    }
    ~DesktopLocale() {
        AppLocalization::shared().setLanguage(m_language);
        QLocale::setDefault(m_qtLocale);
        localeNumbers::setLocaleOverride(m_numbers);
        std::setlocale(LC_ALL, m_cLocale.c_str());
        const char *names[] = {"LANG", "LC_ALL"};
        for (std::size_t index = 0; index < m_environment.size(); ++index) {
            if (m_environment[index])
                setenv(names[index], m_environment[index]->c_str(), 1);
            else
                unsetenv(names[index]);
        }
    }
    DesktopLocale(const DesktopLocale &) = delete;
    DesktopLocale &operator=(const DesktopLocale &) = delete;

private:
    AppLanguage m_language;
    std::optional<std::string> m_numbers;
    QLocale m_qtLocale; // the default when made
    std::string m_cLocale;
    std::vector<std::optional<std::string>> m_environment;
};

// Czech as a Czech desktop shows it: interface and locale cs_CZ.UTF-8.
class CzechDesktop : public DesktopLocale {
public:
    CzechDesktop() : DesktopLocale(AppLanguage::czech, czechDesktopLocale) {}
    static constexpr const char *czechDesktopLocale = "cs_CZ.UTF-8";
};

// The environment entries of a program started as a Czech desktop starts
// it: for render runs, whose program sets its locale from them.
inline std::vector<std::string> czechDesktopEnvironment() {
    const std::string locale = CzechDesktop::czechDesktopLocale;
    desktopLocaleInstalled(locale);
    return {"LANG=" + locale, "LC_ALL=" + locale};
}

} // namespace caldrix
