// SPDX-License-Identifier: GPL-3.0-or-later
#include "crypto/safety_number.h"

#include "core/errors.h"
#include "crypto/signal_error.h"
#include "crypto/signal_ref.h"

namespace {

// Turns two user ids and two serialised identity keys into the displayable fingerprint text. The
// ids are checked and the keys decoded before the generator exists, so bad input throws before any
// hashing. Library objects go into owning wrappers, so a throw at a later step still releases the
// earlier ones.
constexpr int kIterations = 5200;
// Only the displayable text is used, which the scannable version does not change.
constexpr int kScannableVersion = 1;

SignalRef<ec_public_key> decodeKey(signal_context *context, const QByteArray &key)
{
    SignalRef<ec_public_key> out;
    signalCheck(curve_decode_point(out.out(), reinterpret_cast<const uint8_t *>(key.constData()),
                                   size_t(key.size()), context));
    return out;
}

QByteArray stableId(const QString &userId)
{
    // Without this check the ids "ab" and "ab" NUL "c" would give the same fingerprint for the
    // same key.
    QByteArray utf8 = userId.toUtf8();
    if (utf8.contains('\0'))
        throw ArgumentError(QStringLiteral("user id contains NUL"));
    return utf8;
}

} // namespace

QString safetyNumberOf(signal_context *context, const QString &myUserId, const QByteArray &myIdentityKey,
                       const QString &peerUserId, const QByteArray &peerIdentityKey)
{
    const QByteArray myId = stableId(myUserId);
    const QByteArray peerId = stableId(peerUserId);
    const auto myKey = decodeKey(context, myIdentityKey);
    const auto peerKey = decodeKey(context, peerIdentityKey);

    fingerprint_generator *rawGenerator = nullptr;
    signalCheck(fingerprint_generator_create(&rawGenerator, kIterations, kScannableVersion, context));
    FingerprintGeneratorPtr generator(rawGenerator);

    SignalRef<fingerprint> print;
    signalCheck(fingerprint_generator_create_for(generator.get(), myId.constData(), myKey.get(),
                                                 peerId.constData(), peerKey.get(), print.out()));
    // The text belongs to the fingerprint, so it is copied into the QString before print releases
    // it.
    return QString::fromLatin1(displayable_fingerprint_text(fingerprint_get_displayable(print.get())));
}
