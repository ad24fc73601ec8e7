// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "tray_icon.h"

#include <memory>

class QMenu;
class QSystemTrayIcon;

// The tray icon of the desktop session: QSystemTrayIcon with a QMenu as its context menu.
class SystemTrayIcon : public TrayIcon
{
    Q_OBJECT

public:
    // Null when the desktop has no notification area (a bare X server, a headless run).
    static std::unique_ptr<TrayIcon> createIfAvailable();

    SystemTrayIcon();
    ~SystemTrayIcon() override;

    void setIcon(const QString &path) override;
    void setToolTip(const QString &text) override;
    void setMenu(const QList<TrayMenuEntry> &entries) override;
    void show() override;

private:
    std::unique_ptr<QMenu> _menu;
    std::unique_ptr<QSystemTrayIcon> _icon;
};
