#pragma once

#include <functional>
#include <optional>
#include <QAbstractScrollArea>
#include <QMargins>
#include <QScrollArea>
#include <string>
#include <unordered_map>
#include <vector>

class QBoxLayout;
class QScrollBar;

namespace caldrix {

// A slim indicator at a list's edge instead of the toolkit's bar; endRoom
// keeps it clear of rounded corners at both ends.
void slimScrollIndicator(QScrollBar *bar, int endRoom = 0);

// A frameless area that scrolls its resizable widget up and down only, with
// the slim indicator.
void slimScrollArea(QScrollArea *area, int endRoom = 0);

// A slim area whose indicator lies over its content instead of beside it:
// the content keeps the area's whole width, scrolling or not, and so lines
// up with what stands above and below the area. For content with room of
// its own at the trailing edge (the shadows of cards).
class OverlayScrollArea : public QScrollArea {
public:
    explicit OverlayScrollArea(QWidget *parent = nullptr);
};

// A view's content in layout: as it is in a render, else in such a slim
// area of owner that lets owner's background show through. The area, or
// none in a render.
QScrollArea *scrolledContent(QWidget *owner, QBoxLayout *layout, QWidget *content, bool rendering);

// A scrolling column of row widgets that keeps widgets only for the rows in
// view plus a margin above and below, each kept under its row's id. A new
// list of ids updates the kept rows in place, makes and drops the others as
// they come into view or leave, and keeps the top row where it was while the
// rows keep their order (else the offset stays; at the top, the top). Heights
// are cached by id: measured from the row's widget where there is one (its
// heightForWidth, else its size hint) and from rows.height otherwise, and
// measured again when the width changes, when a kept row is updated or asks
// for a new layout, and when the interface language changes. Main thread only.
class LazyRowList : public QAbstractScrollArea {
public:
    // index counts into the ids last given to setRows.
    struct Rows {
        std::function<QWidget *(std::size_t index)> make;            // a new widget for the row
        std::function<void(QWidget *row, std::size_t index)> update; // a kept widget, for the row now at index
        std::function<int(std::size_t index, int width)> height;     // the row's height without its widget
    };
    using Bleed = std::function<QMargins(std::size_t index)>;

    explicit LazyRowList(Rows rows, QWidget *parent = nullptr);
    ~LazyRowList() override;

    // Ids are unique; each is measured when it first comes, kept ones only
    // when their widget is updated.
    void setRows(std::vector<std::string> ids);
    const std::vector<std::string> &ids() const { return m_ids; }

    void setSpacing(int spacing);
    void setContentMargins(QMargins margins);
    // How far a row's widget reaches past its place on each side (a card's
    // shadows): the row is laid out by what lies inside. None by default.
    void setBleed(Bleed bleed);
    // Shown over the whole viewport while there are no rows; takes ownership.
    void setPlaceholder(QWidget *placeholder);
    QWidget *placeholder() const { return m_placeholder; }

    // The widget of a row, null while it is out of view.
    QWidget *rowWidget(const std::string &id) const;
    std::size_t builtCount() const { return m_built.size(); }
    // Rows with their spacing and the margins.
    int contentHeight() const;
    // The row at the top of the view and how far it is scrolled past.
    struct Anchor {
        std::string id;
        int offset = 0;
    };
    std::optional<Anchor> topRow() const;

    // Rows built beyond the view, above and below.
    static constexpr int overscan = 240;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool viewportEvent(QEvent *event) override;

private:
    int rowWidth() const;
    // Whether the ids that stay come in their present order.
    bool keepsOrder(const std::vector<std::string> &ids) const;
    int measured(std::size_t index, QWidget *widget) const;
    QMargins bleed(std::size_t index) const;
    void measureAll();
    void placeTops();
    void setRange();
    void scrollTo(const std::optional<Anchor> &anchor);
    bool remeasureBuilt();
    void layoutRows();
    // Scrolls the row holding focused fully into view.
    void reveal(QWidget *focused);

    Rows m_rows;
    Bleed m_bleed;
    std::vector<std::string> m_ids;
    std::unordered_map<std::string, std::size_t> m_index;
    std::unordered_map<std::string, int> m_heights;     // by id, at m_measuredWidth
    std::vector<int> m_tops;                            // content y of each row
    std::unordered_map<std::string, QWidget *> m_built; // Owned, as children of the viewport.
    int m_measuredWidth = -1;
    int m_spacing = 0;
    QMargins m_margins;
    QWidget *m_placeholder = nullptr; // Owned, as a child of the viewport.
    bool m_laying = false;
    QMetaObject::Connection m_focusWatch;
};

// A LazyRowList as tall as its rows, so the page around it scrolls them with
// everything else; it still builds widgets only for the rows in view.
class FittedRowList : public LazyRowList {
public:
    using LazyRowList::LazyRowList;

    // Takes the height of the rows now.
    void fit();

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool viewportEvent(QEvent *event) override;
};

} // namespace caldrix
