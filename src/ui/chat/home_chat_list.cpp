// SPDX-License-Identifier: GPL-3.0-or-later
#include "home_chat_list.h"

#include "core/detach.h"
#include "core/event_subscription.h"
#include "repo/event_stream.h"
#include "repo/messenger_repository.h"
#include "state/app_state.h"
#include "ui/bridge/ui_services.h"
#include "ui/format/chat_avatar.h"

#include <QTimer>

// Loads the repository's chats at construction and again after ChatsChanged events, and turns them
// into maps for QML. An event starts the single-shot timer, its timeout runs _reload, and the
// finished rows replace _chats in one step before chatsChanged is emitted. Without an app state or
// repository at construction the list stays empty.
HomeChatList::HomeChatList(QObject *parent) : QObject(parent), _debounce(new QTimer(this))
{
    _debounce->setSingleShot(true);
    connect(_debounce, &QTimer::timeout, this, [this] { detach(_reload()); });
    AppState *app = ui_services::state();
    if (!app || !app->repo())
        return;
    _repo = app->repo();
    _subscription = std::make_unique<QObject>();
    subscribe(_repo->events(), &EventStream::event, _subscription.get(), [this](const RepoEvent &event) {
        // Starting a running timer restarts it, so events less than 120 ms apart lead to one
        // reload after the last.
        if (std::holds_alternative<ChatsChanged>(event))
            _debounce->start(120);
    });
    detach(_reload());
}

HomeChatList::~HomeChatList() = default;

QCoro::Task<void> HomeChatList::_reload()
{
    QPointer<HomeChatList> self(this);
    QPointer<MessengerRepository> repo = _repo;
    if (!repo)
        co_return;
    const QList<Chat> chats = co_await repo->listChats();
    // The repository is tested too, since the rows below ask it for meId().
    if (!self || !repo)
        co_return;
    QVariantList rows;
    for (const Chat &chat : chats) {
        rows.append(QVariantMap{
            {QStringLiteral("id"), chat.id},
            {QStringLiteral("title"), chatTitle(chat, repo->meId())},
            {QStringLiteral("avatar"), QVariant::fromValue(chatAvatar(chat, repo->meId()))},
            {QStringLiteral("preview"), chat.lastMessage ? chat.lastMessage->preview() : QString()},
            {QStringLiteral("unread"), qlonglong(chat.unread)},
        });
    }
    _chats = rows;
    Q_EMIT chatsChanged();
}
