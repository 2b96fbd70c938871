#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <string>
#include <vector>

namespace caldrix {

// The typed settings layer over $XDG_CONFIG_HOME/Caldrix/Caldrix.conf. The
// file loses types (a boolean comes back as "true"/"false", a one-element
// list as its one text, an empty list as an invalid value); typed reads accept
// a value's own type and these round-trip forms only, anything else is
// absent. Main thread only.
//
// The file is Qt's settings text, but Qt never opens it: the person's file is
// looked at before it is read (a FIFO would block the start, a huge file would
// be read whole), and every save looks again before it writes (a link may
// have been pointed at a device meanwhile). A file that cannot be used is
// moved aside in its folder, told about on standard error, and the settings
// start empty; a link to a regular file is written through, the link kept.
// A file whose text its values would not give back (comments, empty groups,
// text Qt passes over) is kept aside at the first save, told about likewise,
// before the program's own text replaces it.
class UserDefaults {
public:
    // Where a line about a file moved aside goes: standard error unless given.
    using Report = std::function<void(const std::string &)>;

    // A real settings file holds a few KiB; reading a larger one whole would
    // hold up the start for nothing. A save over it fails, so no file is
    // written that the next start would refuse.
    static constexpr std::size_t fileCap = 1024 * 1024;

    // The application's settings: $XDG_CONFIG_HOME/Caldrix/Caldrix.conf.
    // Never destroyed: whoever changes it syncs before the program ends.
    static UserDefaults &standard();
    // Where standard() keeps its file.
    static QString standardPath();
    // Settings in a file of one's own (tools, tests), read now.
    explicit UserDefaults(const QString &path, Report report = {});
    // Writes what is still pending.
    ~UserDefaults();
    UserDefaults(const UserDefaults &) = delete;
    UserDefaults &operator=(const UserDefaults &) = delete;

    std::optional<bool> boolean(const QString &key) const;
    std::optional<QString> text(const QString &key) const;
    std::optional<QStringList> textList(const QString &key) const;
    std::optional<QByteArray> data(const QString &key) const;
    // Byte arrays only: one element of another type makes the whole list absent.
    std::optional<QList<QByteArray>> dataList(const QString &key) const;
    // A finite number, or the text the file gives one back as; any other
    // value is absent.
    std::optional<double> number(const QString &key) const;
    // A date only; any other value is absent.
    std::optional<QDateTime> date(const QString &key) const;
    // Dates only: one value that is not a date makes the whole map absent.
    std::optional<std::map<QString, QDateTime>> dateMap(const QString &key) const;

    void setBoolean(const QString &key, bool value);
    void setText(const QString &key, const QString &value);
    void setTextList(const QString &key, const QStringList &value);
    void setData(const QString &key, const QByteArray &value);
    void setDataList(const QString &key, const QList<QByteArray> &value);
    void setNumber(const QString &key, double value);
    void setDate(const QString &key, const QDateTime &value);
    // One map value under key (keys like finding ids may hold "/"; no groups).
    void setDateMap(const QString &key, const std::map<QString, QDateTime> &value);
    // Any value, as another version of the program may have stored it.
    void setValue(const QString &key, const QVariant &value);
    void remove(const QString &key);
    bool contains(const QString &key) const;

    // Fallbacks for absent keys, kept in this process only (never written).
    void registerDefaults(const QVariantMap &defaults);

    // Writes pending changes to the file now, atomically and with mode 0600;
    // false when that failed, and the changes stay pending. Changes are also
    // written on the next turn of the event loop and at destruction. A failed
    // save is told on standard error once, until a save succeeds again.
    bool sync();

    // Why the last save failed, as the system words it ("Permission
    // denied"); absent once a save succeeds.
    const std::optional<std::string> &saveFailure() const { return m_saveFailure; }
    // Calls changed after every save whose outcome changed saveFailure(), for
    // as long as alive lives.
    void watchSaves(std::weak_ptr<bool> alive, std::function<void()> changed);

private:
    // Why a save failed, and whether a line already told of it.
    struct Failure {
        std::string reason;
        bool told = false;
    };

    QVariant value(const QString &key) const;
    void load();
    void changed();
    std::optional<Failure> save();
    void settle(std::optional<Failure> failure);
    // Moves the file aside and tells; why it could not be moved, told too.
    std::optional<std::string> setAside(const std::string &reason);
    // Before the first save over the file read at the start (target, the file
    // or a link's target): keeps its text aside unless the values read from it
    // give that text back. Why it could not be kept, told too.
    std::optional<std::string> keepBeforeRewrite(const std::string &target);

    std::string m_file;
    Report m_report;
    QVariantMap m_values;
    QVariantMap m_registered;
    bool m_pending = false;
    bool m_saveQueued = false;
    // The file could not be judged (no private folder to decode it in): it is
    // kept as it is and never written; why.
    std::optional<std::string> m_readOnly;
    std::optional<std::string> m_saveFailure;
    struct Watcher {
        std::weak_ptr<bool> alive;
        std::function<void()> changed;
    };
    std::vector<Watcher> m_watchers;
    // Why the file read at the start is unusable, while it could not be moved
    // aside yet: the next save moves it before writing.
    std::optional<std::string> m_unmoved;
    // The text read at the start and its values, until the first save.
    struct Original {
        std::string text;
        QVariantMap values;
    };
    std::optional<Original> m_original;
    bool m_originalUnmoved = false; // told once
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace caldrix
