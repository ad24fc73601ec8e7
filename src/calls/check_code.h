// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

#include <array>
#include <optional>

// The four emoji both users compare, from the DTLS fingerprints of both ends, and the check that
// the peer's certificate is the one its description announced.
namespace check_code {

// The first "a=fingerprint:sha-256 ..." value of a description, upper-cased.
std::optional<QString> firstFingerprint(const QString &sdp);
// Every distinct sha-256 fingerprint of a description, upper-cased, in order of appearance.
QStringList fingerprints(const QString &sdp);

// Indices into the table of the two fingerprints in either order.
std::array<int, 4> indices(const QString &fingerprintA, const QString &fingerprintB);
// "🐰 🎈 🍒 🐶"; empty when either description has no sha-256 fingerprint.
QString fromDescriptions(const QString &localSdp, const QString &remoteSdp);

// The SHA-256 of a PEM certificate's DER bytes as "AB:CD:..."; nothing for malformed PEM.
std::optional<QString> certificateFingerprint(const QString &pem);

} // namespace check_code
