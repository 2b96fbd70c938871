/*
 * Chooses the interface language, remembers it and turns English texts into Czech ones. The
 * constructor settles the language first, then sets the locale and Qt's translator from it. After
 * that, text() returns English unchanged, or goes through the cache and the translate function for
 * Czech. setLanguage() switches at run time and signals the widgets that registered through
 * onLanguageChange().
 */
#include "app/text/AppLocalization.h"

#include "core/base/SystemText.h"
#include "core/text/DateFormatting.h"
#include "core/text/TranslationCatalog.h"
#include "platform/UserDefaults.h"

#include <algorithm>
#include <iostream>
#include <QCoreApplication>
#include <QLibraryInfo>
#include <QWidget>

namespace caldrix {

namespace {

// The cache is emptied whole at this size: with 2000 entries held, the next new text clears them
// and is then stored alone.
constexpr std::size_t appLocalizationCacheLimit = 2000;

// Never destroyed: its catalogue is only memory, which the process's end
// takes back at once, and freeing it block by block slowed the quit.
AppLocalization *instance = nullptr;

} // namespace

// m_ownCatalogue is declared before m_translate, so translate is tested before it is moved from.
// Keep that order in the class.
AppLocalization::AppLocalization(const std::vector<std::string> &arguments, UserDefaults &defaults, Translate translate)
    : m_defaults(defaults), m_ownCatalogue(!translate), m_translate(std::move(translate)) {
    if (!m_translate)
        m_translate = [](std::string_view english) { return TranslationCatalog::shared().translate(english); };
    std::optional<std::string> code;
    m_rendering = std::any_of(arguments.begin(), arguments.end(),
                              [](const std::string &argument) { return argument.starts_with("--render-"); });
    if (m_rendering) {
        // The second test covers a flag that is the last argument and has no value; the saved
        // setting then decides.
        auto flag = std::find(arguments.begin(), arguments.end(), "--preview-language");
        if (flag != arguments.end() && flag + 1 != arguments.end())
            code = *(flag + 1);
    }
    if (!code)
        code = m_defaults.text("appLanguage").value_or("en").toStdString();
    // Only the exact code "cs" selects Czech; "en", "de" or an empty string all give English.
    m_language = *code == "cs" ? AppLanguage::czech : AppLanguage::english;
    QStringList preferred{QString::fromUtf8(id(m_language).data(), static_cast<int>(id(m_language).size()))};
    // Render runs take this branch instead of setTextList, matching writeSettings(), which writes
    // nothing for them.
    if (m_rendering)
        m_defaults.registerDefaults({{"AppleLanguages", preferred}});
    else
        m_defaults.setTextList("AppleLanguages", preferred);
    applyLocale();
    if (m_language == AppLanguage::czech) {
        m_qtTranslator = std::make_unique<QTranslator>();
        // Resetting after a failed load leaves a null pointer, which makes installQtTranslation()
        // do nothing.
        if (!m_qtTranslator->load("qtbase_cs", QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
            m_qtTranslator.reset();
        installQtTranslation();
    }
    sayIfNoCatalogue();
}

// The flag is shared by all instances and is set only once a problem is printed, so a start in
// English still lets a later switch to Czech report it.
void AppLocalization::sayIfNoCatalogue() const {
    static bool said = false;
    if (said || !m_ownCatalogue || m_language != AppLanguage::czech)
        return;
    const std::string &problem = TranslationCatalog::sharedProblem();
    if (problem.empty())
        return;
    said = true;
    std::cerr << problem << '\n';
}

// Arguments count only in the call that makes the instance; later ones are ignored. A first call
// through shared() therefore fixes the language without any command line.
AppLocalization &AppLocalization::create(const std::vector<std::string> &arguments) {
    if (!instance)
        instance = new AppLocalization(arguments, UserDefaults::standard());
    return *instance;
}

AppLocalization &AppLocalization::shared() {
    return create({});
}

void AppLocalization::installQtTranslation() {
    if (m_qtTranslator && QCoreApplication::instance() != nullptr)
        QCoreApplication::installTranslator(m_qtTranslator.get());
}

void AppLocalization::applyLocale() const {
    setInterfaceLocale(std::string(locale(m_language)));
    setErrorTextLocale(std::string(locale(m_language)));
}

void AppLocalization::writeSettings() {
    if (m_rendering)
        return;
    QString code = QString::fromUtf8(id(m_language).data(), static_cast<int>(id(m_language).size()));
    m_defaults.setText("appLanguage", code);
    m_defaults.setTextList("AppleLanguages", {code});
}

// The order matters: writeSettings() and applyLocale() read m_language, and the cache must be
// empty before the signal, because receivers look their texts up again at once.
void AppLocalization::setLanguage(AppLanguage language) {
    bool changed = language != m_language;
    m_language = language;
    writeSettings();
    m_cache.clear();
    applyLocale();
    sayIfNoCatalogue();
    if (changed)
        emit languageChanged();
}

std::string AppLocalization::text(std::string_view english) {
    if (m_language == AppLanguage::english || english.empty())
        return std::string(english);
    std::string key(english);
    if (auto cached = m_cache.find(key); cached != m_cache.end())
        return cached->second;
    std::string translated = m_translate(english);
    // This second pass through the catalogue only reports misses, and its composed result is
    // dropped. Both callbacks return the piece unchanged. It asks the process's catalogue even
    // when another translate function was given.
    if (m_missObserver) {
        auto same = [](std::string_view piece) { return std::string(piece); };
        auto missed = [this](std::string_view piece) {
            m_missObserver(std::string(piece));
            return std::string(piece);
        };
        TranslationCatalog::shared().compose(english, AppLanguage::czech, same, missed);
    }
    if (m_cache.size() >= appLocalizationCacheLimit)
        m_cache.clear();
    m_cache.emplace(std::move(key), translated);
    return translated;
}

// The temporary string lives until the whole expression ends, so the view stays valid during the
// lookup.
QString AppLocalization::text(const QString &english) {
    return QString::fromStdString(text(std::string_view(english.toStdString())));
}

QString lookedUp(const std::string &english) {
    return QString::fromStdString(AppLocalization::shared().text(english));
}

// Passing receiver as the connection's context makes Qt drop the connection when receiver is
// destroyed, so apply may capture it as a plain pointer.
void onLanguageChange(QObject *receiver, std::function<void()> apply) {
    QObject::connect(&AppLocalization::shared(), &AppLocalization::languageChanged, receiver, std::move(apply));
}

void followLanguage(QWidget *widget) {
    onLanguageChange(widget, [widget] {
        // A translated text can have another width, so the layout is told as well as the painter.
        widget->updateGeometry();
        widget->update();
    });
}

} // namespace caldrix
