#pragma once

#include <QWidget>
#include <string>

namespace caldrix {

// What a page shows when it has nothing to list: a symbol, a title and an
// explanation, one centred block in whatever room the container gives it,
// with 36 pt kept clear on every side. Title and text are English, looked up
// when drawn; symbol is a symbol name.
class EmptyState : public QWidget {
public:
    EmptyState(std::string title, std::string text, std::string symbol, QWidget *parent = nullptr);

    void set(std::string title, std::string text, std::string symbol);
    const std::string &title() const { return m_title; }
    const std::string &text() const { return m_text; }
    const std::string &symbol() const { return m_symbol; }
    QString shownTitle() const;
    QString shownText() const;

    // The symbol, title and text block inside the widget.
    QRectF contentRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    struct Block {
        QRectF symbol;
        QRectF title;
        QRectF text;
    };
    Block block(QSizeF room) const;

    std::string m_title;
    std::string m_text;
    std::string m_symbol;
};

} // namespace caldrix
