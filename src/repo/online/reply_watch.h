// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/errors.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>

class QNetworkReply;

// Our own limits on one reply: one for the answer's head, then either one for the whole body
// or one between two chunks of it. Qt's transfer time-out only measures inactivity, which
// lets a trickling server hold a request forever. On expiry the reply is aborted.
class ReplyWatch : public QObject
{
public:
    enum class BodyLimit { whole, betweenChunks };

    ReplyWatch(QNetworkReply *reply, std::chrono::milliseconds head, std::chrono::milliseconds body,
               BodyLimit mode = BodyLimit::whole);
    bool timedOut() const { return _timedOut; }

private:
    void onHead();
    void onChunk();
    void expire();

    QPointer<QNetworkReply> _reply;
    QTimer _timer;
    std::chrono::milliseconds _body;
    BodyLimit _mode;
    bool _headSeen = false;
    bool _timedOut = false;
};

// True when the reply ended with an HTTP status and a complete body, 4xx and 5xx included.
bool isHttpAnswer(const QNetworkReply &reply);
// The status of an HTTP answer; 0 when there is none.
int httpStatus(const QNetworkReply &reply);
// The transport failure of a reply that is not an HTTP answer.
NetworkException transportError(const QNetworkReply &reply, bool timedOut);
