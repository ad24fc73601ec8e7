// SPDX-License-Identifier: GPL-3.0-or-later
// Recorded notes leave through the composer: it holds the reply they answer.
#include "composer_state.h"

#include "chat_view_state.h"
#include "repo/messenger_repository.h"

// Sends one recorded note as a single-file message, attaching the reply target set when the call
// starts and taking it off the composer before the upload is awaited.
QCoro::Task<void> ComposerState::sendNote(PickedFile note)
{
    QPointer<ComposerState> self(this);
    QPointer<MessengerRepository> repo = _repo();
    if (!repo)
        co_return;
    const QString chatId = _chatId();
    SendFilesOptions options;
    if (_replyTo) {
        options.replyToId = _replyTo->id;
        _setMode(_editing, std::nullopt);
    }
    const QList<PickedFile> files{note};
    std::exception_ptr failure;
    try {
        co_await repo->sendFiles(chatId, files, options);
    } catch (...) {
        // Kept until self has been checked, since showing the error uses the composer's members.
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        _showError(failure);
        co_return;
    }
    _playSent();
    Q_EMIT jumpToNewest();
}
