// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app_state_fixture.h"
#include "manual_view_timers.h"
#include "recording_ui_host.h"

#include "repo/local_repository.h"
#include "repo/local_workspace.h"
#include "ui/chat/chat_view_state.h"

#include <QCoreApplication>
#include <QTest>

#include <memory>

// Three local profiles (Alice, Boris, Vika) of one real workspace, each with its own
// repository, and chat views opened as Alice with hand-driven timers.
struct LocalChatsFixture
{
    AppStateFixture fixture;
    std::unique_ptr<AppState> state;
    RecordingUiHost host;
    // Built from the address of the fixture's clock, so it must stay declared after `fixture`.
    ManualViewTimers timers{&fixture.clock};
    UserProfile alice, boris, vika;
    std::unique_ptr<LocalDemoRepository> asAlice, asBoris, asVika;

    // The workspace exists once enterLocal() has finished, and each repository needs the id of a
    // profile created in it, which fixes the order of these steps.
    void start()
    {
        state = fixture.start();
        host.installFor(*state);
        QCoro::waitFor(state->enterLocal());
        LocalWorkspace &ws = *state->local();
        alice = ws.createProfile(QStringLiteral("Alice"), QStringLiteral("alice"));
        boris = ws.createProfile(QStringLiteral("Boris"), QStringLiteral("boris"));
        vika = ws.createProfile(QStringLiteral("Vika"), QStringLiteral("vika"));
        asAlice = std::make_unique<LocalDemoRepository>(ws, alice.id);
        asBoris = std::make_unique<LocalDemoRepository>(ws, boris.id);
        asVika = std::make_unique<LocalDemoRepository>(ws, vika.id);
    }

    // Views from open() must be destroyed before this, as they were built on a repository and on
    // `state`. The repositories go before the wipe and the state after it.
    void stop()
    {
        asAlice.reset();
        asBoris.reset();
        asVika.reset();
        RecordingUiHost::uninstall();
        QCoro::waitFor(state->wipeLocal());
        state.reset();
    }

    // As Alice, over her repository or the one given, loaded.
    std::unique_ptr<ChatViewState> open(const QString &chatId, MessengerRepository *repo = nullptr)
    {
        auto view = std::make_unique<ChatViewState>(repo ? *repo : *asAlice, chatId, state.get(), fixture.clock,
                                                    timers, true);
        view->start();
        // The void lambda is needed because a failing QTRY_VERIFY returns without a value. The
        // view is returned even then, possibly still loading.
        [&] { QTRY_VERIFY(!view->loading()); }();
        return view;
    }

    // Lets posted events arrive and the debounced reloads run.
    void settle()
    {
        // Five rounds move the timers and the clock by 5000 ms in all, so anything due within that
        // time fires as well.
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
            timers.advance(1000);
        }
        QCoreApplication::processEvents();
    }

    QList<Message> send(LocalDemoRepository &from, const QString &chatId, const QStringList &texts)
    {
        QList<Message> sent;
        for (const QString &text : texts) {
            // Moves the clock directly, not `timers`: three texts put it 3000 ms ahead without
            // firing a view timer. Call settle() afterwards to let the views catch up.
            fixture.clock.advance(1000);
            sent << from.sendTextSync(chatId, text);
        }
        return sent;
    }

    Chat direct() { return asAlice->openDirectSync(boris.id); }
    Chat group() { return asAlice->createGroupSync(QStringLiteral("Team"), {boris.id, vika.id}); }
};
