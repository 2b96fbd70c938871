#pragma once

#include "Pictures.h"
#include "RenderingApplication.h"
#include "StorageSizes.h"

#include "core/base/LocaleNumbers.h"
#include "app/storage/DiskMapNode.h"
#include "app/text/AppLocalization.h"

#include <QLabel>
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

namespace caldrix {

const QString nbsp = QStringLiteral("\u00A0");

// English with the English number locale unless a test asks otherwise; both
// go back after each test.
class StorageViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        renderingApplication();
        AppLocalization::shared().setLanguage(AppLanguage::english);
        localeNumbers::setLocaleOverride("en_US");
    }
    void TearDown() override {
        AppLocalization::shared().setLanguage(AppLanguage::english);
        localeNumbers::setLocaleOverride(std::nullopt);
    }
    // Numbers first: views look their texts up again when the language changes.
    static void speakCzech() {
        localeNumbers::setLocaleOverride("cs_CZ");
        AppLocalization::shared().setLanguage(AppLanguage::czech);
    }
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
