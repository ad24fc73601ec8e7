// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "server/package_serving.h"

#include <QObject>
#include <QPointer>

#include <memory>

class QSslSocket;

// Writes a package body to the socket as fast as the client reads it, a bounded amount at a
// time, then ends, stalls or cuts the connection as the serving asks.
class PackagePump : public QObject
{
public:
    PackagePump(QSslSocket *socket, std::shared_ptr<const PackageServing> serving, QObject *parent);

private:
    void pump();

    QPointer<QSslSocket> _socket;
    std::shared_ptr<const PackageServing> _serving;
    qint64 _sent = 0;
    bool _done = false;
};
