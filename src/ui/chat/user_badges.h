// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

// The rules of a user's emoji badge for QML (UserBadge, UserName).
class UserBadges : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString emojiFamily READ emojiFamily CONSTANT)

public:
    using QObject::QObject;

    // The profile (a fromUser map) has a non-empty emoji status.
    Q_INVOKABLE static bool has(const QVariant &profile);
    // The first user-perceived character, so a long status cannot push the name away.
    Q_INVOKABLE static QString firstGrapheme(const QString &text);
    // Asked for by name: Qt does not prefer a colour font for text-style code points.
    static QString emojiFamily();
};
