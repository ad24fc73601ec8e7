// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

#include <signal_protocol_types.h>

// The 60-digit numeric fingerprint of two identities (5200 rounds of SHA-512), the same text on
// both ends. Keys are in their serialised 33-byte form; a key that does not decode throws
// SignalProtocolError, a user id holding NUL throws ArgumentError (the library would cut it there).
QString safetyNumberOf(signal_context *context, const QString &myUserId, const QByteArray &myIdentityKey,
                       const QString &peerUserId, const QByteArray &peerIdentityKey);
