#pragma once

#include "app/storage/DiskMapNode.h"
#include "app/text/AppLocalization.h"
#include "core/base/LocaleNumbers.h"
#include "DesktopLocale.h"
#include "Pictures.h"
#include "RenderingApplication.h"
#include "StorageSizes.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <optional>
#include <QLabel>
#include <string>

namespace caldrix {

const QString nbsp = QStringLiteral("\u00A0");

// English with the English number locale unless a test asks for a Czech
// desktop; both go back after each test.
class StorageViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        renderingApplication();
        AppLocalization::shared().setLanguage(AppLanguage::english);
        localeNumbers::setLocaleOverride("en_US");
    }
    void TearDown() override {
        m_czech.reset();
        AppLocalization::shared().setLanguage(AppLanguage::english);
        localeNumbers::setLocaleOverride(std::nullopt);
    }
    // Until the test ends. Views look their texts up again when the language
    // changes, which the desktop sets after the locale.
    void speakCzech() { m_czech.emplace(); }

private:
    std::optional<CzechDesktop> m_czech;
};

inline DiskMapNode mapNode(std::string id, std::uint64_t bytes, std::string symbol = "folder.fill",
                           AdaptiveColor color = Palette::indigo) {
    DiskMapNode node;
    node.title = id;
    node.subtitle = "~/" + id;
    node.id = std::move(id);
    node.bytes = bytes;
    node.symbol = std::move(symbol);
    node.color = color;
    return node;
}

// A caption beside a picture's subject, outside text shown as written.
inline QLabel *pictureCaption(const QString &text) {
    auto *label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace caldrix
