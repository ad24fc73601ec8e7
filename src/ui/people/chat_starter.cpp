// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/people/chat_starter.h"

#include "core/detach.h"
#include "repo/messenger_repository.h"
#include "ui/bridge/ui_host.h"
#include "ui/bridge/ui_services.h"
#include "ui/people/group_flow.h"

// Finds or creates a chat for a view and reports its id once. The invokable requests start
// detached coroutines, and a successful one ends in _choose(), which closes the starter and emits
// chosen. Because the object may be destroyed during a wait, the coroutines hold a QPointer to it
// and test that before touching a member.
ChatStarter::ChatStarter(QObject *parent) : QObject(parent) { }

QObject *ChatStarter::repository() const
{
    return _repo.data();
}

void ChatStarter::setRepository(QObject *repository)
{
    // An object of another type casts to null and is kept as no repository, which makes online()
    // false.
    auto *repo = qobject_cast<MessengerRepository *>(repository);
    if (repo == _repo)
        return;
    _repo = repo;
    Q_EMIT repositoryChanged();
    repositoryReady();
}

MessengerRepository *ChatStarter::repo() const
{
    return _repo.data();
}

bool ChatStarter::online() const
{
    return _repo && _repo->isOnline();
}

QString ChatStarter::hintKey() const
{
    return online() ? QStringLiteral("search_users_online") : QStringLiteral("search_users_local");
}

void ChatStarter::openDirect(const QString &userId)
{
    detach(_openDirect(userId));
}

void ChatStarter::openSaved()
{
    detach(_openSaved());
}

void ChatStarter::newGroup()
{
    detach(_newGroup());
}

void ChatStarter::close()
{
    _closed = true;
}

void ChatStarter::_choose(const QString &chatId)
{
    if (_closed)
        return;
    // Closed before the signal, so when several requests are under way the first to finish wins
    // and later ones return above.
    _closed = true;
    Q_EMIT chosen(chatId);
}

// The parameters are taken by value because the coroutine keeps them across the wait, when a
// caller's own variables may be gone.
QCoro::Task<std::optional<QString>> ChatStarter::directChat(QPointer<MessengerRepository> repository, QString userId,
                                                            std::function<bool()> stillShown)
{
    if (!repository || !stillShown())
        co_return std::nullopt;
    try {
        QCoro::Task<Chat> opening = repository->openDirect(userId);
        const Chat chat = co_await std::move(opening);
        // The view can go during the wait; the id is then withheld and the code falls through to
        // the empty result.
        if (stillShown())
            co_return chat.id;
    } catch (...) {
        // A failure after the view went is swallowed, as is one without a host to show it.
        if (stillShown()) {
            if (UiHost *host = ui_services::host())
                host->showError(std::current_exception());
        }
    }
    co_return std::nullopt;
}

QCoro::Task<void> ChatStarter::_openDirect(QString userId)
{
    QPointer<ChatStarter> self(this);
    // The pointer is tested before isOpen(), so the check can still be called once the starter is
    // destroyed.
    std::function<bool()> stillShown = [self] { return self && self->isOpen(); };
    QCoro::Task<std::optional<QString>> opening = directChat(_repo, std::move(userId), std::move(stillShown));
    const std::optional<QString> chatId = co_await std::move(opening);
    if (self && chatId)
        self->_choose(*chatId);
}

QCoro::Task<void> ChatStarter::_openSaved()
{
    QPointer<ChatStarter> self(this);
    QPointer<MessengerRepository> repo = _repo;
    if (!repo || _closed)
        co_return;
    try {
        QCoro::Task<Chat> opening = repo->openSaved();
        const Chat chat = co_await std::move(opening);
        // Only the lifetime is tested here, since _choose() itself ignores an answer that comes
        // after closing.
        if (self)
            self->_choose(chat.id);
    } catch (...) {
        // The dialog stays as it was; trying again is the answer.
    }
}

QCoro::Task<void> ChatStarter::_newGroup()
{
    QPointer<ChatStarter> self(this);
    if (!_repo || _closed)
        co_return;
    std::function<bool()> stillShown = [self] { return self && self->isOpen(); };
    QCoro::Task<std::optional<QString>> flow = group_flow::run(_repo.data(), std::move(stillShown));
    const std::optional<QString> chatId = co_await std::move(flow);
    if (self && chatId)
        self->_choose(*chatId);
}
