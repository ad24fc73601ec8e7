// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/theme/wallpaper_tiles.h"

#include <QMutexLocker>
#include <QPainter>
#include <QSvgRenderer>

#include <cmath>
#include <numbers>
#include <random>

namespace {

// The raw output of std::mt19937 is fixed by the standard; its distributions are not (they
// differ between standard libraries), so the draws are made from the raw numbers.
class DoodleDraws
{
public:
    // 16 divides the generator's 2^32 values evenly, so no icon is favoured; the number must match
    // the length of doodleNames().
    int index() { return int(_gen() % 16); }
    // The top 24 of 32 bits over 2^24, giving 0 up to but not including 1.
    double fraction() { return double(_gen() >> 8) * 0x1p-24; }

private:
    // The fixed seed gives every render the same layout, whatever its colour or density.
    std::mt19937 _gen{42};
};

std::uint64_t keyOf(QRgb argb, int density100)
{
    // Colour in the upper 32 bits, density in the lower, so different pairs never share a key.
    return (std::uint64_t(argb) << 32) | std::uint32_t(density100);
}

} // namespace

const std::array<const char *, 16> &WallpaperTiles::doodleNames()
{
    // The order matters: the draws pick icons by index, so moving a name changes the pattern.
    static const std::array<const char *, 16> names{
        "doodle_chat",   "doodle_heart",  "doodle_star",       "doodle_music_note",
        "doodle_cloud",  "doodle_paw",    "doodle_smile",      "doodle_coffee",
        "doodle_camera", "doodle_rocket", "doodle_headphones", "doodle_lotus",
        "doodle_ice_cream", "doodle_sailboat", "doodle_lightbulb", "doodle_brush",
    };
    return names;
}

WallpaperTiles &WallpaperTiles::instance()
{
    static WallpaperTiles tiles;
    return tiles;
}

QImage WallpaperTiles::tile(QRgb argb, double density)
{
    // Hundredths make a stable key: 1.25 and 1.2501 both become 125 and share a tile.
    const int density100 = int(std::lround(density * 100));
    const std::uint64_t key = keyOf(argb, density100);
    // Held through the render too, so two threads asking for the same missing tile render it once.
    QMutexLocker lock(&_mutex);
    auto found = _tiles.constFind(key);
    if (found != _tiles.constEnd())
        return *found;
    QImage rendered = render(argb, density100);
    ++_renders;
    _tiles.insert(key, rendered);
    // Shares its data with the cached image, and so its cacheKey, which WallpaperPattern compares
    // to skip repaints.
    return rendered;
}

int WallpaperTiles::renderCount() const
{
    QMutexLocker lock(&_mutex);
    return _renders;
}

QImage WallpaperTiles::render(QRgb argb, int density100)
{
    const int side = int(std::lround(logicalSide * density100 / 100.0));
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, and the uncovered ones must be transparent for the
    // tinting below.
    image.fill(Qt::transparent);
    if (side <= 0)
        return image;
    {
        QPainter painter(&image);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        // Uses the rounded side rather than the density, so the pattern fills the image exactly.
        painter.scale(double(side) / logicalSide, double(side) / logicalSide);
        DoodleDraws draws;
        for (int row = 0; row < 4; ++row) {
            for (int column = 0; column < 4; ++column) {
                // The draws share one sequence: adding, dropping or reordering one changes all the
                // doodles after it.
                const int index = draws.index();
                const double dx = draws.fraction();
                const double dy = draws.fraction();
                // From 20 to 32 logical pixels.
                const int size = int(std::lround(20 + 12 * draws.fraction()));
                const double turn = draws.fraction();
                QSvgRenderer glyph(QStringLiteral(":/Varnel/Ui/icons/%1.svg").arg(QLatin1String(doodleNames()[index])));
                painter.save();
                // Moves the origin to the glyph's centre so that it turns in place.
                painter.translate(column * cellSide + 2 + dx * 27 + size / 2.0, row * cellSide + 2 + dy * 27 + size / 2.0);
                // At most 0.45 radians, about 26 degrees, either way.
                painter.rotate((turn - 0.5) * 0.9 * 180.0 / std::numbers::pi);
                glyph.render(&painter, QRectF(-size / 2.0, -size / 2.0, size, size));
                painter.restore();
            }
        }
        // The icons are drawn in black; the colour replaces it where they cover.
        painter.resetTransform();
        // Keeps the icons' coverage as alpha, so smooth edges survive the recolouring.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(image.rect(), QColor::fromRgba(argb));
    }
    // Set after painting, because a painter would otherwise apply the ratio on top of the scale
    // above.
    image.setDevicePixelRatio(density100 / 100.0);
    return image;
}
