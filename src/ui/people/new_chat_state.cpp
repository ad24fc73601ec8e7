// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/people/new_chat_state.h"

#include "ui/people/user_search_state.h"

// Keeps the dialog's own user search in step with ChatStarter: a new repository and closing go to
// the base class first, then to the search, which is a child object deleted with its parent.
NewChatState::NewChatState(QObject *parent) : ChatStarter(parent), _search(new UserSearchState(this)) { }

void NewChatState::setTimers(ViewTimerFactory &timers)
{
    _search->setTimers(timers);
}

void NewChatState::setRepository(QObject *repository)
{
    ChatStarter::setRepository(repository);
    _search->setRepository(repository);
}

void NewChatState::close()
{
    ChatStarter::close();
    _search->close();
}
