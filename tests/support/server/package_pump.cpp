// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/package_pump.h"

#include <QSslSocket>

#include <algorithm>

namespace {

// Streams a package body over a TLS socket in slices of up to 64 KiB while less than 256 KiB is
// queued. Each encryptedBytesWritten signal runs pump() again, which goes on from _sent up to the
// end or an earlier stall or cut point, then disconnects, falls silent or aborts.
constexpr qint64 kChunk = 64 * 1024;
constexpr qint64 kQueued = 256 * 1024;

} // namespace

PackagePump::PackagePump(QSslSocket *socket, std::shared_ptr<const PackageServing> serving, QObject *parent)
    : QObject(parent), _socket(socket), _serving(std::move(serving))
{
    connect(socket, &QSslSocket::encryptedBytesWritten, this, &PackagePump::pump);
    // Queued, so the first write happens from the event loop and not inside the constructor.
    QMetaObject::invokeMethod(this, &PackagePump::pump, Qt::QueuedConnection);
}

void PackagePump::pump()
{
    if (_done || !_socket)
        return;
    const qint64 size = _serving->size();
    qint64 end = size;
    if (_serving->stallAfter >= 0)
        end = std::min(end, _serving->stallAfter);
    if (_serving->dropAfter >= 0)
        end = std::min(end, _serving->dropAfter);
    // The queue is checked before a write, so it can overshoot 256 KiB by one chunk.
    while (_sent < end && _socket->bytesToWrite() + _socket->encryptedBytesToWrite() < kQueued) {
        const QByteArray chunk = _serving->slice(_sent, std::min(kChunk, end - _sent));
        _socket->write(chunk);
        _sent += chunk.size();
    }
    if (_sent < end)
        return;
    if (_serving->dropAfter >= 0 && _serving->dropAfter < size) {
        // Cut only once the bytes before the cut are on their way.
        if (_socket->bytesToWrite() + _socket->encryptedBytesToWrite() > 0)
            return;
        _done = true;
        _socket->abort();
        return;
    }
    if (_serving->stallAfter >= 0 && _serving->stallAfter < size) {
        _done = true;
        return;
    }
    _done = true;
    // Unlike abort(), this still sends what is queued.
    _socket->disconnectFromHost();
}
