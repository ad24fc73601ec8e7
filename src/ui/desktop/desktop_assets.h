// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

// Sounds and tray icons are named by their path under assets/ ("sounds/sent.wav"); they are
// built into the interface module's resources.
namespace desktop_assets {

// The resource path of an asset key.
QString path(const QString &key);
// "tray/tray.ico" for none unread, "tray/tray_unread.ico" otherwise.
QString trayIcon(int unread);
// Every key the desktop code names, for the check that each one is built in.
QStringList all();

} // namespace desktop_assets
