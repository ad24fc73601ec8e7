// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/json.h"

#include <QString>
#include <QStringList>

namespace media {

// The server's ICE entries ({"urls": text or list, "username", "credential"}) in the forms
// webrtcbin takes: one "stun://host:port" (it has room for one) and any number of
// "turn(s)://user:password@host:port[?transport=…]" with the credentials percent-encoded.
// Entries of the wrong shape are skipped. The TURN texts carry secrets: never log them.
struct IceServerUrls
{
    QString stun;
    QStringList turn;
};

IceServerUrls iceServerUrls(const Json &configuration);

} // namespace media
