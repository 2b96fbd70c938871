#pragma once

#include "monitor/ApplicationGroup.h"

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

// The icon of the file or install root at path; never null: the desktop
// entry's Icon= for an install root, else the file's icon from the platform,
// else the "app" symbol on a gray tile.
QImage image(const std::string &path);

std::size_t size();
void clear();
// Replaces the fetch (tests count calls); an empty function restores it.
void setFetcher(std::function<QImage(const std::string &path)> fetch);

// The uncached fetch against the given desktop entries, 128 px on its longer
// side; never null. The default fetch uses the system's entries.
QImage fetch(const std::string &path, const DesktopEntries &entries);

} // namespace IconCache

// The square icon in front of a group: its application's icon, else a
// symbol on a tinted tile by kind ("terminal" in orange for projects,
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
