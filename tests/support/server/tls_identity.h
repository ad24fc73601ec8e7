// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QSslCertificate>
#include <QSslKey>

// A private CA and a server certificate for 127.0.0.1 and localhost, made with OpenSSL the
// first time it is asked for and shared by every server of the process.
struct TlsIdentity
{
    QSslCertificate ca;
    QSslCertificate certificate;
    QSslKey key;
};

const TlsIdentity &testTlsIdentity();
