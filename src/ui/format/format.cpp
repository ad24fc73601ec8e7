// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/format/format.h"

#include "ui/format/time_format.h"
#include "ui/theme/avatar_colors.h"

#include "core/time.h"

// Offers the free time and colour functions to QML as one singleton, which the engine builds
// through create with the system clock. The methods forward to functions of the same name, so the
// leading :: is needed to keep them from finding themselves. Only a reference to the clock is
// held, so the clock must outlive this object.
Format::Format(const Clock &clock, QObject *parent) : QObject(parent), _clock(clock) { }

Format *Format::create(QQmlEngine *, QJSEngine *)
{
    return new Format(Clock::system());
}

QString Format::formatTime(const QDateTime &t) const
{
    return ::formatTime(t);
}

QString Format::formatChatTime(const QDateTime &t) const
{
    return ::formatChatTime(t, _clock);
}

QString Format::formatDay(const QDateTime &t) const
{
    return ::formatDay(t, _clock);
}

QColor Format::avatarColor(const QString &id) const
{
    return ::avatarColor(id);
}

QVariantList Format::avatarGradient(const QString &id) const
{
    const auto [top, bottom] = ::avatarGradient(id);
    return {top, bottom};
}
