// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/settings/appearance_state.h"

#include "core/errors.h"
#include "core/time.h"
#include "core/worker.h"
#include "state/app_state.h"
#include "ui/bridge/ui_services.h"
#include "ui/files/settings_picks.h"
#include "ui/settings/appearance_values.h"
#include "ui/settings/settings_guard.h"
#include "ui/theme/wallpaper_presets.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include <algorithm>

namespace {

// Serves the chat settings page from the live settings and writes its choices back. Getters fall
// back to fixed values when there is no app state; setters drop invalid or unchanged values and
// pass the rest to _write. A change in AppState comes back through _follow as both changed and
// wallpapersChanged, which is how the page learns of its own writes too. Choosing a picture is the
// one longer flow: pick, copy on a worker, save the settings, then delete the old copy.
const QString customWallpaper = QStringLiteral("custom");

// Checks the pick is a picture, then copies it; on a worker, since photos can be large.
void copyWallpaper(const QString &chosen, const QString &target)
{
    // Checked before anything is created, so a file that is no picture leaves no trace in the data
    // folder.
    if (!QImageReader(chosen).canRead())
        throw RepositoryException(QStringLiteral("error_image_unreadable"));
    if (!QDir().mkpath(QFileInfo(target).absolutePath()))
        throw FileError(QStringLiteral("cannot create the wallpaper folder"));
    // QFile::copy does not overwrite, so an existing target makes this fail; the time in the
    // target's name keeps the copies apart.
    if (!QFile::copy(chosen, target))
        throw FileError(QStringLiteral("cannot copy the wallpaper"));
}

QVariantList colourList(const std::array<QRgb, 3> &colours)
{
    QVariantList list;
    for (QRgb c : colours)
        list.append(QColor::fromRgba(c));
    return list;
}

} // namespace

AppearanceState::AppearanceState(QObject *parent) : QObject(parent), _pick(&pickImagePath)
{
    _follow(ui_services::state());
}

AppearanceState::AppearanceState(AppState &state, ImagePicker picker, QObject *parent)
    : QObject(parent), _pick(std::move(picker))
{
    _follow(&state);
}

void AppearanceState::_follow(AppState *state)
{
    _app = state;
    if (!state)
        return;
    // With this as the context object the connection ends with the page. The tiles have their own
    // signal but also depend on the settings, so both are sent.
    connect(state, &AppState::changed, this, [this] {
        Q_EMIT changed();
        Q_EMIT wallpapersChanged();
    });
}

QString AppearanceState::theme() const
{
    return _app ? themeModeName(_app->settings().theme) : QStringLiteral("system");
}

double AppearanceState::textScale() const
{
    return _app ? _app->settings().textScale : 1.0;
}

QString AppearanceState::textScaleText() const
{
    return appearance_values::percentText(textScale());
}

qint64 AppearanceState::accent() const
{
    // The fallback is widened from an unsigned value, so 0xFF3390EC becomes 4281569516 and not a
    // negative number.
    return _app ? _app->settings().accent : qint64(appearance_values::accents().first());
}

QVariantList AppearanceState::accents() const
{
    // This is -1 for a stored colour outside the list, and then no dot is selected.
    const int selected = appearance_values::accentIndex(accent());
    QVariantList dots;
    const QList<quint32> &colours = appearance_values::accents();
    for (int i = 0; i < colours.size(); ++i) {
        QVariantMap dot;
        dot.insert(QStringLiteral("color"), QColor::fromRgba(colours[i]));
        dot.insert(QStringLiteral("selected"), i == selected);
        dots.append(dot);
    }
    return dots;
}

void AppearanceState::setDark(bool dark)
{
    if (_dark == dark)
        return;
    _dark = dark;
    Q_EMIT darkChanged();
    // The preset tiles take their colours from _dark, so they must be read again as well.
    Q_EMIT wallpapersChanged();
}

QVariantList AppearanceState::wallpapers() const
{
    const QString current = _app ? _app->settings().wallpaper : QStringLiteral("doodle");
    QVariantList tiles;
    for (const WallpaperPreset &preset : wallpaperPresets()) {
        QVariantMap tile;
        tile.insert(QStringLiteral("name"), preset.name);
        tile.insert(QStringLiteral("label"), QStringLiteral("wallpaper_") + preset.name);
        tile.insert(QStringLiteral("colors"), colourList(_dark ? preset.dark : preset.light));
        tile.insert(QStringLiteral("selected"), current == preset.name);
        tile.insert(QStringLiteral("custom"), false);
        tile.insert(QStringLiteral("file"), QString());
        tile.insert(QStringLiteral("fileExists"), false);
        tiles.append(tile);
    }
    const QString file = _app ? _app->settings().wallpaperFile.value_or(QString()) : QString();
    QVariantMap custom;
    custom.insert(QStringLiteral("name"), customWallpaper);
    custom.insert(QStringLiteral("label"), QStringLiteral("wallpaper_custom"));
    custom.insert(QStringLiteral("colors"), QVariantList());
    custom.insert(QStringLiteral("selected"), current == customWallpaper);
    custom.insert(QStringLiteral("custom"), true);
    custom.insert(QStringLiteral("file"), file);
    // Looked up on each read, since the remembered picture may have been deleted outside the app.
    // The tile can therefore be selected while fileExists is false.
    custom.insert(QStringLiteral("fileExists"), !file.isEmpty() && QFileInfo(file).isFile());
    tiles.append(custom);
    return tiles;
}

double AppearanceState::bubbleRadius() const
{
    return _app ? _app->settings().bubbleRadius : 16.0;
}

bool AppearanceState::enterToSend() const
{
    return _app ? _app->settings().enterToSend : true;
}

void AppearanceState::_write(std::function<void(Settings &)> change)
{
    if (_app)
        _app->updateSettingsDetached(std::move(change));
}

void AppearanceState::setTheme(const QString &mode)
{
    // Matching against themeModeName uses the same names that theme() returns. An unknown name
    // leaves this empty and nothing is written.
    std::optional<ThemeMode> chosen;
    for (ThemeMode m : {ThemeMode::system, ThemeMode::light, ThemeMode::dark}) {
        if (themeModeName(m) == mode)
            chosen = m;
    }
    if (!chosen || !_app || _app->settings().theme == *chosen)
        return;
    const ThemeMode value = *chosen;
    _write([value](Settings &s) { s.theme = value; });
}

void AppearanceState::setTextScale(double value)
{
    const double snapped = appearance_values::snapTextScale(value);
    // Snapping gives the same double for the same step, so exact comparison works: with 1.0
    // stored, a slider at 1.04 snaps to 1.0 and causes no write.
    if (!_app || _app->settings().textScale == snapped)
        return;
    _write([snapped](Settings &s) { s.textScale = snapped; });
}

void AppearanceState::chooseAccent(int index)
{
    const QList<quint32> &colours = appearance_values::accents();
    // The index comes from the view, so it is checked before it is used on the list.
    if (index < 0 || index >= colours.size() || !_app)
        return;
    const int64_t value = colours[index];
    if (_app->settings().accent == value)
        return;
    _write([value](Settings &s) { s.accent = value; });
}

void AppearanceState::chooseWallpaper(const QString &name)
{
    const auto &presets = wallpaperPresets();
    // Only preset names pass; the custom picture is selected by pickWallpaper, which also sets its
    // file.
    const bool known = std::any_of(presets.begin(), presets.end(), [&](const WallpaperPreset &p) { return p.name == name; });
    if (!known || !_app || _app->settings().wallpaper == name)
        return;
    // Only the choice: the custom picture stays for a later return to it.
    _write([name](Settings &s) { s.wallpaper = name; });
}

void AppearanceState::setBubbleRadius(double value)
{
    // For example, 9.1 becomes 10, and further slider moves within that step write nothing.
    const double snapped = appearance_values::snapBubbleRadius(value);
    if (!_app || _app->settings().bubbleRadius == snapped)
        return;
    _write([snapped](Settings &s) { s.bubbleRadius = snapped; });
}

void AppearanceState::setEnterToSend(bool on)
{
    if (!_app || _app->settings().enterToSend == on)
        return;
    _write([on](Settings &s) { s.enterToSend = on; });
}

void AppearanceState::pickWallpaperFile()
{
    settings_kit::runGuarded(this, pickWallpaper());
}

QCoro::Task<void> AppearanceState::pickWallpaper()
{
    // The page may close while the file dialog is open, so members are read again only after self
    // has been checked.
    QPointer<AppearanceState> self(this);
    if (!_app || !_pick)
        co_return;
    // A local copy keeps the function alive while its task is suspended, even if the page and its
    // _pick are destroyed.
    ImagePicker pick = _pick;
    const std::optional<QString> chosen = co_await pick();
    if (!self || !chosen || !_app)
        co_return;
    // From here on only locals are used, so closing the page does not stop the copy or the save.
    // The state itself may still go away during the copy and is checked again afterwards.
    QPointer<AppState> app = _app;
    const QString dataDir = app->dataDir();
    const QString target = appearance_values::wallpaperCopyPath(dataDir, *chosen, app->clock().nowMs());
    // A failed copy throws here, before the settings are touched, so the old wallpaper stays
    // selected.
    co_await worker::run(&copyWallpaper, *chosen, target);
    if (!app)
        co_return;
    // Must be read before the update, which replaces the remembered file.
    const std::optional<QString> previous = app->settings().wallpaperFile;
    const auto select = [target](Settings &s) {
        s.wallpaper = QStringLiteral("custom");
        s.wallpaperFile = target;
    };
    // Name and file change in one update, so the settings never select the custom wallpaper with
    // the old file. If saving throws, the deletion below is skipped.
    co_await app->updateSettings(select);
    // Only once the settings name the new copy, and only our own copies.
    if (previous && *previous != target && appearance_values::isOwnWallpaper(dataDir, *previous))
        QFile::remove(*previous);
}
