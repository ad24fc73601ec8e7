// SPDX-License-Identifier: GPL-3.0-or-later
// The attach button's road: no send dialog, the field's text is the caption.
#include "composer_state.h"

#include "chat_view_state.h"
#include "core/detach.h"
#include "i18n.h"
#include "repo/messenger_repository.h"
#include "ui/bridge/ui_host.h"
#include "ui/bridge/ui_services.h"
#include "ui/files/send_picks.h"
#include "view_timer.h"

#include <algorithm>

// Lets the user pick files and sends them with the field's text and reply target. The picks are
// awaited and checked against the upload limit; then the field, draft and reply are cleared and
// the upload starts. An exception from either stage is kept until the temporary picks are deleted,
// and only then is the caption restored and the error shown.
void ComposerState::attach()
{
    detach(attachFiles());
}

QCoro::Task<void> ComposerState::attachFiles()
{
    QPointer<ComposerState> self(this);
    QPointer<MessengerRepository> repo = _repo();
    // Copied before the wait, so the files go to the chat in which picking began.
    const QString chatId = _chatId();
    QList<PickForSending> picks;
    std::exception_ptr failure;
    std::optional<QString> caption;
    try {
        picks = co_await pickFilesForSending();
    } catch (...) {
        // A catch block cannot contain co_await, so the error is stored and handled after the
        // clean-up.
        failure = std::current_exception();
    }
    if (!failure && !picks.isEmpty() && self && repo) {
        try {
            const int64_t limit = repo->maxUploadBytes();
            // One file over the limit holds back the whole batch, leaving text and reply in place;
            // a size equal to the limit passes.
            const bool tooLarge = std::any_of(picks.cbegin(), picks.cend(),
                                              [limit](const PickForSending &pick) { return pick.file.size > limit; });
            if (tooLarge) {
                if (UiHost *host = _host ? _host : ui_services::host())
                    host->showInfo(::tr(QStringLiteral("error_file_too_large_n"), {{QStringLiteral("n"), formatBytes(limit)}}));
            } else {
                QList<PickedFile> files;
                for (const PickForSending &pick : std::as_const(picks))
                    files.append(pick.file);
                SendFilesOptions options;
                const QString trimmed = _text.trimmed();
                if (!trimmed.isEmpty())
                    options.caption = trimmed;
                caption = options.caption;
                if (_replyTo)
                    options.replyToId = _replyTo->id;
                // The options already hold the caption and reply id, so the field is free for
                // typing during the upload.
                _setWholeText(QString(), Change::program);
                if (_draftTimer)
                    _draftTimer->stop();
                detach(repo->saveDraft(chatId, QString()));
                if (_replyTo)
                    _setMode(_editing, std::nullopt);
                co_await repo->sendFiles(chatId, files, options);
                if (self)
                    self->_playSent();
            }
        } catch (...) {
            failure = std::current_exception();
        }
    }
    // Also reached after a failure, or when the composer is gone.
    co_await deleteTemporaryPicks(std::move(picks));
    if (!self || !failure)
        co_return;
    // The caption comes back unless something was typed meanwhile.
    if (caption && _text.isEmpty())
        _setWholeText(*caption, Change::program);
    _showError(failure);
}
