// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ui/people/chat_starter.h"
#include "ui/people/user_search_state.h"

#include <QtQml/qqmlregistration.h>

class ViewTimerFactory;

// The new-chat dialog of the wide layout: a user search whose rows open the direct chat, the
// new-group flow and the saved-messages chat.
class NewChatState : public ChatStarter
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(UserSearchState *search READ search CONSTANT)

public:
    explicit NewChatState(QObject *parent = nullptr);

    UserSearchState *search() const { return _search; }
    void setTimers(ViewTimerFactory &timers);
    void setRepository(QObject *repository) override;
    void close() override;

private:
    UserSearchState *_search;
};
