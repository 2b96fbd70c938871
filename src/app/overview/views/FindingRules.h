#pragma once

#include <QWidget>
#include <string>

namespace caldrix {

// "What gets flagged?": the four rules findings are raised by, each a name
// over its description, and the closing line that the app never stops
// anything by itself. 350 pt wide, padded 20, as tall as its texts.
class FindingRules : public QWidget {
public:
    explicit FindingRules(QWidget *parent = nullptr);

    static constexpr int panelWidth = 350;

    // One rule: the name at 12 pt semibold over the wrapping description at
    // 11 pt, secondary, 4 pt apart. Both English, looked up.
    static QWidget *rule(const std::string &name, const std::string &description, QWidget *parent = nullptr);
};

} // namespace caldrix
