#include "UserDefaults.h"

namespace caldrix {

UserDefaults &UserDefaults::standard() {
    static UserDefaults defaults(
        std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, "Caldrix", "Caldrix"));
    return defaults;
}

UserDefaults::UserDefaults(std::unique_ptr<QSettings> settings) : m_settings(std::move(settings)) {}

QVariant UserDefaults::value(const QString &key) const {
    if (m_settings->contains(key))
        return m_settings->value(key);
    return m_registered.value(key);
}

bool UserDefaults::contains(const QString &key) const { return m_settings->contains(key); }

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
    if (m_settings->contains(key) || m_registered.contains(key)) {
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

std::optional<QList<QByteArray>> UserDefaults::dataList(const QString &key) const {
    if (!m_settings->contains(key) && !m_registered.contains(key))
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

void UserDefaults::setBoolean(const QString &key, bool value) { m_settings->setValue(key, value); }

void UserDefaults::setText(const QString &key, const QString &value) { m_settings->setValue(key, value); }

void UserDefaults::setTextList(const QString &key, const QStringList &value) { m_settings->setValue(key, value); }

void UserDefaults::setDataList(const QString &key, const QList<QByteArray> &value) {
    QVariantList list;
    for (const QByteArray &element : value)
        list.append(element);
    m_settings->setValue(key, list);
}

void UserDefaults::setDateMap(const QString &key, const std::map<QString, QDateTime> &value) {
    QVariantMap map;
    for (const auto &[name, date] : value)
        map.insert(name, date.toUTC());
    m_settings->setValue(key, map);
}

void UserDefaults::remove(const QString &key) { m_settings->remove(key); }

void UserDefaults::registerDefaults(const QVariantMap &defaults) {
    for (auto it = defaults.begin(); it != defaults.end(); ++it)
        m_registered.insert(it.key(), it.value());
}

} // namespace caldrix
