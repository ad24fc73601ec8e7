// SPDX-License-Identifier: GPL-3.0-or-later
#include "calls/online_call_signalling.h"

#include "core/event_subscription.h"
#include "data/chat_store.h"
#include "repo/online/call_frame_stream.h"
#include "repo/online/online_repository.h"

// Passes one repository's call frames on as received() and sends outgoing ones through it. The
// repository is not owned and may be disposed or destroyed first, so every method checks for both
// before using it and otherwise answers with false, an empty list or nothing.
OnlineCallSignalling::OnlineCallSignalling(OnlineRepository &repository, QObject *parent)
    : CallSignalling(parent), _repository(&repository)
{
    subscribe(repository.callFrames(), &CallFrameStream::received, this,
              [this](const Json &frame) { Q_EMIT received(frame); });
    // QPointers to a QObject are cleared before destroyed() is emitted, so whoever handles
    // closed() already finds sendCall returning false.
    connect(&repository, &QObject::destroyed, this, [this] { Q_EMIT closed(); });
}

bool OnlineCallSignalling::sendCall(const Json &frame)
{
    return _repository && !_repository->isDisposed() && _repository->sendCall(frame);
}

QCoro::Task<QList<Json>> OnlineCallSignalling::iceServers()
{
    QPointer<OnlineRepository> repository = _repository;
    if (!repository || repository->isDisposed())
        co_return QList<Json>();
    co_return co_await repository->iceServers();
}

std::optional<UserProfile> OnlineCallSignalling::getUser(const QString &userId)
{
    if (!_repository || _repository->isDisposed())
        return std::nullopt;
    // A store that throws looks the same to the caller as an unknown user.
    try {
        return _repository->store().getUser(userId);
    } catch (...) {
        return std::nullopt;
    }
}
