// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QObject>
#include <QString>

// One line of the tray menu; an empty key is a separator.
struct TrayMenuEntry
{
    QString key;
    QString label;

    bool operator==(const TrayMenuEntry &) const = default;
};

// The icon in the notification area. The desktop shell talks only to this, so tests can stand
// in for the system tray that CI machines do not have.
class TrayIcon : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    ~TrayIcon() override = default;

    // Throws FileError when the image cannot be read.
    virtual void setIcon(const QString &path) = 0;
    virtual void setToolTip(const QString &text) = 0;
    virtual void setMenu(const QList<TrayMenuEntry> &entries) = 0;
    virtual void show() = 0;

Q_SIGNALS:
    // A left click on the icon (the menu opens by itself on a right click).
    void activated();
    void menuItemClicked(const QString &key);
};
