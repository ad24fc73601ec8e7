// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "home_fakes.h"
#include "local_chats_fixture.h"

#include "repo/event_stream.h"
#include "ui/home/home_chat_list_model.h"
#include "ui/home/home_state.h"

#include <QCoreApplication>
#include <QTest>

#include <memory>

// A home screen of Alice's local profile with hand-driven timers and recorded desktop services.
struct HomeStateFixture : LocalChatsFixture
{
    HomeDesktopLog desktop;

    std::unique_ptr<HomeState> home(MessengerRepository *repo = nullptr, double width = 1280)
    {
        auto state = std::make_unique<HomeState>(*this->state, repo ? *repo : *asAlice, fixture.clock, timers,
                                                 desktop.services());
        state->setWindowWidth(width);
        state->start();
        QCoreApplication::processEvents();
        return state;
    }

    // Delivers what the repositories posted, without moving time.
    static void deliver()
    {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }

    static QStringList ids(const HomeChatListModel &model)
    {
        QStringList out;
        for (int row = 0; row < model.rowCount(); ++row)
            out << model.idAt(row);
        return out;
    }
};
