// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QString>

#include <cstdint>
#include <utility>

// The same colour for an id on every run and every machine: h = h·31 + unit over the UTF-16
// code units, kept below 2^31. (qHash is seeded per process, so it cannot serve.)
int32_t stableIdHash(const QString &id);
// Which of the seven avatar colours an id takes.
int avatarColorIndex(const QString &id);

QColor avatarColor(const QString &id);
// Top colour first, bottom second.
std::pair<QColor, QColor> avatarGradient(const QString &id);
