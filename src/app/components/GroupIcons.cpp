#include "GroupIcons.h"

#include "Cards.h"

#include "ApplicationCatalog.h"
#include "DesktopEntries.h"
#include "Palette.h"
#include "Symbols.h"

#include <QFileIconProvider>
#include <QFileInfo>
#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QStandardPaths>
#include <unordered_map>

namespace caldrix {

namespace {

constexpr std::size_t cacheLimit = 151;
constexpr int iconPixels = 128;
constexpr double tileRadius = 9;
constexpr double tileOpacity = 0.08;

QRectF centredSquare(const QRectF &frame, double side) {
    return QRectF(frame.center().x() - side / 2, frame.center().y() - side / 2, side, side);
}

// A symbol on a tinted rounded tile filling square.
void paintTile(QPainter &painter, const QRectF &square, std::string_view symbol, const QColor &symbolColor,
               const QColor &tileHue, double radius) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.fillPath(continuousRoundedRect(square, radius), Palette::withOpacity(tileHue, tileOpacity));
    double side = GroupIconPainter::symbolSize(std::min(square.width(), square.height()));
    Symbols::draw(painter, centredSquare(square, side), symbol, symbolColor);
    painter.restore();
}

// The last resort: the "app" symbol on a gray tile, shaped like the group tiles.
const QImage &appTile() {
    static const QImage tile = [] {
        QImage image(iconPixels, iconPixels, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        paintTile(painter, QRectF(0, 0, iconPixels, iconPixels), "app", Palette::secondary.light,
                  Palette::gray.light, tileRadius * iconPixels / 36.0);
        return image;
    }();
    return tile;
}

// The icon at 128 px on its longer side (themes often stop at 48 px); null
// when it has nothing to draw.
QImage iconImage(const QIcon &icon) {
    if (icon.isNull())
        return {};
    QPixmap pixmap = icon.pixmap(QSize(iconPixels, iconPixels), 1.0);
    if (pixmap.isNull() || pixmap.width() == 0 || pixmap.height() == 0)
        return {};
    QImage image = pixmap.toImage();
    if (std::max(image.width(), image.height()) != iconPixels)
        image = image.scaled(iconPixels, iconPixels, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

// A desktop entry's Icon: an absolute file, else a theme name, else a file of
// the XDG pixmaps folders (older entries name "foo.png").
QImage entryIcon(const std::string &icon) {
    QString name = QString::fromStdString(icon);
    if (name.isEmpty())
        return {};
    if (name.startsWith(u'/'))
        return QFileInfo(name).isFile() ? iconImage(QIcon(name)) : QImage();
    QString bare = name;
    if (name.endsWith(u".png") || name.endsWith(u".svg") || name.endsWith(u".xpm"))
        bare.chop(4);
    if (QImage themed = iconImage(QIcon::fromTheme(bare)); !themed.isNull())
        return themed;
    for (const QString &file : {name, bare + ".png", bare + ".svg", bare + ".xpm"})
        if (QString found = QStandardPaths::locate(QStandardPaths::GenericDataLocation, "pixmaps/" + file);
            !found.isEmpty())
            if (QImage image = iconImage(QIcon(found)); !image.isNull())
                return image;
    return {};
}

struct Cache {
    std::unordered_map<std::string, QImage> images;
    std::function<QImage(const std::string &)> fetch;
};

Cache &cache() {
    static Cache shared;
    return shared;
}

} // namespace

namespace IconCache {

QImage fetch(const std::string &path, const DesktopEntries &entries) {
    if (const DesktopEntry *entry = entries.byInstallRoot(path))
        if (QImage image = entryIcon(entry->icon); !image.isNull())
            return image;
    if (QImage image = iconImage(QFileIconProvider().icon(QFileInfo(QString::fromStdString(path)))); !image.isNull())
        return image;
    return appTile();
}

QImage image(const std::string &path) {
    Cache &shared = cache();
    if (auto found = shared.images.find(path); found != shared.images.end())
        return found->second;
    QImage fetched = shared.fetch ? shared.fetch(path) : fetch(path, *ApplicationCatalog::shared().entries());
    if (fetched.isNull())
        fetched = appTile();
    // Emptied wholesale: cheaper than tracking use, and refetches come in rare bursts.
    if (shared.images.size() >= cacheLimit)
        shared.images.clear();
    return shared.images.emplace(path, std::move(fetched)).first->second;
}

std::size_t size() {
    return cache().images.size();
}

void clear() {
    cache().images.clear();
}

void setFetcher(std::function<QImage(const std::string &path)> fetch) {
    cache().fetch = std::move(fetch);
}

} // namespace IconCache

std::string GroupIconPainter::symbol(const ApplicationGroup &group) {
    if (group.application)
        return {};
    switch (group.kind) {
    case GroupKind::project:
        return "terminal";
    case GroupKind::system:
        return "gearshape.2";
    case GroupKind::application:
    case GroupKind::unassigned:
        break;
    }
    return "cpu";
}

void GroupIconPainter::paint(QPainter &painter, const QRectF &square, const ApplicationGroup &group,
                             const QWidget *scheme) {
    if (group.application) {
        QImage image = IconCache::image(group.application->bundlePath);
        QSizeF fitted = QSizeF(image.size()).scaled(square.size(), Qt::KeepAspectRatio);
        painter.save();
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(square.center().x() - fitted.width() / 2, square.center().y() - fitted.height() / 2,
                                 fitted.width(), fitted.height()),
                          image);
        painter.restore();
        return;
    }
    ColorScheme chosen = Palette::scheme(scheme);
    bool project = group.kind == GroupKind::project;
    QColor symbolColor = (project ? Palette::orange : Palette::secondary).resolve(chosen);
    QColor tileHue = (project ? Palette::orange : Palette::gray).resolve(chosen);
    paintTile(painter, square, symbol(group), symbolColor, tileHue, tileRadius);
}

void GroupIconPainter::paintServer(QPainter &painter, const QRectF &square, const QWidget *scheme) {
    QColor orange = Palette::orange.resolve(Palette::scheme(scheme));
    paintTile(painter, square, "server.rack", orange, orange, tileRadius);
}

GroupIcon::GroupIcon(ApplicationGroup group, double side, QWidget *parent)
    : QWidget(parent), m_group(std::move(group)), m_side(side) {
    setFixedSize(sizeHint());
}

void GroupIcon::setGroup(const ApplicationGroup &group, double side) {
    m_group = group;
    if (side != m_side) {
        m_side = side;
        setFixedSize(sizeHint());
    }
    update();
}

QSize GroupIcon::sizeHint() const {
    return QSize(qRound(m_side), qRound(m_side));
}

void GroupIcon::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    GroupIconPainter::paint(painter, QRectF(0, 0, m_side, m_side), m_group, this);
}

ServerIcon::ServerIcon(double side, QWidget *parent) : QWidget(parent), m_side(side) {
    setFixedSize(sizeHint());
}

QSize ServerIcon::sizeHint() const {
    return QSize(qRound(m_side), qRound(m_side));
}

void ServerIcon::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    GroupIconPainter::paintServer(painter, QRectF(0, 0, m_side, m_side), this);
}

} // namespace caldrix
