// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "calls/call_test_rig.h"
#include "calls/fake_webrtc.h"
#include "repo/messenger_repository.h"
#include "chat_view_window.h"
#include "ui/calls/app_calls.h"
#include "ui/calls/call_seams.h"
#include "ui/engine_setup.h"

#include "calls/call.h"
#include "calls/call_manager.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStringList>
#include <QTest>

#include <memory>

// The call overlay in a window of its own over a stand-in for the program, for Alice (a1), whose
// calls run through the program's AppCalls over the relay of the call tests. Bob (b1) is a bare
// CallManager that the test drives by its API. Media and timers are the in-memory ones unless
// the test hands in a facility for Alice and Bob.
struct CallOverlayWindow
{
    // Alice's calls are built before the QML engine, and the window comes last. If the QML can't
    // be created, the constructor returns early: `window` stays null, `exposed` stays false and
    // the error text is in `warnings`, so check these before driving the overlay.
    explicit CallOverlayWindow(std::shared_ptr<webrtc::Facility> aliceMedia = nullptr)
    {
        alice = relay.endpoint(QStringLiteral("alice"), QStringLiteral("a1"));
        alice->iceList.clear();
        bob.signalling->iceList.clear();
        // Each endpoint knows the other party's profile, keyed by the same id that the profile
        // carries.
        alice->users[QStringLiteral("bob")] = profile(QStringLiteral("bob"), QStringLiteral("Bob Stone"));
        bob.signalling->users[QStringLiteral("alice")] = profile(QStringLiteral("alice"), QStringLiteral("Alice Reed"));
        CallSeams seams;
        // Without a given facility, Alice's media runs over `network`, the same object `bob` was
        // built with, so both sides share one in-memory network. The argument replaces Alice's
        // media alone.
        seams.media = aliceMedia ? aliceMedia : std::make_shared<fake_webrtc::FakeFacility>(network);
        seams.tones = tones;
        seams.timers = &timers;
        seams.localAddresses = {QStringLiteral("127.0.0.1")};
        calls = std::make_unique<AppCalls>(seams, timers.clock);
        manager().attachSignalling(alice);

        engine = std::make_unique<QQmlEngine>();
        setUpEngine(*engine);
        // The engine is the context object, so the connection ends with it. The lambda writes to
        // `warnings` through `this`, which must therefore still exist while the engine does.
        QObject::connect(engine.get(), &QQmlEngine::warnings, engine.get(), [this](const QList<QQmlError> &errors) {
            for (const QQmlError &e : errors)
                warnings << e.toString();
        });
        QQmlComponent component(engine.get());
        component.setData("import QtQuick\nimport Varnel.Ui\n"
                          "Item {\n"
                          "  Rectangle { objectName: \"content\"; anchors.fill: parent; anchors.topMargin: overlay.barHeight }\n"
                          "  CallOverlay { id: overlay; anchors.fill: parent }\n"
                          "}",
                          QUrl(QStringLiteral("qrc:/test/CallOverlayTest.qml")));
        root.reset(qobject_cast<QQuickItem *>(component.create()));
        if (!root) {
            warnings << component.errorString();
            return;
        }
        window = std::make_unique<QQuickWindow>();
        window->resize(480, 800);
        // This sets the visual parent, not the owner: `root` still belongs to its unique_ptr and
        // must be released by this struct.
        root->setParentItem(window->contentItem());
        root->setSize(QSizeF(480, 800));
        window->show();
        // The result is stored instead of asserted, so the test decides what a window that was not
        // exposed in time means.
        exposed = QTest::qWaitForWindowExposed(window.get());
    }

    ~CallOverlayWindow()
    {
        // The item goes before its window and its engine. Resetting them here also matters for
        // `warnings`: it is declared after `engine`, so plain member destruction would remove the
        // list first, while QML could still report into it.
        root.reset();
        window.reset();
        engine.reset();
    }

    static UserProfile profile(const QString &id, const QString &name)
    {
        UserProfile user;
        user.id = id;
        user.username = id;
        user.displayName = name;
        return user;
    }

    CallManager &manager() { return calls->manager(); }
    Call *call() { return manager().current(); }

    // Bob calls Alice; the overlay rings.
    void bobCalls(bool video)
    {
        // waitFor runs an event loop until the start task has finished; settle() then follows
        // before the test looks at the overlay.
        QCoro::waitFor(bob.manager->startCall(bob.signalling, profile(QStringLiteral("alice"), QStringLiteral("Alice Reed")), video));
        call_test::settle();
    }
    // Alice calls Bob from the program, the way the chat header does.
    void aliceCalls(bool video)
    {
        QCoro::waitFor(manager().startCall(alice, profile(QStringLiteral("bob"), QStringLiteral("Bob Stone")), video));
        call_test::settle();
    }

    QQuickItem *item(const QString &name) const { return root ? findInVisualTree(root.get(), name) : nullptr; }
    bool shown(const QString &name) const
    {
        QQuickItem *found = item(name);
        // isVisible() already reflects hidden parents, but opacity() is the item's own value, so
        // the walk goes up to the top. A visible button in a panel of opacity 0 counts as not
        // shown. A missing item skips the loop and gives false below.
        for (QQuickItem *up = found; up; up = up->parentItem()) {
            if (!up->isVisible() || up->opacity() <= 0)
                return false;
        }
        return found != nullptr;
    }
    QString text(const QString &name) const
    {
        // A missing item and an item with empty text both give an empty string; use shown() to
        // tell them apart.
        QQuickItem *found = item(name);
        return found ? found->property("text").toString() : QString();
    }
    // A click at the centre of the item's circle (or the item itself).
    bool click(const QString &name)
    {
        QQuickItem *target = item(name);
        if (!target || !shown(name))
            return false;
        if (QQuickItem *circle = findInVisualTree(target, QStringLiteral("roundButtonCircle")))
            target = circle;
        // The mouse event needs window coordinates. A 40 × 40 circle whose corner is at (100, 700)
        // in the scene is clicked at (120, 720).
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(window.get(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
        call_test::settle();
        return true;
    }

    call_test::Relay relay;
    fake_webrtc::FakeNetwork network;
    std::shared_ptr<call_test::RecordingTones> tones = std::make_shared<call_test::RecordingTones>();
    call_test::ManualTimers timers;
    std::shared_ptr<call_test::RelayEndpoint> alice;
    // The initializer uses `relay` and `network`, so both must stay declared above this line.
    call_test::Device bob{relay, network, QStringLiteral("bob"), QStringLiteral("b1")};
    std::unique_ptr<AppCalls> calls;
    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<QQuickItem> root;
    std::unique_ptr<QQuickWindow> window;
    QStringList warnings;
    bool exposed = false;
};
