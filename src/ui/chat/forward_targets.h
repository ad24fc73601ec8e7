// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "data/models.h"

#include <QList>
#include <QString>
#include <QVariantList>

// The rows of the forward picker, in the given order: {id, title, avatar}.
QVariantList forwardTargets(const QList<Chat> &chats, const QString &meId);
