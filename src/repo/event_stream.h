// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "repo/repo_event.h"

#include <QObject>

// A broadcast stream of repository events. Listeners subscribe with a queued connection and a
// context object (core/event_subscription.h), which gives the delivery we promise: after the
// emitting call has returned, in emission order, only to listeners present at the emit.
// Tearing down a listener means deleting its context object. After close() emits are dropped.
class EventStream : public QObject
{
    Q_OBJECT

public:
    explicit EventStream(QObject *parent = nullptr);

    void emitEvent(const RepoEvent &event);
    void close() { _closed = true; }
    bool isClosed() const { return _closed; }

Q_SIGNALS:
    void event(const RepoEvent &event);

private:
    bool _closed = false;
};
