// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ui/theme/appearance.h"
#include "ui/theme/theme_data.h"

#include "state/settings.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

// Offers QML one object whose colour getters read from whichever of two prebuilt themes is in
// force. Settings and system brightness are reduced to a small set of inputs and a dark flag; a
// private refresh compares these with the previous ones, replaces the built themes if needed, and
// then sends the shared signal. Getters do no colour building of their own, so reading them from
// many bindings stays cheap. Fixed metrics sit beside them as constants without a signal.
class AppState;
class QQmlEngine;
class QJSEngine;
class SystemAppearance;

// The colours and text scale of the whole interface, from the appearance settings and the
// effective brightness. Views take every colour and font size from here. The whole theme changes
// together, so one signal serves every property; it fires only when something moved.
class Theme : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool dark READ dark NOTIFY changed)
    Q_PROPERTY(double textScale READ textScale NOTIFY changed)
    Q_PROPERTY(QColor accent READ accent NOTIFY changed)
    Q_PROPERTY(QColor primary READ primary NOTIFY changed)
    Q_PROPERTY(QColor onPrimary READ onPrimary NOTIFY changed)
    Q_PROPERTY(QColor error READ error NOTIFY changed)
    Q_PROPERTY(QColor surface READ surface NOTIFY changed)
    Q_PROPERTY(QColor onSurface READ onSurface NOTIFY changed)
    Q_PROPERTY(QColor surfaceContainerHighest READ surfaceContainerHighest NOTIFY changed)
    Q_PROPERTY(QColor onSurfaceVariant READ onSurfaceVariant NOTIFY changed)
    Q_PROPERTY(QColor outlineVariant READ outlineVariant NOTIFY changed)
    Q_PROPERTY(QColor background READ background NOTIFY changed)
    Q_PROPERTY(QColor bar READ bar NOTIFY changed)
    Q_PROPERTY(QColor onBar READ onBar NOTIFY changed)
    Q_PROPERTY(QColor fieldFill READ fieldFill NOTIFY changed)
    Q_PROPERTY(QColor divider READ divider NOTIFY changed)
    Q_PROPERTY(double dividerThickness READ dividerThickness NOTIFY changed)
    Q_PROPERTY(QColor fab READ fab NOTIFY changed)
    Q_PROPERTY(ColorScheme scheme READ scheme NOTIFY changed)
    Q_PROPERTY(ColorScheme lightScheme READ lightScheme NOTIFY changed)
    Q_PROPERTY(ColorScheme darkScheme READ darkScheme NOTIFY changed)
    Q_PROPERTY(ChatColors chat READ chat NOTIFY changed)
    Q_PROPERTY(double drawerWidth READ drawerWidth CONSTANT)
    Q_PROPERTY(double appBarTitleSize READ appBarTitleSize CONSTANT)
    Q_PROPERTY(int appBarTitleWeight READ appBarTitleWeight CONSTANT)
    Q_PROPERTY(double fieldRadius READ fieldRadius CONSTANT)
    Q_PROPERTY(double fieldPaddingHorizontal READ fieldPaddingHorizontal CONSTANT)
    Q_PROPERTY(double fieldPaddingVertical READ fieldPaddingVertical CONSTANT)

public:
    // Follows the state's settings (defaults without a state) and the system's brightness.
    Theme(AppState *state, SystemAppearance &system, QObject *parent = nullptr);
    // The factory the QML engine calls for the singleton. It joins the application's state to the
    // process-wide SystemAppearance, and the engine owns the object returned.
    static Theme *create(QQmlEngine *, QJSEngine *);

    // The brightness in force, with the system mode already resolved.
    bool dark() const { return _dark; }
    double textScale() const { return _inputs.textScale; }
    // The accent as stored in the settings, alpha included; primary() may differ from it in the
    // dark theme.
    QColor accent() const { return QColor::fromRgba(_inputs.appearance.accent); }
    QColor primary() const { return current().scheme.primary; }
    QColor onPrimary() const { return current().scheme.onPrimary; }
    QColor error() const { return current().scheme.error; }
    QColor surface() const { return current().scheme.surface; }
    QColor onSurface() const { return current().scheme.onSurface; }
    QColor surfaceContainerHighest() const { return current().scheme.surfaceContainerHighest; }
    QColor onSurfaceVariant() const { return current().scheme.onSurfaceVariant; }
    QColor outlineVariant() const { return current().scheme.outlineVariant; }
    QColor background() const { return current().background; }
    // The bar colours come from the chat palette, not from the scheme.
    QColor bar() const { return current().chat.bar; }
    QColor onBar() const { return current().chat.onBar; }
    QColor fieldFill() const { return current().fieldFill; }
    QColor divider() const { return current().divider; }
    double dividerThickness() const { return current().dividerThickness; }
    QColor fab() const { return current().fab; }
    ColorScheme scheme() const { return current().scheme; }
    // This and darkScheme() ignore the brightness in force, so either can be read in any mode.
    ColorScheme lightScheme() const { return _light.scheme; }
    ColorScheme darkScheme() const { return _darkTheme.scheme; }
    ChatColors chat() const { return current().chat; }
    static double drawerWidth() { return theme_metrics::drawerWidth; }
    static double appBarTitleSize() { return theme_metrics::appBarTitleSize; }
    static int appBarTitleWeight() { return theme_metrics::appBarTitleWeight; }
    static double fieldRadius() { return theme_metrics::fieldRadius; }
    static double fieldPaddingHorizontal() { return theme_metrics::fieldPaddingHorizontal; }
    static double fieldPaddingVertical() { return theme_metrics::fieldPaddingVertical; }

    // A font size in logical pixels at the user's text scale.
    Q_INVOKABLE double px(double size) const { return size * _inputs.textScale; }

    // Refers to a member that refresh() assigns over, so a reference kept across a change shows
    // the new values, and one kept across a brightness flip still names the old side.
    const ThemeData &current() const { return _dark ? _darkTheme : _light; }

Q_SIGNALS:
    // Sent after all members hold their new values.
    void changed();

private:
    // The settings the theme is made of; other settings changes leave it alone.
    struct Inputs
    {
        // These defaults are what a Theme without a state is built from.
        ThemeMode mode = ThemeMode::system;
        Appearance appearance;
        double textScale = 1.0;

        // A field added here is compared by refresh() without further work, but refresh() must
        // also count it in its moved test for the views to hear of it.
        bool operator==(const Inputs &) const = default;
    };

    static Inputs inputsOf(const Settings &settings);
    // Asks the system's brightness only for the system mode; the dark mode is dark whatever the
    // desktop says.
    bool isDark(ThemeMode mode) const;
    // The slot for both sources; calling it with nothing changed has no effect.
    void refresh();

    // Not owned, and null once the state is destroyed.
    QPointer<AppState> _state;
    // Not owned and never null, so it must outlive this object.
    SystemAppearance &_system;
    // The inputs last seen, updated even when no signal was sent.
    Inputs _inputs;
    // Kept so that refresh() can notice a flip of the system's brightness while the inputs stay
    // equal.
    bool _dark = false;
    // Both sides are kept built, so a brightness flip alone only changes which one current()
    // returns.
    ThemeData _light;
    ThemeData _darkTheme;
};
