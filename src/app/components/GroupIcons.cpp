/*
 * Draws the square mark in front of a group and supplies the images it needs. A GroupIcon keeps a
 * copy of its group and hands it to GroupIconPainter, which branches on whether the group has an
 * application descriptor: with one it asks IconCache for the image by path and falls back to
 * LetterTile when that is null, without one it paints a symbol on a tinted tile. The cache and its
 * replaceable fetcher are one process-wide state without a lock. The widgets hold only their input
 * and side, and work out scheme and colours anew at each paint.
 */
#include "app/components/GroupIcons.h"

#include "app/components/Cards.h"
#include "app/components/Fonts.h"
#include "app/components/Palette.h"
#include "app/components/Symbols.h"
#include "core/base/UnicodeText.h"
#include "platform/ApplicationCatalog.h"
#include "platform/DesktopEntries.h"

#include <algorithm>
#include <cmath>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QStandardPaths>
#include <tuple>
#include <unistd.h>
#include <unordered_map>

namespace caldrix {

namespace {

constexpr std::size_t cacheLimit = 151;
constexpr int iconPixels = 128;
// Symbol tiles use this radius as it is, while letter tiles scale it by side / 36, so the two have
// the same corners only at a side of 36.
constexpr double groupIconsTileRadius = 9;
constexpr double tileOpacity = 0.08;

// Both offsets start from the frame's centre, so a side larger than the frame would overhang it
// equally on opposite edges.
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
    // The symbol is sized from the shorter edge so that it fits a frame that is not square; a 36
    // by 36 tile gets a symbol of 16.2.
    double side = GroupIconPainter::symbolSize(std::min(square.width(), square.height()));
    Symbols::draw(painter, centredSquare(square, side), symbol, symbolColor);
    painter.restore();
}

// The icon at 128 px on its longer side (themes often stop at 48 px); null
// when it has nothing to draw.
QImage iconImage(const QIcon &icon) {
    if (icon.isNull())
        return {};
    // The ratio of 1.0 makes the requested size count in real pixels, whatever the screen's scale.
    // QIcon may return a smaller pixmap than asked for but does not enlarge one, hence the scaling
    // below.
    QPixmap pixmap = icon.pixmap(QSize(iconPixels, iconPixels), 1.0);
    if (pixmap.isNull() || pixmap.width() == 0 || pixmap.height() == 0)
        return {};
    QImage image = pixmap.toImage();
    // Only the longer side is compared, so the aspect ratio survives: 48 by 48 becomes 128 by 128,
    // and 64 by 32 becomes 128 by 64.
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
    // An absolute path is final: if the file is missing or unreadable the result is null, and
    // neither the theme nor the pixmaps folders are tried.
    if (name.startsWith(u'/'))
        return QFileInfo(name).isFile() ? iconImage(QIcon(name)) : QImage();
    // Theme lookups take names without a suffix, so "foo.png" is looked up as "foo". The full name
    // is kept for the file search below.
    QString bare = name;
    if (name.endsWith(u".png") || name.endsWith(u".svg") || name.endsWith(u".xpm"))
        bare.chop(4);
    if (QImage themed = iconImage(QIcon::fromTheme(bare)); !themed.isNull())
        return themed;
    // The name as written goes first, so an entry that names its suffix gets that very file before
    // the other formats. A file that is found but yields no image does not end the search.
    for (const QString &file : {name, bare + ".png", bare + ".svg", bare + ".xpm"})
        if (QString found = QStandardPaths::locate(QStandardPaths::GenericDataLocation, "pixmaps/" + file);
            !found.isEmpty())
            if (QImage image = iconImage(QIcon(found)); !image.isNull())
                return image;
    return {};
}

// A null QImage in images is a remembered miss, not an absent entry. An empty fetch stands for the
// default one.
struct Cache {
    std::unordered_map<std::string, QImage> images;
    std::function<QImage(const std::string &)> fetch;
};

// Built on first use, so it does not depend on the order in which static objects of other files
// are initialised.
Cache &cache() {
    static Cache shared;
    return shared;
}

} // namespace

namespace IconCache {

// An entry whose icon cannot be loaded is treated like no entry at all: both go on to the
// platform's icon for the path.
QImage fetch(const std::string &path, const DesktopEntries &entries) {
    if (const DesktopEntry *entry = entries.byInstallRoot(path))
        if (QImage image = entryIcon(entry->icon); !image.isNull())
            return image;
    return iconImage(QFileIconProvider().icon(QFileInfo(QString::fromStdString(path))));
}

// Returns by value, so an image in a caller's hands stays valid when the cache is emptied later;
// QImage shares its pixels, which keeps the copy cheap.
QImage image(const std::string &path) {
    Cache &shared = cache();
    if (auto found = shared.images.find(path); found != shared.images.end())
        return found->second;
    // The fetch runs before the limit is checked and before anything is inserted, so no iterator
    // or reference into the map is held across the call.
    QImage fetched = shared.fetch ? shared.fetch(path) : fetch(path, *ApplicationCatalog::shared().entries());
    // Emptied wholesale: cheaper than tracking use, and refetches come in rare bursts.
    if (shared.images.size() >= cacheLimit)
        shared.images.clear();
    return shared.images.emplace(path, std::move(fetched)).first->second;
}

std::size_t size() {
    return cache().images.size();
}

// Drops the images but leaves a replaced fetcher in place.
void clear() {
    cache().images.clear();
}

// Images already cached stay as they are, so a new fetcher is asked only for paths not yet held;
// call clear() as well to have it asked for all of them.
void setFetcher(std::function<QImage(const std::string &path)> fetch) {
    cache().fetch = std::move(fetch);
}

} // namespace IconCache

// Letter tiles -------------------------------------------------------------------

namespace {

// Tones that keep the letter at 4.5:1 or more on its fill for every hue.
constexpr double lightFillSaturation = 0.60, lightFillLightness = 0.85;
// Fill and ink share the hue and differ only in these tones, so the contrast rests on the
// lightness gap. Changing one constant means checking its partner over the whole hue circle.
constexpr double lightInkSaturation = 0.70, lightInkLightness = 0.24;
constexpr double darkFillSaturation = 0.42, darkFillLightness = 0.30;
constexpr double darkInkSaturation = 0.75, darkInkLightness = 0.86;
constexpr double letterScale = 0.5; // of the side

// FNV-1a over the name's bytes: the same hue in every run.
int hueOf(const std::string &name) {
    // The unsigned 32-bit arithmetic wraps by definition, and reading bytes as unsigned char keeps
    // those from 0x80 up from being sign-extended. The name "a" hashes to 3826002220, which gives
    // hue 340.
    std::uint32_t hash = 2166136261u;
    for (unsigned char byte : name) {
        hash ^= byte;
        hash *= 16777619u;
    }
    return static_cast<int>(hash % 360);
}

// Spaces, punctuation, combining marks and mathematical signs are passed over, so "(beta)" is
// marked by its "b" and "+1" by its "1". Symbol_Other is accepted because many emoji belong to it.
bool startsALetter(char32_t c) {
    switch (QChar::category(c)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other:
    case QChar::Symbol_Other:
        return true;
    default:
        return false;
    }
}

} // namespace

QString LetterTile::letter(const std::string &name) {
    QString text = QString::fromStdString(name);
    // Searching whole code points rather than UTF-16 units keeps a character outside the basic
    // plane, such as an emoji, from being split into surrogates.
    QList<uint> points = text.toUcs4();
    auto first = std::find_if(points.begin(), points.end(), [](uint c) { return startsALetter(c); });
    if (first == points.end())
        return QStringLiteral("?");
    QString rest = QString::fromUcs4(reinterpret_cast<const char32_t *>(&*first), points.end() - first);
    // Taking a whole grapheme keeps combining marks with their base: an "e" followed by a
    // combining accent gives "E" with the same accent. front() below needs a non-empty list; rest
    // holds at least the code point just found.
    QList<uint> grapheme = QString::fromStdString(unicode::graphemePrefix(rest.toStdString(), 1)).toUcs4();
    // Title case of the first character alone: "ǆ" gives "ǅ", never two letters.
    grapheme.front() = QChar::toTitleCase(static_cast<char32_t>(grapheme.front()));
    return QString::fromUcs4(reinterpret_cast<const char32_t *>(grapheme.constData()), grapheme.size());
}

QColor LetterTile::fill(const std::string &name, ColorScheme scheme) {
    bool dark = scheme == ColorScheme::dark;
    // hueOf stays within 0 to 359, so the quotient remains below 1, inside the range that fromHslF
    // accepts.
    return QColor::fromHslF(hueOf(name) / 360.0f, dark ? darkFillSaturation : lightFillSaturation,
                            dark ? darkFillLightness : lightFillLightness);
}

QColor LetterTile::ink(const std::string &name, ColorScheme scheme) {
    bool dark = scheme == ColorScheme::dark;
    return QColor::fromHslF(hueOf(name) / 360.0f, dark ? darkInkSaturation : lightInkSaturation,
                            dark ? darkInkLightness : lightInkLightness);
}

void LetterTile::paint(QPainter &painter, const QRectF &square, const std::string &name, ColorScheme scheme) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    double side = std::min(square.width(), square.height());
    // The radius follows the side so that the tile keeps its shape at each size: 9 at a side of
    // 36, 4.5 at 18. The letter is scaled likewise, to 18 and 9.
    painter.fillPath(continuousRoundedRect(square, groupIconsTileRadius * side / 36.0), fill(name, scheme));
    painter.setFont(Fonts::system(side * letterScale, QFont::DemiBold));
    painter.setPen(ink(name, scheme));
    painter.drawText(square, Qt::AlignCenter | Qt::TextSingleLine, letter(name));
    painter.restore();
}

LetterTileView::LetterTileView(std::string name, double side, QWidget *parent)
    : QWidget(parent), m_name(std::move(name)), m_side(side) {
    // sizeHint() reads m_side, which the initialiser list has already set by now.
    setFixedSize(sizeHint());
}

QSize LetterTileView::sizeHint() const {
    return QSize(qRound(m_side), qRound(m_side));
}

void LetterTileView::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    LetterTile::paint(painter, QRectF(0, 0, m_side, m_side), m_name, Palette::scheme(this));
}

// Group icons --------------------------------------------------------------------

std::string GroupIconPainter::symbol(const ApplicationGroup &group) {
    // An application descriptor wins over the kind, and the empty result tells callers that there
    // is no symbol to draw.
    if (group.application)
        return {};
    switch (group.kind) {
    case GroupKind::project:
        return "terminal";
    case GroupKind::system:
        return "gearshape.2";
    // A group of kind application reaches this point only without a descriptor, and then looks
    // like an unassigned one.
    case GroupKind::application:
    case GroupKind::unassigned:
        break;
    }
    return "cpu";
}

namespace {

// The application's window icon at the size drawn; null before one is set.
QImage ownIcon(const QSizeF &size) {
    QIcon icon = QGuiApplication::windowIcon();
    if (icon.isNull())
        return {};
    // Asks for twice the drawn size, rounded up, to leave detail for high-density screens: a side
    // of 17.25 requests 35 px.
    int side = static_cast<int>(std::ceil(std::max(size.width(), size.height()) * 2));
    return icon.pixmap(QSize(side, side)).toImage();
}

} // namespace

void GroupIconPainter::paint(QPainter &painter, const QRectF &square, const ApplicationGroup &group,
                             const QWidget *scheme) {
    if (group.application) {
        // This program's own row shows the icon its windows carry.
        bool own = group.application->pid == static_cast<std::int32_t>(getpid());
        // The own icon bypasses the cache, so a window icon set later appears at the next paint
        // instead of being hidden by a remembered miss.
        QImage image = own ? ownIcon(square.size()) : IconCache::image(group.application->bundlePath);
        if (image.isNull()) {
            LetterTile::paint(painter, square, group.name, Palette::scheme(scheme));
            return;
        }
        // Fits the image inside the square without distortion: 128 by 64 in a square of 36 becomes
        // 36 by 18, centred with 9 free above and below.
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
    // Projects use orange for both symbol and tile; the other kinds put a secondary-coloured
    // symbol on gray.
    QColor symbolColor = (project ? Palette::orange : Palette::secondary).resolve(chosen);
    QColor tileHue = (project ? Palette::orange : Palette::gray).resolve(chosen);
    paintTile(painter, square, symbol(group), symbolColor, tileHue, groupIconsTileRadius);
}

void GroupIconPainter::paintServer(QPainter &painter, const QRectF &square, const QWidget *scheme) {
    QColor orange = Palette::orange.resolve(Palette::scheme(scheme));
    paintTile(painter, square, "server.rack", orange, orange, groupIconsTileRadius);
}

GroupIcon::GroupIcon(ApplicationGroup group, double side, QWidget *parent)
    : QWidget(parent), m_group(std::move(group)), m_side(side) {
    setFixedSize(sizeHint());
}

namespace {

// What of a group its icon is drawn from: a newer pass of the same group
// mostly changes only its figures, which leave the icon as it is.
auto iconLook(const ApplicationGroup &group) {
    const std::optional<ApplicationDescriptor> &application = group.application;
    // The pid counts because it decides whether the own icon is drawn, and the name because the
    // letter tile depends on it. The tuple holds copies, so it does not refer back into the group.
    return std::tuple(application.has_value(), application ? application->bundlePath : std::string(),
                      application ? application->pid : 0, group.name, group.kind);
}

} // namespace

void GroupIcon::setGroup(const ApplicationGroup &group, double side) {
    // Must be compared before m_group is overwritten. The new group is stored even when the look
    // is unchanged; only the repaint is saved.
    bool sameLook = iconLook(group) == iconLook(m_group);
    m_group = group;
    if (side != m_side) {
        m_side = side;
        setFixedSize(sizeHint());
    } else if (sameLook) {
        return;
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
