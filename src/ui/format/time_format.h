// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDateTime>
#include <QString>

class Clock;

// Time labels of the chat list, the day separators and the message bubbles. Days are calendar
// days of local time, counted with QDate::daysTo, so a day with a clock change counts as one.

// "09:05".
QString formatTime(const QDateTime &t);
// "20.10.26".
QString formatShortDate(const QDate &date);
// The time today, "yesterday", the weekday within the last six days (or any later date), else
// "20.10.26".
QString formatChatTime(const QDateTime &t, const Clock &clock);
// "today", "yesterday", else "20 <month> 2026"; a later date gets the full date too.
QString formatDay(const QDateTime &t, const Clock &clock);
