// SPDX-License-Identifier: GPL-3.0-or-later
// Jumps to a message or a day, and the search inside the chat.
#include "chat_view_state.h"

#include "core/detach.h"
#include "i18n.h"
#include "repo/messenger_repository.h"
#include "ui/bridge/ui_host.h"
#include "ui/bridge/ui_services.h"
#include "ui/bridge/ui_task.h"
#include "ui/format/time_format.h"
#include "view_timer.h"

#include <algorithm>

// Takes the chat view to a message or a day and lists search hits. A day or message id first goes
// to _widenTo, which grows the loaded window back to that date and reloads it. _reveal then jumps
// at once if the row is built, or stores the id in _pendingReveal and asks the view for the row,
// and rowBuilt finishes the jump when that row reports itself. The coroutines hold the state
// through a QPointer and test it after a co_await before they touch members, since the view can
// close meanwhile.
void ChatViewState::rowBuilt(const QString &messageId, bool built)
{
    if (!built) {
        _builtRows.remove(messageId);
        return;
    }
    _builtRows.insert(messageId);
    if (!_pendingReveal.isEmpty() && messageId == _pendingReveal) {
        // Cleared before the jump, so the same row being built again later does not scroll the
        // list a second time.
        _pendingReveal.clear();
        jumpTo(messageId);
    }
}

// Needs the row both in the model and built; otherwise it only shows a notice. Callers whose
// target may still have to be built go through _reveal instead.
void ChatViewState::jumpTo(const QString &messageId)
{
    const int row = _model->rowOf(messageId);
    if (row < 0 || !_builtRows.contains(messageId)) {
        if (UiHost *host = ui_services::host())
            host->showInfo(::tr(QStringLiteral("message_not_loaded")));
        return;
    }
    Q_EMIT scrollToMessage(messageId, row);
    _setHighlight(messageId);
    // A later jump restarts the timer, so the newer highlight gets its full time.
    _highlightTimer->start(highlightMs);
}

// The model and the property change together. A repeated jump to the same message returns early
// here and only restarts the timer in jumpTo.
void ChatViewState::_setHighlight(const QString &id)
{
    if (id == _highlightId)
        return;
    _highlightId = id;
    _model->setHighlightId(id);
    Q_EMIT highlightIdChanged();
}

void ChatViewState::pickDate(const QDateTime &moment)
{
    runUiTask(_pickDate(moment), this);
}

// The moment is taken by value because the coroutine outlives the caller's reference.
QCoro::Task<void> ChatViewState::_pickDate(QDateTime moment)
{
    QPointer<ChatViewState> self(this);
    QPointer<MessengerRepository> repo = _repo;
    if (!repo)
        co_return;
    const QSet<QDate> daySet = co_await repo->messageDays(_chatId);
    // Without any day there is nothing to pick, and first() and last() below need a non-empty
    // list.
    if (!self || daySet.isEmpty())
        co_return;
    QList<QDate> days(daySet.cbegin(), daySet.cend());
    std::sort(days.begin(), days.end());
    QDate initial = moment.toLocalTime().date();
    // With messages on 3 and 9 May, a moment on 5 May opens the picker on 9 May.
    if (!daySet.contains(initial))
        initial = days.last();
    const QDate today = _now().date();
    // The range reaches at least to today: newest message on 9 May and today 12 May gives 12 May.
    // A message dated after today extends it further.
    const QDate last = today > days.last() ? today : days.last();
    QVariantList dayValues;
    for (const QDate &d : std::as_const(days))
        dayValues.append(d.startOfDay());
    Q_EMIT datePickerRequested({{QStringLiteral("days"), dayValues},
                                {QStringLiteral("initial"), initial.startOfDay()},
                                {QStringLiteral("first"), days.first().startOfDay()},
                                {QStringLiteral("last"), last.startOfDay()}});
}

void ChatViewState::jumpToDate(const QDateTime &day)
{
    runUiTask(jumpToDay(day.toLocalTime().date()), this);
}

QCoro::Task<void> ChatViewState::jumpToDay(QDate day)
{
    QPointer<ChatViewState> self(this);
    QPointer<MessengerRepository> repo = _repo;
    if (!repo || !day.isValid())
        co_return;
    const bool widened = co_await _widenTo(day.startOfDay());
    if (!self || !widened)
        co_return;
    // A day without messages ends here: the window stays widened, but the list does not move.
    const std::optional<QString> first = co_await repo->firstMessageOn(_chatId, day);
    if (!self || !first)
        co_return;
    _reveal(*first);
}

// False when the repository is missing, the count fails or the state is gone; true says only that
// the reload ended with the state alive.
QCoro::Task<bool> ChatViewState::_widenTo(QDateTime since)
{
    QPointer<ChatViewState> self(this);
    QPointer<MessengerRepository> repo = _repo;
    if (!repo)
        co_return false;
    const std::optional<int> count = co_await repo->countSince(_chatId, since);
    if (!self || !count)
        co_return false;
    // The window never shrinks.
    if (_limit < *count + 10) {
        // Ten rows of slack beyond the target: a count of 45 raises a limit of 50 to 55, while a
        // limit of 80 stays.
        _setLimit(*count + 10);
        _setHasMore(true);
    }
    co_await reload(false);
    co_return bool(self);
}

void ChatViewState::_reveal(const QString &messageId)
{
    if (_builtRows.contains(messageId)) {
        jumpTo(messageId);
        return;
    }
    const int row = _model->rowOf(messageId);
    if (row < 0)
        return;
    // The list positions itself there; the jump follows when the row is built.
    _pendingReveal = messageId;
    // The pending id is set before this signal, because the view may build the row while handling
    // it and rowBuilt must find the id.
    Q_EMIT revealRow(row);
}

void ChatViewState::revealMessage(const QString &messageId)
{
    runUiTask(_revealMessage(messageId), this);
}

QCoro::Task<void> ChatViewState::_revealMessage(QString messageId)
{
    QPointer<ChatViewState> self(this);
    QPointer<MessengerRepository> repo = _repo;
    if (!repo || messageId.isEmpty())
        co_return;
    const std::optional<Message> message = co_await repo->getMessage(messageId);
    // A message of another chat is ignored, since its date would widen the wrong window.
    if (!self || !message || message->chatId != _chatId)
        co_return;
    const bool widened = co_await _widenTo(message->createdAt);
    if (!self || !widened)
        co_return;
    _reveal(messageId);
}

void ChatViewState::searchInChat()
{
    runUiTask(_searchInChat(), this);
}

QCoro::Task<void> ChatViewState::_searchInChat()
{
    QPointer<ChatViewState> self(this);
    QPointer<MessengerRepository> repo = _repo;
    UiHost *host = ui_services::host();
    if (!repo || !host)
        co_return;
    PromptRequest request;
    request.title = ::tr(QStringLiteral("search_in_chat"));
    request.hint = ::tr(QStringLiteral("search_hint"));
    request.maxLength = 100;
    const std::optional<QString> text = co_await host->promptText(request);
    // A cancelled or blank prompt emits no result, while a search without hits still emits an
    // empty list.
    if (!self || !repo || !text || text->trimmed().isEmpty())
        co_return;
    const QList<Message> found = co_await repo->searchMessages(*text, _chatId);
    if (!self)
        co_return;
    QVariantList rows;
    for (const Message &m : found) {
        const QString day = formatChatTime(m.createdAt, *_clock);
        const QString time = formatTime(m.createdAt);
        // Today's label already is the time of day.
        const QString when = day == time ? time : day + u' ' + time;
        rows.append(QVariantMap{{QStringLiteral("id"), m.id},
                                {QStringLiteral("preview"), m.preview()},
                                {QStringLiteral("line"), _users.value(m.senderId).displayName + QStringLiteral(" · ") + when}});
    }
    Q_EMIT searchResultsReady(rows);
}
