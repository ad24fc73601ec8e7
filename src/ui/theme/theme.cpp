// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/theme/theme.h"

#include "ui/bridge/ui_services.h"
#include "ui/theme/system_appearance.h"

#include "state/app_state.h"

// Keeps a light and a dark theme built from the settings and picks one by the effective
// brightness. The constructor fills both before it connects, so a view can read colours at once.
// Later changes of the state or the system both arrive in refresh(), which compares them with the
// stored inputs, rebuilds only when the appearance differs and signals once at the end.
Theme::Theme(AppState *state, SystemAppearance &system, QObject *parent)
    : QObject(parent), _state(state), _system(system)
{
    if (state)
        _inputs = inputsOf(state->settings());
    _light = buildTheme(Brightness::light, _inputs.appearance);
    _darkTheme = buildTheme(Brightness::dark, _inputs.appearance);
    _dark = isDark(_inputs.mode);
    if (state)
        connect(state, &AppState::changed, this, &Theme::refresh);
    connect(&_system, &SystemAppearance::changed, this, &Theme::refresh);
}

Theme *Theme::create(QQmlEngine *, QJSEngine *)
{
    return new Theme(ui_services::state(), SystemAppearance::instance());
}

Theme::Inputs Theme::inputsOf(const Settings &settings)
{
    // The accent is stored as a 32-bit ARGB number: alpha in bits 24-31 down to blue in 0-7.
    Appearance appearance;
    appearance.accent = QRgb(uint32_t(settings.accent));
    appearance.wallpaper = settings.wallpaper;
    appearance.wallpaperFile = settings.wallpaperFile;
    appearance.bubbleRadius = settings.bubbleRadius;
    return Inputs{.mode = settings.theme, .appearance = appearance, .textScale = settings.textScale};
}

bool Theme::isDark(ThemeMode mode) const
{
    return mode == ThemeMode::dark || (mode == ThemeMode::system && _system.brightness() == Brightness::dark);
}

void Theme::refresh()
{
    // The state pointer clears itself when the state is destroyed; the last inputs then stay in
    // force and only the system's brightness can move the theme.
    const Inputs inputs = _state ? inputsOf(_state->settings()) : _inputs;
    const bool dark = isDark(inputs.mode);
    if (inputs == _inputs && dark == _dark)
        return;

    bool moved = dark != _dark || inputs.textScale != _inputs.textScale;
    // Both are rebuilt whichever is shown, because lightScheme() and darkScheme() expose each of
    // them.
    if (inputs.appearance != _inputs.appearance) {
        ThemeData light = buildTheme(Brightness::light, inputs.appearance);
        ThemeData darkTheme = buildTheme(Brightness::dark, inputs.appearance);
        // accent() itself is read too, even where no derived colour moved.
        moved = moved || light != _light || darkTheme != _darkTheme
                || inputs.appearance.accent != _inputs.appearance.accent;
        _light = std::move(light);
        _darkTheme = std::move(darkTheme);
    }
    _inputs = inputs;
    _dark = dark;
    // Switching from dark to system on a dark desktop stores the new mode but sends no signal, as
    // nothing visible differs.
    if (moved)
        Q_EMIT changed();
}
