// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

namespace media {

// A fresh self-signed certificate and its private key, both as PEM in one text (the form
// dtlsdec's "pem" takes). One per call: otherwise the DTLS elements share one certificate for
// the whole process, and every call would show the same fingerprint.
QByteArray newDtlsCertificatePem();

// The SHA-256 fingerprint of the first certificate of a PEM text as SDP writes it: upper-case
// hex pairs joined by ":". Empty when the text holds no certificate.
QString certificateFingerprint(const QString &pem);

} // namespace media
