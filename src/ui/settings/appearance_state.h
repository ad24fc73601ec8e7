// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "state/app_state.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

// The chat settings page: text size, theme, accent, wallpaper, bubble radius and Enter to send.
// It keeps no copy of the settings; every read goes to AppState and every write through it,
// sliders snapped first. A custom wallpaper is copied into the data folder's "wallpaper".
class AppearanceState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool hasState READ hasState CONSTANT)
    Q_PROPERTY(QString theme READ theme NOTIFY changed)
    Q_PROPERTY(double textScale READ textScale NOTIFY changed)
    Q_PROPERTY(QString textScaleText READ textScaleText NOTIFY changed)
    // As stored: 32-bit ARGB in a 64-bit integer (a JavaScript number holds it exactly).
    Q_PROPERTY(qint64 accent READ accent NOTIFY changed)
    // One {color, selected} per accent dot.
    Q_PROPERTY(QVariantList accents READ accents NOTIFY changed)
    // The theme the tiles show their colours for; the page binds it to the theme.
    Q_PROPERTY(bool dark READ dark WRITE setDark NOTIFY darkChanged)
    // One {name, label, colors, selected, custom, file, fileExists} per tile, "custom" last;
    // the custom tile has no colours (the view fills it with the theme's container colour).
    Q_PROPERTY(QVariantList wallpapers READ wallpapers NOTIFY wallpapersChanged)
    Q_PROPERTY(double bubbleRadius READ bubbleRadius NOTIFY changed)
    Q_PROPERTY(bool enterToSend READ enterToSend NOTIFY changed)

public:
    // Picks an image file; nothing when cancelled.
    using ImagePicker = std::function<QCoro::Task<std::optional<QString>>()>;

    // Over the installed state (none: an empty page), with the system's file dialog; failures
    // go to the installed host.
    explicit AppearanceState(QObject *parent = nullptr);
    AppearanceState(AppState &state, ImagePicker picker, QObject *parent = nullptr);

    bool hasState() const { return _app != nullptr; }
    QString theme() const;
    double textScale() const;
    QString textScaleText() const;
    qint64 accent() const;
    QVariantList accents() const;
    bool dark() const { return _dark; }
    void setDark(bool dark);
    QVariantList wallpapers() const;
    double bubbleRadius() const;
    bool enterToSend() const;

    // "system", "light" or "dark"; anything else is ignored.
    Q_INVOKABLE void setTheme(const QString &mode);
    Q_INVOKABLE void setTextScale(double value);
    // The accent of that dot.
    Q_INVOKABLE void chooseAccent(int index);
    // A preset; the custom picture stays remembered.
    Q_INVOKABLE void chooseWallpaper(const QString &name);
    Q_INVOKABLE void setBubbleRadius(double value);
    Q_INVOKABLE void setEnterToSend(bool on);
    // The custom tile: picks a picture, copies it into the data folder and selects it; the
    // previous copy goes once the settings name the new one.
    Q_INVOKABLE void pickWallpaperFile();

    // The flow behind pickWallpaperFile; its failures are thrown.
    QCoro::Task<void> pickWallpaper();

Q_SIGNALS:
    void changed();
    void darkChanged();
    void wallpapersChanged();

private:
    void _follow(AppState *state);
    void _write(std::function<void(Settings &)> change);

    QPointer<AppState> _app;
    ImagePicker _pick;
    bool _dark = false;
};
