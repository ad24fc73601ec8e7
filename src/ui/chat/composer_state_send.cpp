// SPDX-License-Identifier: GPL-3.0-or-later
// Sending and editing from the field, and the paste road.
#include "composer_state.h"

#include "chat_view_state.h"
#include "core/detach.h"
#include "repo/messenger_repository.h"
#include "state/platform_services.h"
#include "ui/bridge/ui_host.h"
#include "ui/bridge/ui_services.h"
#include "ui/files/paste.h"
#include "ui/files/send_files_confirmation.h"
#include "ui/files/temporary_folders.h"
#include "ui/format/chat_avatar.h"
#include "view_timer.h"

#include <QClipboard>
#include <QDateTime>
#include <QGuiApplication>

// Sends or edits the text of the field, and turns pasted content into either inserted text or a
// file message. The click and paste slots only start coroutines and return without waiting for
// them. While a coroutine waits, the composer or the repository may be destroyed, so both are held
// through QPointer and tested again before use. Where a send fails, the exception is stored first
// and shown only if the composer still exists.
void ComposerState::sendClicked()
{
    detach(send());
}

void ComposerState::paste()
{
    detach(pasteClipboard());
}

void ComposerState::_showError(std::exception_ptr error)
{
    // The composer's own host comes first, then the shared one; with neither, the error goes
    // unshown.
    if (UiHost *host = _host ? _host : ui_services::host())
        host->showError(std::move(error));
}

void ComposerState::_playSent()
{
    if (_sounds)
        detach(_sounds->play(QStringLiteral("sent")));
}

QCoro::Task<void> ComposerState::send()
{
    const QString text = _text;
    QPointer<MessengerRepository> repo = _repo();
    // Only the test is trimmed: blank text is not sent, while " hi " goes out with its spaces.
    if (text.trimmed().isEmpty() || !repo)
        co_return;
    QPointer<ComposerState> self(this);
    const QString chatId = _chatId();
    const std::optional<Message> editing = _editing;
    // The edit and the reply id are copied because _setMode below clears both before the request
    // is made.
    const std::optional<QString> replyToId = _replyTo ? std::optional<QString>(_replyTo->id) : std::nullopt;

    // Emptied while the edit is still set, so an edit leaves the stored draft alone.
    _setWholeText(QString(), Change::program);
    if (_draftTimer)
        _draftTimer->stop();
    if (!editing)
        detach(repo->saveDraft(chatId, QString()));
    _setMode(std::nullopt, std::nullopt);

    std::exception_ptr failure;
    try {
        if (editing) {
            co_await repo->editMessage(editing->id, text);
        } else {
            co_await repo->sendText(chatId, text, replyToId);
            // An edit makes no sound; a new message does, if the composer outlived the request.
            if (self)
                self->_playSent();
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (!failure) {
        Q_EMIT jumpToNewest();
        co_return;
    }
    // The text comes back as it was, over anything typed meanwhile; the mode does not.
    _setWholeText(text, Change::program);
    _showError(failure);
}

QCoro::Task<void> ComposerState::pasteClipboard()
{
    QPointer<ComposerState> self(this);
    const QMimeData *clipboard = QGuiApplication::clipboard()->mimeData();
    if (!clipboard)
        co_return;
    // Read before the first wait: the clipboard may change afterwards.
    PastedContent content = co_await pastedContent(*clipboard, QDateTime::currentMSecsSinceEpoch());
    if (!self) {
        // Removing the folder needs no member, so it happens even when the composer is gone.
        if (!content.temporaryFolder.isEmpty())
            co_await removeTemporaryFolder(content.temporaryFolder);
        co_return;
    }
    // Files win over text: the text is inserted only when the clipboard gave no files.
    if (content.files.isEmpty()) {
        if (!content.text.isEmpty())
            _insertAtSelection(content.text, Change::user);
        co_return;
    }
    co_await _sendFiles(std::move(content.files), std::move(content.temporaryFolder));
}

QCoro::Task<void> ComposerState::_sendFiles(QList<PickedFile> files, QString temporaryFolder)
{
    QPointer<ComposerState> self(this);
    QPointer<MessengerRepository> repo = _repo();
    const QString chatId = _chatId();
    const QString title = _chat && _chat->chat() ? chatTitle(*_chat->chat(), _chat->meId()) : QString();
    std::exception_ptr failure;
    try {
        if (repo) {
            const int64_t limit = repo->maxUploadBytes();
            const std::optional<QString> caption = co_await confirmSendFiles(files, title, limit, _host);
            // No caption value means the dialog was not confirmed. The dialog can stay open for
            // long, so both pointers are tested again here.
            if (caption && self && repo) {
                SendFilesOptions options;
                const QString trimmed = caption->trimmed();
                if (!trimmed.isEmpty())
                    options.caption = trimmed;
                // Read after the dialog, so the reply set at that moment counts, and before
                // _setMode drops it.
                if (_replyTo)
                    options.replyToId = _replyTo->id;
                if (_replyTo)
                    _setMode(_editing, std::nullopt);
                co_await repo->sendFiles(chatId, files, options);
                if (self)
                    self->_playSent();
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // Reached after success, refusal and failure alike, and only once the upload has ended, as the
    // files may lie in this folder.
    if (!temporaryFolder.isEmpty())
        co_await removeTemporaryFolder(temporaryFolder);
    if (failure && self)
        _showError(failure);
}
