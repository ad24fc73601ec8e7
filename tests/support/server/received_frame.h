// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/json.h"

#include <QString>

// A frame a client sent over its websocket, as the server received it.
struct ReceivedFrame
{
    QString userId;
    QString deviceId;
    Json frame; // null when the text was no JSON
};
