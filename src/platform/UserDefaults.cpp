/*
 * Keeps settings as typed values in memory and mirrors them to one file. The constructor loads the
 * file; reads look at the stored values first and the registered fallbacks second. A change marks
 * the values pending and, with a Qt application, queues a save on the main thread; sync runs save,
 * which inspects the file again before replacing it, and settle turns the outcome into a report
 * and calls to watchers. Three fields carry load's findings to save: m_readOnly forbids writing,
 * m_unmoved asks for a move aside, m_original holds the text to compare before a rewrite.
 */
#include "platform/UserDefaults.h"

#include "core/base/AtomicFile.h"
#include "core/base/BoundedFile.h"
#include "core/base/SystemText.h"
#include "core/base/UnusableFile.h"
#include "core/base/Uuid.h"
#include "platform/MainThread.h"
#include "platform/SettingsText.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <QCoreApplication>
#include <QLocale>
#include <QStandardPaths>
#include <stdexcept>
#include <sys/stat.h>
#include <system_error>

namespace caldrix {

namespace {

std::string baseName(const std::string &path) {
    return path.substr(path.rfind('/') + 1);
}

} // namespace

UserDefaults &UserDefaults::standard() {
    // Never destroyed: a save during static destruction would find the
    // libraries it needs already torn down. The program syncs before it ends.
    static UserDefaults *defaults = new UserDefaults(standardPath());
    return *defaults;
}

QString UserDefaults::standardPath() {
    // The generic location holds no application name, so the path does not depend on what the
    // application calls itself.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/Caldrix/Caldrix.conf";
}

UserDefaults::UserDefaults(const QString &path, Report report)
    : m_file(path.toStdString()),
      m_report(report ? std::move(report) : Report([](const std::string &line) { std::cerr << line << std::endl; })) {
    load();
}

UserDefaults::~UserDefaults() {
    *m_alive = false;
    sync();
}

// Ends with the file's values, with no values after a missing or unusable file, or with m_readOnly
// set when decoding threw. An empty result from decode is a verdict on the text and leads to
// setAside; an exception is not, so the file then stays where it is.
void UserDefaults::load() {
    struct stat entry;
    if (lstat(m_file.c_str(), &entry) != 0)
        return; // nothing saved yet
    std::string reason;
    if (S_ISLNK(entry.st_mode)) {
        // A link is kept only when it leads to a regular file.
        struct stat target;
        if (stat(m_file.c_str(), &target) != 0 || !S_ISREG(target.st_mode))
            reason = unusableFile::notRegular;
    }
    if (reason.empty()) {
        auto content = boundedFile::read(m_file, fileCap);
        if (const std::string *text = std::get_if<std::string>(&content)) {
            try {
                if (std::optional<QVariantMap> values = SettingsText().decode(*text)) {
                    m_values = std::move(*values);
                    // Both the text and its values are kept: later changes alter m_values, and
                    // keepBeforeRewrite must judge the file by what was read.
                    m_original = Original{*text, m_values};
                    return;
                }
                reason = unusableFile::unreadableContents;
            } catch (const std::exception &error) {
                // Not the file's fault: keep it, and never overwrite it.
                m_readOnly = error.what();
                m_report("caldrix: " + m_file + " could not be read (" + error.what() + "); settings are not saved");
                return;
            }
        } else {
            if (lstat(m_file.c_str(), &entry) != 0)
                return; // gone meanwhile
            reason = unusableFile::reason(std::get<boundedFile::Error>(content), fileCap);
        }
    }
    setAside(reason);
}

std::optional<std::string> UserDefaults::setAside(const std::string &reason) {
    try {
        // The random part of the name keeps a file set aside earlier from standing in the way.
        std::string aside = unusableFile::moveAside(m_file, baseName(m_file) + ".unreadable-" + Uuid::random().text());
        m_report(unusableFile::keptAsideLine(m_file, reason, aside));
        m_unmoved.reset();
        return std::nullopt;
    } catch (const std::system_error &error) {
        std::string why = errorText(error.code().value());
        // Told at the first failure only, since save may come back here many times while m_unmoved
        // is set.
        if (!m_unmoved)
            m_report("caldrix: " + m_file + " could not be read (" + reason + ") nor moved aside (" + why + ")");
        m_unmoved = reason;
        return why;
    }
}

std::optional<std::string> UserDefaults::keepBeforeRewrite(const std::string &target) {
    if (!m_original)
        return std::nullopt;
    // Encoding the values as read shows what a rewrite would keep. If the file held a comment, the
    // encoded text lacks it, the two differ and the file is moved aside; if they agree, nothing is
    // lost by replacing it.
    if (!SettingsText::sameText(m_original->text, SettingsText().encode(m_original->values))) {
        try {
            std::string aside =
                unusableFile::moveAside(target, baseName(target) + ".rewritten-" + Uuid::random().text());
            m_report(unusableFile::keptBeforeRewriteLine(target, aside));
        } catch (const std::system_error &error) {
            // ENOENT means the file is already gone and there is nothing to keep. On another error
            // m_original stays set, so the next save tries again instead of overwriting the text.
            if (error.code().value() != ENOENT) {
                std::string why = errorText(error.code().value());
                if (!m_originalUnmoved)
                    m_report("caldrix: " + target + " was not rewritten: its text could not be kept aside (" + why +
                             ")");
                m_originalUnmoved = true;
                return why;
            }
        }
    }
    m_original.reset();
    return std::nullopt;
}

bool UserDefaults::sync() {
    if (!m_pending)
        return true;
    std::optional<Failure> failure = save();
    bool saved = !failure;
    settle(std::move(failure));
    return saved;
}

void UserDefaults::settle(std::optional<Failure> failure) {
    // Reported when the previous save had not failed; a Failure with told set had its line from
    // setAside, keepBeforeRewrite or load.
    if (failure && !failure->told && !m_saveFailure)
        m_report("caldrix: settings could not be saved to " + m_file + " (" + failure->reason +
                 "); changes last until the program ends");
    std::optional<std::string> reason;
    if (failure)
        reason = std::move(failure->reason);
    // Two absent reasons compare equal, so a success after a success ends here, as does the same
    // failure repeated.
    if (reason == m_saveFailure)
        return;
    m_saveFailure = std::move(reason);
    std::erase_if(m_watchers, [](const Watcher &watcher) { return watcher.alive.expired(); });
    // A watcher may add another.
    std::vector<Watcher> watchers = m_watchers;
    // An owner may have gone or cleared its flag during an earlier callback of this loop, so both
    // are checked again just before the call.
    for (const Watcher &watcher : watchers)
        if (std::shared_ptr<bool> held = watcher.alive.lock(); held && *held)
            watcher.changed();
}

void UserDefaults::watchSaves(std::weak_ptr<bool> alive, std::function<void()> changed) {
    m_watchers.push_back({std::move(alive), std::move(changed)});
}

std::optional<UserDefaults::Failure> UserDefaults::save() {
    if (m_readOnly)
        return Failure{*m_readOnly, true}; // said at the start
    try {
        std::string text = SettingsText().encode(m_values);
        // Checked before the disk is touched, so an oversized text leaves the old file in place.
        if (text.size() > fileCap)
            return Failure{errorText(EFBIG)};
        atomicFile::createFolders(parentFolder(m_file));
        // Looked at again now: the file may have changed since the start.
        std::string target = m_file;
        struct stat entry;
        if (lstat(m_file.c_str(), &entry) == 0) {
            bool usable = S_ISREG(entry.st_mode) && !m_unmoved;
            if (S_ISLNK(entry.st_mode)) {
                // Through a link to a regular file: its target is replaced in
                // its own folder and the link stays, as dotfile managers expect.
                struct stat linked;
                std::string resolved =
                    stat(m_file.c_str(), &linked) == 0 && S_ISREG(linked.st_mode) ? realPath(m_file) : "";
                usable = !resolved.empty() && !m_unmoved;
                if (usable)
                    target = resolved;
            }
            std::optional<std::string> unkept;
            // For an unusable entry target stays m_file: a bad link is itself moved aside, and a
            // regular file is then written in its place.
            if (!usable)
                unkept = setAside(m_unmoved.value_or(unusableFile::notRegular));
            else
                unkept = keepBeforeRewrite(target);
            if (unkept)
                return Failure{*unkept, true};
        }
        // Whatever was read at the start is gone or kept by now.
        m_original.reset();
        atomicFile::write(target, text);
        // Cleared after the write has returned; an exception skips this and leaves the changes
        // pending.
        m_pending = false;
        return std::nullopt;
    } catch (const std::system_error &error) {
        return Failure{errorText(error.code().value())}; // still pending: the next change or the end tries again
    } catch (const std::exception &error) {
        return Failure{error.what()};
    }
}

void UserDefaults::changed() {
    m_pending = true;
    // Ten changes in one turn of the event loop thus share one save. Without an application there
    // is no loop to queue on, and the changes wait for sync or the destructor.
    if (m_saveQueued || QCoreApplication::instance() == nullptr)
        return;
    m_saveQueued = true;
    toMainThread(m_alive, [this] {
        // Reset before sync, so that a change made by a watcher during the save can queue another
        // one.
        m_saveQueued = false;
        sync();
    });
}

QVariant UserDefaults::value(const QString &key) const {
    // contains is asked because a stored value may be invalid, the form an empty list comes back
    // in; it must still hide the registered fallback.
    if (m_values.contains(key))
        return m_values.value(key);
    return m_registered.value(key);
}

bool UserDefaults::contains(const QString &key) const {
    return m_values.contains(key);
}

// Matches the two words exactly: a text such as "1" or "True" is absent, not false.
std::optional<bool> UserDefaults::boolean(const QString &key) const {
    QVariant stored = value(key);
    if (stored.typeId() == QMetaType::Bool)
        return stored.toBool();
    if (stored.typeId() == QMetaType::QString) {
        if (stored.toString() == "true")
            return true;
        if (stored.toString() == "false")
            return false;
    }
    return std::nullopt;
}

std::optional<QString> UserDefaults::text(const QString &key) const {
    QVariant stored = value(key);
    if (stored.typeId() == QMetaType::QString)
        return stored.toString();
    return std::nullopt;
}

std::optional<QStringList> UserDefaults::textList(const QString &key) const {
    // An absent key and a stored empty list both read as an invalid value, so presence is settled
    // first. Otherwise the isValid test below would turn an absent key into an empty list.
    if (m_values.contains(key) || m_registered.contains(key)) {
        QVariant stored = value(key);
        if (stored.typeId() == QMetaType::QStringList)
            return stored.toStringList();
        if (stored.typeId() == QMetaType::QString) // a one-element list as written
            return QStringList{stored.toString()};
        if (!stored.isValid()) // an empty list as written
            return QStringList{};
        if (stored.typeId() == QMetaType::QVariantList) {
            QStringList list;
            for (const QVariant &element : stored.toList()) {
                if (element.typeId() != QMetaType::QString)
                    return std::nullopt;
                list.append(element.toString());
            }
            return list;
        }
    }
    return std::nullopt;
}

std::optional<QByteArray> UserDefaults::data(const QString &key) const {
    QVariant stored = value(key);
    if (stored.typeId() == QMetaType::QByteArray)
        return stored.toByteArray();
    return std::nullopt;
}

std::optional<QList<QByteArray>> UserDefaults::dataList(const QString &key) const {
    if (!m_values.contains(key) && !m_registered.contains(key))
        return std::nullopt;
    QVariant stored = value(key);
    if (!stored.isValid())
        return QList<QByteArray>{};
    if (stored.typeId() == QMetaType::QByteArray)
        return QList<QByteArray>{stored.toByteArray()};
    if (stored.typeId() != QMetaType::QVariantList)
        return std::nullopt;
    QList<QByteArray> list;
    for (const QVariant &element : stored.toList()) {
        if (element.typeId() != QMetaType::QByteArray)
            return std::nullopt;
        list.append(element.toByteArray());
    }
    return list;
}

std::optional<double> UserDefaults::number(const QString &key) const {
    QVariant stored = value(key);
    std::optional<double> read;
    switch (stored.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        read = stored.toDouble();
        break;
    case QMetaType::QString: {
        bool whole = false;
        // The C locale reads "1.5" the same whatever the user's locale; "12px" is not a number as
        // a whole, so whole is false and the value is absent.
        double parsed = QLocale::c().toDouble(stored.toString(), &whole);
        if (whole)
            read = parsed;
        break;
    }
    default:
        break;
    }
    // A text such as "inf" or "nan" does parse, so the finite check covers texts as well as stored
    // doubles.
    if (read && !std::isfinite(*read))
        return std::nullopt;
    return read;
}

std::optional<QDateTime> UserDefaults::date(const QString &key) const {
    QVariant stored = value(key);
    if (stored.typeId() != QMetaType::QDateTime)
        return std::nullopt;
    return stored.toDateTime();
}

std::optional<std::map<QString, QDateTime>> UserDefaults::dateMap(const QString &key) const {
    QVariant stored = value(key);
    if (stored.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    std::map<QString, QDateTime> dates;
    const QVariantMap map = stored.toMap();
    for (auto it = map.begin(); it != map.end(); ++it) {
        if (it.value().typeId() != QMetaType::QDateTime)
            return std::nullopt;
        dates.emplace(it.key(), it.value().toDateTime());
    }
    return dates;
}

void UserDefaults::setValue(const QString &key, const QVariant &value) {
    // The comparison looks at stored values, not at fallbacks, so a value equal to a registered
    // default is still stored.
    auto found = m_values.find(key);
    if (found != m_values.end() && found.value() == value)
        return;
    m_values.insert(key, value);
    changed();
}

void UserDefaults::setBoolean(const QString &key, bool value) {
    setValue(key, value);
}

void UserDefaults::setText(const QString &key, const QString &value) {
    setValue(key, value);
}

// contains comes first because textList also reads fallbacks; without it, a list equal to the
// registered default would not be stored.
void UserDefaults::setTextList(const QString &key, const QStringList &value) {
    // A list read back from the file has lost its type: compare what it says.
    if (m_values.contains(key) && textList(key) == value)
        return;
    setValue(key, value);
}

void UserDefaults::setData(const QString &key, const QByteArray &value) {
    setValue(key, value);
}

void UserDefaults::setDataList(const QString &key, const QList<QByteArray> &value) {
    QVariantList list;
    for (const QByteArray &element : value)
        list.append(element);
    setValue(key, list);
}

void UserDefaults::setNumber(const QString &key, double value) {
    setValue(key, value);
}

void UserDefaults::setDate(const QString &key, const QDateTime &value) {
    setValue(key, value.toUTC());
}

void UserDefaults::setDateMap(const QString &key, const std::map<QString, QDateTime> &value) {
    QVariantMap map;
    for (const auto &[name, date] : value)
        map.insert(name, date.toUTC());
    setValue(key, map);
}

void UserDefaults::remove(const QString &key) {
    // As Qt's settings do: a key also names the group of the keys below it.
    QString prefix = key + "/";
    // Removing "a" takes "a" and "a/b" but leaves "ab", since the prefix ends in a slash. erase
    // gives the iterator after the removed entry, so the loop itself does not advance.
    for (auto it = m_values.begin(); it != m_values.end();)
        it = it.key() == key || it.key().startsWith(prefix) ? m_values.erase(it) : std::next(it);
    changed();
}

// A later call replaces the fallback of a key registered before. changed is not called, as nothing
// here reaches the file.
void UserDefaults::registerDefaults(const QVariantMap &defaults) {
    for (auto it = defaults.begin(); it != defaults.end(); ++it)
        m_registered.insert(it.key(), it.value());
}

} // namespace caldrix
