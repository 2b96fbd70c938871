/*
 * Converts settings text to a value map and back by passing it through QSettings on a file in a
 * private folder, and compares two texts without regard to order. decode and encode use the same
 * file, so two conversions on one object must not overlap. The comparison touches no file: it
 * reduces each text to a sorted Layout and compares the layouts.
 */
#include "platform/SettingsText.h"

#include "core/base/DataFolder.h"

#include <algorithm>
#include <QFile>
#include <QSettings>
#include <stdexcept>
#include <vector>

namespace caldrix {

namespace {

// A text as groups of lines: the header line first, then the group's other
// lines sorted; the groups sorted. Blank lines only counted.
struct Layout {
    // Views into the text given to layoutOf, which must outlive the Layout.
    std::vector<std::vector<std::string_view>> groups;
    std::size_t blankLines = 0;
    bool endsWithNewline = false;

    friend bool operator==(const Layout &, const Layout &) = default;
};

// The lines [b], y=1, x=2, a blank one and [a] become the groups {""}, {"[a]"} and {"[b]", "x=2",
// "y=1"} with one blank line counted.
Layout layoutOf(std::string_view text) {
    Layout layout;
    layout.endsWithNewline = text.ends_with('\n');
    layout.groups.emplace_back(); // lines before the first header
    // An empty header, so that every group has a first element for the sort below to skip.
    layout.groups.back().push_back({});
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        std::string_view line = text.substr(start, end == std::string_view::npos ? end : end - start);
        start = end == std::string_view::npos ? text.size() : end + 1;
        if (line.empty())
            ++layout.blankLines;
        else if (line.starts_with('['))
            layout.groups.push_back({line});
        else
            layout.groups.back().push_back(line);
    }
    // The header stays in front, so each group keeps its own lines when the groups are sorted
    // next. Repeated lines stay too: a duplicate on one side only makes the texts differ.
    for (std::vector<std::string_view> &group : layout.groups)
        std::sort(group.begin() + 1, group.end());
    std::sort(layout.groups.begin(), layout.groups.end());
    return layout;
}

std::string cacheFolderOrThrow() {
    std::optional<std::string> folder = cacheFolder();
    if (!folder)
        throw std::runtime_error("no private folder for the settings text");
    return *folder;
}

} // namespace

SettingsText::SettingsText() : m_folder(cacheFolderOrThrow(), folderPrefix) {}

QString SettingsText::file() const {
    return QFile::decodeName(QByteArray::fromStdString(m_folder.path() + "/settings.conf"));
}

std::optional<QVariantMap> SettingsText::decode(const std::string &text) {
    QFile copy(file());
    // The flush brings a failed write to light here, before QSettings could read a shortened copy.
    if (!copy.open(QIODevice::WriteOnly) ||
        copy.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size()) || !copy.flush())
        throw std::runtime_error("the settings text could not be copied");
    copy.close();
    QSettings settings(file(), QSettings::IniFormat);
    QVariantMap values;
    for (const QString &key : settings.allKeys())
        if (!key.isEmpty()) // "=5" names no key
            values.insert(key, settings.value(key));
    // A format error discards the whole map, even if some keys could be read.
    if (settings.status() != QSettings::NoError)
        return std::nullopt;
    return values;
}

std::string SettingsText::encode(const QVariantMap &values) {
    // QSettings keeps the keys it finds in an existing file, so the previous copy has to go first.
    QFile::remove(file());
    {
        QSettings settings(file(), QSettings::IniFormat);
        for (auto it = values.begin(); it != values.end(); ++it)
            settings.setValue(it.key(), it.value());
        // Writes now, while the status can still be asked; a failure during destruction would go
        // unnoticed.
        settings.sync();
        if (settings.status() != QSettings::NoError)
            throw std::runtime_error("the settings text could not be made");
    }
    QFile copy(file());
    if (!copy.exists())
        return {}; // Qt writes no file for no values
    if (!copy.open(QIODevice::ReadOnly))
        throw std::runtime_error("the settings text could not be read back");
    return copy.readAll().toStdString();
}

bool SettingsText::sameText(std::string_view left, std::string_view right) {
    return left == right || layoutOf(left) == layoutOf(right);
}

} // namespace caldrix
