#include "app/components/Symbols.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <QFile>
#include <QPainter>
#include <QSvgRenderer>
#include <QtGlobal>
#include <QTransform>
#include <set>
#include <tuple>

// rcc names its initialiser in the global namespace. Calling it before the
// first lookup keeps the resource's object file in every program that links
// the static library, which would otherwise drop it as unreferenced.
static void initIconResources() {
    Q_INIT_RESOURCE(icons);
}

namespace caldrix::Symbols {

namespace {

// The glyphs are drawn on a 16 x 16 grid.
constexpr double kGlyphBox = 16;
// Side of the render glyphBounds measures: 1/16 of a grid unit per pixel.
constexpr int kBoundsRender = 256;
// Enough for every symbol in a handful of sizes and colours; past that the
// cache starts over rather than growing with every animation frame's size.
constexpr std::size_t kCacheLimit = 2048;

// Name, device pixels, device pixel ratio, colour.
using ImageKey = std::tuple<std::string, int, double, quint64>;

struct Registry {
    // Symbol name to glyph file name, from the table bundled with the glyphs.
    std::map<std::string, QString, std::less<>> glyphs;
    std::map<QString, std::unique_ptr<QSvgRenderer>> renderers;
    std::map<ImageKey, QImage> images;
    std::map<std::string, QRectF, std::less<>> bounds;
    std::set<std::string, std::less<>> warned;
};

Registry load() {
    initIconResources();
    Registry registry;
    QFile table(QStringLiteral(":/icons/symbols.tsv"));
    if (!table.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qWarning("Symbols: the bundled symbol table is missing");
        return registry;
    }
    while (!table.atEnd()) {
        QString line = QString::fromUtf8(table.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        QStringList columns = line.split(QLatin1Char('\t'), Qt::SkipEmptyParts);
        if (columns.size() != 2) {
            qWarning("Symbols: malformed table line \"%s\"", qPrintable(line));
            continue;
        }
        registry.glyphs.emplace(columns[0].trimmed().toStdString(), columns[1].trimmed());
    }
    return registry;
}

// Never destroyed: what it caches is only memory, which the process's end
// takes back at once.
Registry &registry() {
    static Registry *instance = new Registry(load());
    return *instance;
}

// The glyph file of name, or null after warning once for an unknown name.
const QString *glyphOf(std::string_view name) {
    Registry &reg = registry();
    auto found = reg.glyphs.find(name);
    if (found != reg.glyphs.end())
        return &found->second;
    if (reg.warned.insert(std::string(name)).second)
        qWarning("Symbols: unknown symbol \"%.*s\"", int(name.size()), name.data());
    return nullptr;
}

QSvgRenderer *rendererOf(const QString &glyph) {
    auto &renderers = registry().renderers;
    auto found = renderers.find(glyph);
    if (found == renderers.end()) {
        auto renderer = std::make_unique<QSvgRenderer>(QStringLiteral(":/icons/%1.svg").arg(glyph));
        if (!renderer->isValid())
            qWarning("Symbols: cannot read the glyph %s", qPrintable(glyph));
        found = renderers.emplace(glyph, std::move(renderer)).first;
    }
    return found->second->isValid() ? found->second.get() : nullptr;
}

QImage render(const QString &glyph, int pixels, const QColor &color) {
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QSvgRenderer *renderer = rendererOf(glyph);
    if (!renderer)
        return image;
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    renderer->render(&painter, QRectF(0, 0, pixels, pixels));
    // Keeps the glyph's coverage as alpha and takes every colour from color.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), color);
    return image;
}

// How many device pixels one unit of the painter's user space spans. The
// device transform carries the pixel ratio, also where a widget is rendered
// into a 2x image: its painter's device() is then the widget, at ratio 1.
double deviceScale(const QPainter &painter) {
    const QTransform &transform = painter.deviceTransform();
    double scale = std::max(std::hypot(transform.m11(), transform.m12()), std::hypot(transform.m21(), transform.m22()));
    return std::isfinite(scale) && scale > 0 ? scale : 1;
}

} // namespace

bool contains(std::string_view name) {
    const auto &glyphs = registry().glyphs;
    return glyphs.find(name) != glyphs.end();
}

std::vector<std::string> names() {
    std::vector<std::string> result;
    for (const auto &entry : registry().glyphs)
        result.push_back(entry.first);
    return result;
}

QImage image(std::string_view name, double size, const QColor &color, double devicePixelRatio) {
    const QString *glyph = glyphOf(name);
    if (!glyph || !(size > 0) || !(devicePixelRatio > 0) || !std::isfinite(size * devicePixelRatio))
        return {};
    // The small allowance keeps 14.000000001 from becoming 15 pixels.
    int pixels = std::max(1, int(std::ceil(size * devicePixelRatio - 1e-6)));
    auto &images = registry().images;
    ImageKey key{std::string(name), pixels, devicePixelRatio, quint64(color.rgba64())};
    auto found = images.find(key);
    if (found != images.end())
        return found->second;
    if (images.size() >= kCacheLimit)
        images.clear();
    QImage result = render(*glyph, pixels, color);
    result.setDevicePixelRatio(devicePixelRatio);
    images.emplace(std::move(key), result);
    return result;
}

void draw(QPainter &painter, const QRectF &square, std::string_view name, const QColor &color) {
    if (!glyphOf(name) || !painter.isActive())
        return;
    double side = std::min(square.width(), square.height());
    if (!(side > 0))
        return;
    QRectF target(square.center() - QPointF(side / 2, side / 2), QSizeF(side, side));
    // Rendered at the device's resolution, so a scaled painter or a 2x screen
    // gets a sharp glyph instead of a stretched small one.
    QImage glyph = image(name, side, color, deviceScale(painter));
    if (glyph.isNull())
        return;
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, glyph);
    painter.restore();
}

QRectF glyphBounds(std::string_view name) {
    const QString *glyph = glyphOf(name);
    if (!glyph)
        return {};
    auto &bounds = registry().bounds;
    auto found = bounds.find(name);
    if (found != bounds.end())
        return found->second;

    QImage ink = render(*glyph, kBoundsRender, Qt::black);
    int left = kBoundsRender, top = kBoundsRender, right = -1, bottom = -1;
    for (int y = 0; y < ink.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(ink.constScanLine(y));
        for (int x = 0; x < ink.width(); ++x) {
            if (qAlpha(line[x]) == 0)
                continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    QRectF result;
    if (right >= 0) {
        double unit = kGlyphBox / kBoundsRender;
        result = QRectF(left * unit, top * unit, (right - left + 1) * unit, (bottom - top + 1) * unit);
    }
    bounds.emplace(std::string(name), result);
    return result;
}

} // namespace caldrix::Symbols
