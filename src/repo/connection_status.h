// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QMetaType>
#include <QString>

enum class ConnectionStatus { offline, connecting, online };

// "ConnectionStatus.online" and so on.
QString toString(ConnectionStatus status);

Q_DECLARE_METATYPE(ConnectionStatus)
