// SPDX-License-Identifier: GPL-3.0-or-later
#include "system_tray_icon.h"

#include "core/errors.h"

#include <QMenu>
#include <QPixmap>
#include <QSystemTrayIcon>

using namespace Qt::StringLiterals;

// Puts an icon with a context menu in the desktop's notification area and turns Qt's tray events
// into the signals of TrayIcon. Callers get one from the factory, or null without a tray, then
// fill in icon and menu and show it. A plain click emits activated(), and a chosen menu entry
// emits its key.
std::unique_ptr<TrayIcon> SystemTrayIcon::createIfAvailable()
{
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return nullptr;
    return std::make_unique<SystemTrayIcon>();
}

SystemTrayIcon::SystemTrayIcon()
    : _menu(std::make_unique<QMenu>())
    , _icon(std::make_unique<QSystemTrayIcon>())
{
    // QSystemTrayIcon does not take ownership of the menu, so _menu must outlive _icon.
    _icon->setContextMenu(_menu.get());
    connect(_icon.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger)
            Q_EMIT activated();
    });
}

SystemTrayIcon::~SystemTrayIcon()
{
    // The icon leaves the notification area before its menu goes.
    _icon.reset();
}

void SystemTrayIcon::setIcon(const QString &path)
{
    // QIcon loads lazily and would show an empty square for a file it cannot read.
    const QPixmap image(path);
    if (image.isNull())
        throw FileError(u"cannot read the tray icon "_s + path);
    _icon->setIcon(QIcon(path));
}

void SystemTrayIcon::setToolTip(const QString &text)
{
    _icon->setToolTip(text);
}

void SystemTrayIcon::setMenu(const QList<TrayMenuEntry> &entries)
{
    // Clearing deletes the old actions, and their connections go with them, so a replaced entry
    // cannot emit twice.
    _menu->clear();
    for (const TrayMenuEntry &entry : entries) {
        if (entry.key.isEmpty()) {
            _menu->addSeparator();
            continue;
        }
        QAction *action = _menu->addAction(entry.label);
        const QString key = entry.key;
        connect(action, &QAction::triggered, this, [this, key] { Q_EMIT menuItemClicked(key); });
    }
}

void SystemTrayIcon::show()
{
    _icon->show();
}
