#pragma once

#include "core/text/AppLanguage.h"

#include <QObject>
#include <QString>
#include <QTranslator>

class QWidget;

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace caldrix {

class UserDefaults;

// The interface language and the one lookup every visible English text goes
// through. Decided at creation from the command line (render runs with
// --preview-language) or the "appLanguage" setting; Czech translations are
// cached per run. Main thread only.
class AppLocalization : public QObject {
    Q_OBJECT

public:
    using Translate = std::function<std::string(std::string_view)>;
    // Told each text, or piece of a text split at " · " or a line break, that
    // the process's catalogue has no entry, template or split result for.
    using MissObserver = std::function<void(const std::string &piece)>;

    // arguments exclude the program name. translate: the Czech catalogue by
    // default.
    AppLocalization(const std::vector<std::string> &arguments, UserDefaults &defaults, Translate translate = {});

    // The process's instance; create() makes it from the command line first.
    static AppLocalization &create(const std::vector<std::string> &arguments);
    static AppLocalization &shared();

    AppLanguage language() const { return m_language; }
    // Writes the setting (outside render runs) and empties the cache on every
    // set; signals only on a change.
    void setLanguage(AppLanguage language);
    bool rendering() const { return m_rendering; }

    std::string text(std::string_view english);
    std::string text(const char *english) { return text(std::string_view(english)); }
    QString text(const QString &english);

    std::size_t cacheSize() const { return m_cache.size(); }

    // For tests that look for missing Czech entries: consulted on each Czech
    // lookup that is not cached yet. Empty: none.
    void setMissObserver(MissObserver observer) { m_missObserver = std::move(observer); }

    // Puts Qt's own Czech texts (standard buttons, dialogs) in place once an
    // application object exists; a missing translation file means English.
    void installQtTranslation();

signals:
    void languageChanged();

private:
    void writeSettings();
    // Dates and the system's error descriptions follow the interface language.
    void applyLocale() const;
    // Czech without the catalogue shows English: said once on standard error.
    void sayIfNoCatalogue() const;

    UserDefaults &m_defaults;
    bool m_ownCatalogue; // no translate was given: the process's catalogue
    Translate m_translate;
    MissObserver m_missObserver;
    AppLanguage m_language = AppLanguage::english;
    bool m_rendering = false;
    std::unordered_map<std::string, std::string> m_cache;
    std::unique_ptr<QTranslator> m_qtTranslator;
};

// Calls apply whenever the shared interface language changes, while receiver
// lives.
void onLanguageChange(QObject *receiver, std::function<void()> apply);

// Lays widget out and repaints it whenever the shared interface language
// changes, for widgets that draw looked-up texts themselves.
void followLanguage(QWidget *widget);

// english through the shared lookup, as a widget shows it.
QString lookedUp(const std::string &english);

} // namespace caldrix
