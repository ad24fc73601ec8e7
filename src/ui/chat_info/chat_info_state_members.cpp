// SPDX-License-Identifier: GPL-3.0-or-later
// Adding members through the user picker.
#include "ui/chat_info/chat_info_state.h"

#include "repo/messenger_repository.h"
#include "ui/bridge/ui_host.h"
#include "ui/bridge/ui_services.h"

// Lets the user pick people and adds them to the group. Current members are handed to the picker
// as exclusions, and the chat id is copied before the wait, so the picked users go to the group
// the picker was opened for. A cancelled or empty choice sends nothing.
QCoro::Task<void> ChatInfoState::addMembersFlow()
{
    QPointer<ChatInfoState> self(this);
    QPointer<MessengerRepository> repo = _repo;
    UiHost *host = ui_services::host();
    if (!repo || !host || !_chat)
        co_return;
    const QString chatId = _chatId;
    QStringList members;
    for (const ChatMember &member : std::as_const(_chat->members))
        members << member.userId;
    PickUsersRequest request;
    request.repository = repo;
    request.exclude = members;
    const std::optional<QStringList> picked = co_await host->pickUsers(std::move(request));
    if (!self || !repo || !picked || picked->isEmpty())
        co_return;
    co_await self->run(repo->addMembers(chatId, *picked));
}
