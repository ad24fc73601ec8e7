// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "calls/call_signalling.h"

#include <QPointer>

#include "repo/online/online_repository.h"

// The call frames of one online account. Holds the repository weakly: a call outlives a
// session that closes under it, and then sends nothing.
class OnlineCallSignalling : public CallSignalling
{
    Q_OBJECT

public:
    explicit OnlineCallSignalling(OnlineRepository &repository, QObject *parent = nullptr);

    bool sendCall(const Json &frame) override;
    QCoro::Task<QList<Json>> iceServers() override;
    std::optional<UserProfile> getUser(const QString &userId) override;

    OnlineRepository *repository() const { return _repository; }

private:
    QPointer<OnlineRepository> _repository;
};
