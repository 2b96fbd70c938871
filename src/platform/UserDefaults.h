#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <map>
#include <memory>
#include <optional>

namespace caldrix {

// The typed settings layer over $XDG_CONFIG_HOME/Caldrix/Caldrix.conf. The
// file loses types (a boolean comes back as "true"/"false", a one-element
// list as its one text, an empty list as an invalid value); typed reads accept
// a value's own type and these round-trip forms only, anything else is
// absent. Main thread only.
class UserDefaults {
public:
    // The application's settings.
    static UserDefaults &standard();
    // Settings over a file of one's own (tools, tests).
    explicit UserDefaults(std::unique_ptr<QSettings> settings);

    std::optional<bool> boolean(const QString &key) const;
    std::optional<QString> text(const QString &key) const;
    std::optional<QStringList> textList(const QString &key) const;
    // Byte arrays only: one element of another type makes the whole list absent.
    std::optional<QList<QByteArray>> dataList(const QString &key) const;
    // Dates only: one value that is not a date makes the whole map absent.
    std::optional<std::map<QString, QDateTime>> dateMap(const QString &key) const;

    void setBoolean(const QString &key, bool value);
    void setText(const QString &key, const QString &value);
    void setTextList(const QString &key, const QStringList &value);
    void setDataList(const QString &key, const QList<QByteArray> &value);
    // One map value under key (keys like finding ids may hold "/"; no groups).
    void setDateMap(const QString &key, const std::map<QString, QDateTime> &value);
    void remove(const QString &key);
    bool contains(const QString &key) const;

    // Fallbacks for absent keys, kept in this process only (never written).
    void registerDefaults(const QVariantMap &defaults);

    // Writes pending changes to the file now.
    void sync() { m_settings->sync(); }

private:
    QVariant value(const QString &key) const;

    std::unique_ptr<QSettings> m_settings;
    QVariantMap m_registered;
};

} // namespace caldrix
