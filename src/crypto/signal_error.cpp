// SPDX-License-Identifier: GPL-3.0-or-later
#include "crypto/signal_error.h"

#include <signal_protocol.h>

// Turns status codes of the protocol library into exceptions with stable names. Library calls go
// through signalCheck, which throws for a negative status, with no message of its own; other code
// can throw with a message as well. The exception keeps the raw number, and code() looks its name
// up in signalErrorName each time, so the switch there is the one place that fixes the names.
SignalProtocolError::SignalProtocolError(int status, QString message)
    : _status(status), _message(std::move(message))
{
}

QString SignalProtocolError::code() const
{
    return signalErrorName(_status);
}

QString SignalProtocolError::text() const
{
    return _message.isEmpty() ? code() : code() + QStringLiteral(": ") + _message;
}

QString signalErrorName(int status)
{
    switch (status) {
    case SG_ERR_NOMEM: return QStringLiteral("OutOfMemoryError");
    case SG_ERR_INVAL: return QStringLiteral("InvalidArgumentException");
    case SG_ERR_DUPLICATE_MESSAGE: return QStringLiteral("DuplicateMessageException");
    case SG_ERR_INVALID_KEY: return QStringLiteral("InvalidKeyException");
    case SG_ERR_INVALID_KEY_ID: return QStringLiteral("InvalidKeyIdException");
    case SG_ERR_INVALID_MAC: return QStringLiteral("InvalidMacException");
    case SG_ERR_INVALID_MESSAGE: return QStringLiteral("InvalidMessageException");
    case SG_ERR_INVALID_VERSION: return QStringLiteral("InvalidVersionException");
    case SG_ERR_LEGACY_MESSAGE: return QStringLiteral("LegacyMessageException");
    case SG_ERR_NO_SESSION: return QStringLiteral("NoSessionException");
    case SG_ERR_STALE_KEY_EXCHANGE: return QStringLiteral("StaleKeyExchangeException");
    case SG_ERR_UNTRUSTED_IDENTITY: return QStringLiteral("UntrustedIdentityException");
    case SG_ERR_VRF_SIG_VERIF_FAILED: return QStringLiteral("InvalidSignatureException");
    case SG_ERR_INVALID_PROTO_BUF: return QStringLiteral("InvalidProtocolBufferException");
    case SG_ERR_FP_VERSION_MISMATCH: return QStringLiteral("FingerprintVersionMismatchException");
    case SG_ERR_FP_IDENT_MISMATCH: return QStringLiteral("FingerprintIdentifierMismatchException");
    // Codes without a case share this general name, among them the store bridge's own failure
    // status, which lies below the library's range.
    default: return QStringLiteral("SignalProtocolException");
    }
}

// Positive results pass through unchanged because some library calls return a count or a yes/no
// answer: 1 comes back as 1, while SG_ERR_NO_SESSION throws.
int signalCheck(int status)
{
    if (status < 0)
        throw SignalProtocolError(status);
    return status;
}
