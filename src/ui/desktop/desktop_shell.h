// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "state/app_lifecycle.h"
#include "state/platform_services.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QQuickWindow;
class TrayIcon;

// Ties the program to the desktop: the close button hides the window to the tray (or quits),
// the window's focus and visibility reach AppState, the tray icon shows the unread total and
// offers show, mute and quit, and quit ends the whole program in order.
class DesktopShell : public QObject, public DesktopShellService
{
    Q_OBJECT

public:
    // Ends the program once the tray is gone: the window and its engine, then the event loop.
    using EndProgram = std::function<void()>;

    // The window property that makes the close button only ask the shell.
    static constexpr const char *closeHandledProperty = "closeHandledByShell";

    // Without a tray (none on this desktop) closing the window always quits.
    DesktopShell(QQuickWindow *window, std::unique_ptr<TrayIcon> tray, EndProgram endProgram,
                 QObject *parent = nullptr);
    ~DesktopShell() override;

    QCoro::Task<void> init(AppState &state) override;
    QCoro::Task<void> showWindow() override;
    QCoro::Task<void> setUnread(int count) override;
    // Once: tray, then window and engine, then exit. Later calls do nothing.
    void quit();

    bool initialised() const { return _initialised; }
    bool quitting() const { return _quitting; }
    int unread() const { return _unread; }

    void onWindowClose();
    void onWindowFocus();
    void onWindowBlur();
    void onWindowMinimize();
    void onTrayMenuItemClick(const QString &key);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _listenToWindow();
    void _listenToTray();
    void _onVisibilityChanged();
    void _applyIcon();
    void _applyToolTip();
    void _updateMenu();
    void _onAppChanged();

    QPointer<QQuickWindow> _window;
    std::unique_ptr<TrayIcon> _tray;
    EndProgram _endProgram;
    QPointer<AppState> _app;
    bool _initialised = false;
    bool _quitting = false;
    int _unread = 0;
    QString _menuKey;
    std::optional<AppLifecycle> _lifecycle;
};
