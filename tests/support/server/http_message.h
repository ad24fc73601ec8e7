// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrlQuery>

#include <memory>

struct PackageServing;

// One parsed HTTP/1.1 request as the server's handlers see it.
struct HttpRequest
{
    QByteArray method;
    QString path;          // percent-decoded, without the query
    QByteArray rawTarget;  // as sent on the request line
    QUrlQuery query;
    QList<QPair<QByteArray, QByteArray>> headers; // names as sent
    QByteArray body;
    qint64 bodySize = 0;    // bytes received, also those dropped past the kept limit
    bool bodyTruncated = false;

    // Case-insensitive header lookup; empty when absent.
    QByteArray header(const QByteArray &name) const;
};

// How an answer reaches the client; all but Normal are faults a test asks for.
enum class Delivery {
    Normal,
    StallHead,  // nothing is written; the connection stays open
    StallBody,  // the head and part of the body, then nothing
    Drop,       // the connection is closed without an answer
    Held,       // the answer is made now and written when the test releases it
};

struct HttpResponse
{
    int status = 200;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    Delivery delivery = Delivery::Normal;
    qint64 stallAfterBytes = 0; // for StallBody: body bytes written before the stall
    // Set: the body is streamed from this instead (the connection closes afterwards).
    std::shared_ptr<const PackageServing> streamed;

    static HttpResponse json(int status, const QByteArray &body);
    static HttpResponse bytes(int status, const QByteArray &body, const QByteArray &contentType);
};
