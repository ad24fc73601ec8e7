// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QDateTime>
#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class Clock;
class QQmlEngine;
class QJSEngine;

// The formatters and avatar colours for the views. The texts come from the translations, so a
// binding that shows one also reads Translations.revision (as Tr.t does) to follow a switch.
class Format : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    // Today is taken from the clock: the system's unless a test gives its own.
    explicit Format(const Clock &clock, QObject *parent = nullptr);
    static Format *create(QQmlEngine *, QJSEngine *);

    Q_INVOKABLE QString formatTime(const QDateTime &t) const;
    Q_INVOKABLE QString formatChatTime(const QDateTime &t) const;
    Q_INVOKABLE QString formatDay(const QDateTime &t) const;
    Q_INVOKABLE QColor avatarColor(const QString &id) const;
    // [top, bottom].
    Q_INVOKABLE QVariantList avatarGradient(const QString &id) const;

private:
    const Clock &_clock;
};
