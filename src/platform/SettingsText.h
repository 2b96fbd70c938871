#pragma once

#include "core/base/ScratchFolder.h"

#include <optional>
#include <QVariantMap>
#include <string>
#include <string_view>

namespace caldrix {

// Qt's settings text converted to values and back. Qt reads and writes that
// text only through a file of its own choosing, so the conversion works on a
// private copy inside a private folder (a ScratchFolder of folderPrefix in the
// cache folder); the person's file is never handed to Qt. Throws
// std::runtime_error when that folder cannot be used.
class SettingsText {
public:
    SettingsText();

    // The values of text; absent when it is no settings text.
    std::optional<QVariantMap> decode(const std::string &text);
    // The text Qt writes for values ("" for none).
    std::string encode(const QVariantMap &values);

    // Whether two texts say the same line for line, whatever the order of the
    // keys within a group and of the groups. Blank lines between groups
    // count, wherever they stand.
    static bool sameText(std::string_view left, std::string_view right);

    // What a start looks for to remove the folders of killed runs.
    static constexpr std::string_view folderPrefix = "caldrix-settings-";

private:
    QString file() const;

    ScratchFolder m_folder;
};

} // namespace caldrix
