// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop_shell.h"

#include "desktop_assets.h"
#include "tray_icon.h"

#include "core/detach.h"
#include "core/errors.h"
#include "core/next_turn.h"
#include "i18n.h"
#include "state/app_state.h"

#include <QDebug>
#include <QEvent>
#include <QQuickWindow>

using namespace Qt::StringLiterals;

namespace {

// Ties the main window and the tray icon to the application state. Window events become focus and
// lifecycle reports to AppState, tray clicks show the window, toggle muting or quit, and changes
// of the state refresh the tray menu. The constructor takes over the close button at once, while
// init() connects the rest and must run before closing can hide the window or setUnread() has an
// effect. Work that may destroy the window or the tray is posted to a later turn of the event
// loop, guarded against the shell being gone by then.
const QString appName = u"Varnel"_s;

QString toolTipFor(int unread)
{
    return unread > 0 ? tr(u"tray_tooltip_unread"_s, {{u"app"_s, appName}, {u"n"_s, unread}}) : appName;
}

} // namespace

DesktopShell::DesktopShell(QQuickWindow *window, std::unique_ptr<TrayIcon> tray, EndProgram endProgram,
                           QObject *parent)
    : QObject(parent)
    , _window(window)
    , _tray(std::move(tray))
    , _endProgram(std::move(endProgram))
{
    // Without a window there is nothing to filter; init() reports this case in the log and leaves
    // the shell uninitialised.
    if (!_window)
        return;
    // From the first frame on the close button only asks the shell; before init that quits.
    _window->setProperty(closeHandledProperty, true);
    _window->installEventFilter(this);
}

DesktopShell::~DesktopShell() = default;

bool DesktopShell::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == _window && event->type() == QEvent::Close) {
        // The window refuses the close itself (its closing handler); the event is still being
        // delivered, so hiding or destroying the window waits for the next turn.
        const QPointer<DesktopShell> self(this);
        postToEventLoop([self] {
            if (self)
                self->onWindowClose();
        });
    }
    return QObject::eventFilter(watched, event);
}

QCoro::Task<void> DesktopShell::init(AppState &state)
{
    if (_initialised)
        co_return;
    _app = &state;
    try {
        // Thrown only to reach the handler below, so a missing window and a failing tray are both
        // logged while the program goes on.
        if (!_window)
            throw StateError(u"no window"_s);
        _listenToWindow();
        if (_tray) {
            _listenToTray();
            // Icon and menu are set before the tray is shown, so it does not appear blank.
            _applyIcon();
            _updateMenu();
            _tray->show();
        }
        connect(&state, &AppState::changed, this, &DesktopShell::_onAppChanged);
        _initialised = true;
    } catch (const std::exception &e) {
        qDebug().noquote() << u"desktop shell: "_s + errorText(e);
    }
}

void DesktopShell::_listenToWindow()
{
    connect(_window, &QWindow::activeChanged, this, [this] {
        if (_window && _window->isActive())
            onWindowFocus();
        else
            onWindowBlur();
    });
    connect(_window, &QWindow::visibilityChanged, this, &DesktopShell::_onVisibilityChanged);
    // Called once by hand, because a window that is already visible sends no signal for its
    // present state.
    _onVisibilityChanged();
}

void DesktopShell::_listenToTray()
{
    // On a later turn: quitting destroys the tray, which must not happen inside its own signal.
    const QPointer<DesktopShell> self(this);
    connect(_tray.get(), &TrayIcon::activated, this, [self] {
        postToEventLoop([self] {
            if (self)
                detach(self->showWindow());
        });
    });
    connect(_tray.get(), &TrayIcon::menuItemClicked, this, [self](const QString &key) {
        postToEventLoop([self, key] {
            if (self)
                self->onTrayMenuItemClick(key);
        });
    });
}

void DesktopShell::_onVisibilityChanged()
{
    if (!_window || !_app)
        return;
    const QWindow::Visibility visibility = _window->visibility();
    const bool minimized = visibility == QWindow::Minimized;
    // Reported before the comparison below, so the loss of focus gets through even when the
    // lifecycle value stays the same.
    if (minimized)
        onWindowMinimize();
    // Hidden to the tray and minimised both count as hidden; focus is reported on its own.
    const AppLifecycle lifecycle = lifecycleForWindow(visibility != QWindow::Hidden, minimized);
    // Several visibilities share one lifecycle, for example windowed and maximised, so repeats are
    // not passed on.
    if (_lifecycle == lifecycle)
        return;
    _lifecycle = lifecycle;
    _app->didChangeAppLifecycleState(lifecycle);
}

QCoro::Task<void> DesktopShell::showWindow()
{
    if (!_window)
        co_return;
    // A minimised window is restored first; show() then covers one hidden to the tray, and the
    // last two calls bring it to the front.
    if (_window->visibility() == QWindow::Minimized)
        _window->showNormal();
    _window->show();
    _window->raise();
    _window->requestActivate();
}

QCoro::Task<void> DesktopShell::setUnread(int count)
{
    if (!_initialised || !_tray)
        co_return;
    // The picture depends only on whether anything is unread. From 0 to 3 the icon changes and
    // takes the tooltip with it; from 3 to 5 only the tooltip is set; from 5 to 5 nothing happens.
    const bool iconChanges = (count > 0) != (_unread > 0);
    if (!iconChanges && count == _unread)
        co_return;
    _unread = count;
    try {
        if (iconChanges)
            _applyIcon();
        else
            _applyToolTip();
    } catch (const std::exception &) {
        // The tray keeps its last picture; nothing else depends on it.
    }
}

void DesktopShell::quit()
{
    if (_quitting)
        return;
    // Set first, so a close or a tray click that arrives during the shutdown does not start it
    // again.
    _quitting = true;
    // Whatever fails on the way, the program ends.
    try {
        _tray.reset();
        if (_window)
            _window->setProperty(closeHandledProperty, false);
    } catch (...) {
    }
    // Outside the try block, so it runs even when removing the tray or resetting the property has
    // thrown.
    if (_endProgram)
        _endProgram();
}

void DesktopShell::onWindowClose()
{
    // Without a tray the hidden window could never come back.
    if (!_app || !_app->settings().closeToTray || _quitting || !_tray) {
        quit();
        return;
    }
    // Reported before hiding, so the state does not go on treating the chat window as focused
    // while it is out of sight.
    _app->setWindowFocused(false);
    if (_window)
        _window->hide();
}

void DesktopShell::onWindowFocus()
{
    if (_app)
        _app->setWindowFocused(true);
}

void DesktopShell::onWindowBlur()
{
    if (_app)
        _app->setWindowFocused(false);
}

void DesktopShell::onWindowMinimize()
{
    if (_app)
        _app->setWindowFocused(false);
}

void DesktopShell::onTrayMenuItemClick(const QString &key)
{
    // Clicks are delivered on a later turn, so one may still arrive after quitting has begun.
    if (_quitting)
        return;
    if (key == u"show") {
        detach(showWindow());
    } else if (key == u"mute" && _app) {
        // The toggle flips the value it finds when it is applied, not one read at the time of the
        // click. The menu text is left to _updateMenu(), which runs when the state announces a
        // change.
        const std::function<void(Settings &)> toggle = [](Settings &settings) {
            settings.notificationsMuted = !settings.notificationsMuted;
        };
        detach(_app->updateSettings(toggle));
    } else if (key == u"quit") {
        quit();
    }
}

void DesktopShell::_applyIcon()
{
    _tray->setIcon(desktop_assets::path(desktop_assets::trayIcon(_unread)));
    _applyToolTip();
}

void DesktopShell::_applyToolTip()
{
    _tray->setToolTip(toolTipFor(_unread));
}

void DesktopShell::_updateMenu()
{
    if (!_app || !_tray)
        return;
    const bool muted = _app->settings().notificationsMuted;
    // AppState::changed also fires for things the menu does not show, so it is rebuilt only when
    // this key differs. The key holds what the texts depend on, the language and the mute flag, as
    // in "en|true"; a new text with another dependency must add it here.
    const QString key = I18n::instance().language() + u'|' + (muted ? u"true"_s : u"false"_s);
    if (key == _menuKey)
        return;
    _menuKey = key;
    // The keys "show", "mute" and "quit" are the ones onTrayMenuItemClick() compares with, so both
    // places must change together.
    const QList<TrayMenuEntry> entries{
        {u"show"_s, ::tr(u"tray_show"_s, {{u"app"_s, appName}})},
        {},
        {u"mute"_s, muted ? ::tr(u"tray_unmute"_s) : ::tr(u"tray_mute"_s)},
        {},
        {u"quit"_s, ::tr(u"tray_quit"_s, {{u"app"_s, appName}})},
    };
    try {
        _tray->setMenu(entries);
    } catch (...) {
    }
}

void DesktopShell::_onAppChanged()
{
    _updateMenu();
}
