#pragma once

#include "app/components/Palette.h"
#include "core/monitor/ApplicationGroup.h"

#include <functional>
#include <QImage>
#include <QWidget>
#include <string>

namespace caldrix {

class DesktopEntries;

// The icons of files and applications, fetched once per path and kept for
// the run; the whole cache is emptied when an insert finds 151 entries.
// Main thread only.
namespace IconCache {

// The icon of the file or install root at path: the desktop entry's Icon=
// for an install root, else the file's icon from the platform; null when
// neither has one (the caller draws the name's letter tile). A miss is kept
// like an icon.
QImage image(const std::string &path);

std::size_t size();
void clear();
// Replaces the fetch (tests count calls); an empty function restores it.
void setFetcher(std::function<QImage(const std::string &path)> fetch);

// The uncached fetch against the given desktop entries, 128 px on its longer
// side; null without an icon. The default fetch uses the system's entries.
QImage fetch(const std::string &path, const DesktopEntries &entries);

} // namespace IconCache

// The mark of an application without an icon of its own: the first letter
// (grapheme) of its name on a tint that the name decides, so one name always
// gets the same tile and a filled tile never reads as a check box.
struct LetterTile {
    // The first grapheme from a letter, digit or symbol on, upper-cased where
    // that keeps it one character; "?" for a name without one.
    static QString letter(const std::string &name);
    // The fill and the letter's colour; the letter keeps 4.5:1 on the fill.
    static QColor fill(const std::string &name, ColorScheme scheme);
    static QColor ink(const std::string &name, ColorScheme scheme);
    static void paint(QPainter &painter, const QRectF &square, const std::string &name, ColorScheme scheme);
};

// A letter tile as a widget of a fixed side.
class LetterTileView : public QWidget {
public:
    LetterTileView(std::string name, double side, QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::string m_name;
    double m_side;
};

// The square icon in front of a group: its application's icon, or the
// letter tile of an application without one (and of this program's own row),
// else a symbol on a tinted tile by kind ("terminal" in orange for projects,
// "gearshape.2" for the system, "cpu" otherwise, on gray).
struct GroupIconPainter {
    // The symbol drawn for a group without application descriptor; empty when
    // the application's icon is drawn.
    static std::string symbol(const ApplicationGroup &group);
    // The symbol's size: 0.45 of the side.
    static double symbolSize(double side) { return side * 0.45; }
    static void paint(QPainter &painter, const QRectF &square, const ApplicationGroup &group, const QWidget *scheme);
    static void paintServer(QPainter &painter, const QRectF &square, const QWidget *scheme);
};

class GroupIcon : public QWidget {
public:
    GroupIcon(ApplicationGroup group, double side, QWidget *parent = nullptr);
    // Draws another state of the group, at another side if given.
    void setGroup(const ApplicationGroup &group, double side);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ApplicationGroup m_group;
    double m_side;
};

// The fixed "server.rack" tile of development servers.
class ServerIcon : public QWidget {
public:
    explicit ServerIcon(double side, QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double m_side;
};

} // namespace caldrix
