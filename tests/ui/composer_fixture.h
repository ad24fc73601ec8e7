// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app_state_fixture.h"
#include "manual_view_timers.h"
#include "recording_ui_host.h"

#include "repo/local_repository.h"
#include "repo/local_workspace.h"
#include "state/platform_services.h"
#include "ui/chat/chat_view_state.h"
#include "ui/chat/composer_state.h"

#include <QCoreApplication>
#include <QCoro/QCoroSignal>
#include <QTest>

#include <memory>

// A profile's repository that counts what the composer asks of it and can hold an edit or a
// send until release(), as a slow server would.
class ComposerRepository : public LocalDemoRepository
{
    Q_OBJECT

public:
    using LocalDemoRepository::LocalDemoRepository;
    // The counters rise before the base class is called, so a send that is being held is already
    // counted. Edits have no counter.
    int typingNotices = 0;
    int draftSaves = 0;
    int textsSent = 0;
    QString lastTextAsked;
    // One flag serves both sendText() and editMessage(): whichever is called first uses it up.
    bool holdNext = false;

    void notifyTyping(const QString &chatId) override
    {
        ++typingNotices;
        LocalDemoRepository::notifyTyping(chatId);
    }
    QCoro::Task<void> saveDraft(QString chatId, QString text) override
    {
        ++draftSaves;
        return LocalDemoRepository::saveDraft(std::move(chatId), std::move(text));
    }
    // The parameters are taken by value, so the coroutine keeps its own copies while it is
    // suspended and the caller's strings may go away.
    QCoro::Task<void> sendText(QString chatId, QString text, std::optional<QString> replyToId) override
    {
        ++textsSent;
        lastTextAsked = text;
        // exchange reads the flag and clears it at once: with holdNext set, the first send waits
        // and a second one goes straight through. The signal is not remembered, so release() must
        // be emitted after the call has begun to wait. Until then the base class has not seen the
        // text.
        if (std::exchange(holdNext, false))
            co_await qCoro(this, &ComposerRepository::release);
        co_await LocalDemoRepository::sendText(chatId, text, replyToId);
    }
    QCoro::Task<void> editMessage(QString messageId, QString text) override
    {
        if (std::exchange(holdNext, false))
            co_await qCoro(this, &ComposerRepository::release);
        co_await LocalDemoRepository::editMessage(messageId, text);
    }

Q_SIGNALS:
    void release();
};

class RecordingSounds : public SoundService
{
public:
    QStringList played;
    QCoro::Task<void> play(QString sound) override
    {
        played << sound;
        co_return;
    }
    void warmUp() override { }
};

// One chat view state with its composer over Alice's repository; the view goes first, as it
// does when the screen closes.
struct OpenComposer
{
    // The view is declared after the composer, so it is destroyed first even without close(). Keep
    // this order.
    std::unique_ptr<ComposerState> composer;
    std::unique_ptr<ChatViewState> view;

    ComposerState *operator->() const { return composer.get(); }
    // The user typed: the whole text with the caret at its end.
    void type(const QString &text) const { composer->inputChanged(text, int(text.size()), int(text.size()), int(text.size())); }
    // Afterwards both pointers are null, so type() and the arrow operator must not be used any
    // more.
    void close() { view.reset(); composer.reset(); }
};

// Three profiles of one local workspace, signed in as Alice.
class ComposerFixture
{
public:
    AppStateFixture fixture;
    std::unique_ptr<AppState> state;
    RecordingUiHost host;
    RecordingSounds sounds;
    // Takes the address of the fixture's clock, so `fixture` must be declared earlier. Advancing
    // the timers moves that clock too.
    ManualViewTimers timers{&fixture.clock};
    bool enterToSend = true;
    UserProfile alice, boris, vika;
    std::unique_ptr<ComposerRepository> asAlice;
    std::unique_ptr<LocalDemoRepository> asBoris;

    LocalWorkspace &ws() { return *state->local(); }

    // enterLocal() has to finish before ws() is used, since ws() dereferences the state's local
    // workspace. The profiles come next because the repositories need their ids.
    void setUp()
    {
        state = fixture.start();
        host.installFor(*state);
        QCoro::waitFor(state->enterLocal());
        alice = ws().createProfile(QStringLiteral("Alice"), QStringLiteral("alice"));
        boris = ws().createProfile(QStringLiteral("Boris"), QStringLiteral("boris"));
        vika = ws().createProfile(QStringLiteral("Vika"), QStringLiteral("vika"));
        asAlice = std::make_unique<ComposerRepository>(ws(), alice.id);
        // Boris gets a plain repository, so what he sends leaves the counters of `asAlice` alone.
        // Vika has a profile but no repository here.
        asBoris = std::make_unique<LocalDemoRepository>(ws(), boris.id);
        enterToSend = true;
        sounds.played.clear();
    }
    // Close every OpenComposer first: its view was built on `asAlice` and `state`. The
    // repositories then go before the workspace they were made from is wiped, and the state goes
    // last.
    void tearDown()
    {
        asAlice.reset();
        asBoris.reset();
        RecordingUiHost::uninstall();
        QCoro::waitFor(state->wipeLocal());
        state.reset();
    }

    OpenComposer open(const QString &chatId)
    {
        OpenComposer opened;
        opened.composer = std::make_unique<ComposerState>();
        opened.composer->setTimers(timers);
        opened.composer->setHost(&host);
        opened.composer->setSounds(&sounds);
        // The setting is read through the fixture at each call, so a test can flip `enterToSend`
        // while a composer is open. The fixture must outlive the composer.
        opened.composer->setEnterToSend([this] { return enterToSend; });
        opened.view = std::make_unique<ChatViewState>(*asAlice, chatId, state.get(), fixture.clock, timers);
        opened.composer->setChat(opened.view.get());
        opened.view->start();
        ChatViewState *view = opened.view.get();
        // QTRY_VERIFY returns from the enclosing function without a value when it fails, which a
        // function returning OpenComposer can't do, so it sits in a void lambda. After a timeout
        // the failure is recorded, but open() carries on and returns a view that is still loading.
        [&] { QTRY_VERIFY(!view->loading()); }();
        return opened;
    }

    // Lets the debounced reloads run.
    void settle()
    {
        // Events go first because they may start timers; 3 rounds of 200 ms move time by 600 ms in
        // all. The last processEvents() delivers what the final round posted.
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            timers.advance(200);
        }
        QCoreApplication::processEvents();
    }

    QString storedDraft(const QString &chatId) { return asAlice->draft(chatId).value_or(QString()); }
    QList<Message> messages(const QString &chatId) { return QCoro::waitFor(asAlice->loadMessages(chatId, 50, std::nullopt)); }
    Chat direct() { return asAlice->openDirectSync(boris.id); }
    Chat group() { return asAlice->createGroupSync(QStringLiteral("Team"), {boris.id, vika.id}); }
};
