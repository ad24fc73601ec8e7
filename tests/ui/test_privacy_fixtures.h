// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "recording_ui_host.h"
#include "server/server_state.h"
#include "test_settings_signed_in.h"
#include "visual_tree.h"

#include "i18n.h"
#include "repo/online/online_repository.h"
#include "ui/engine_setup.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <memory>

// Alice signed in to the test server on one of her devices (the first given), her other
// devices and other users known to the server only.
struct AliceSignedIn
{
    std::unique_ptr<TestServer> server;
    std::unique_ptr<SignedInComputer> computer;
    std::unique_ptr<AppState> state;
    RecordingUiHost host;
    TestAccount alice;

    // Makes the server and Alice's first device; the caller may add more before signIn.
    void makeServer()
    {
        server = std::make_unique<TestServer>();
        computer = std::make_unique<SignedInComputer>();
        alice = server->createAccount(QStringLiteral("alice"));
    }
    // Starts on that device and waits until it is online; false when it never is.
    bool signIn(const TestAccount &device)
    {
        state = computer->startWith(*server, {device}, 0);
        host.installFor(*state);
        // After start-up, which loads the stored language.
        QCoro::waitFor(I18n::instance().load(QStringLiteral("en")));
        return QTest::qWaitFor([&] { return state->repo() && state->repo()->connection() == ConnectionStatus::online; });
    }
    void signOut()
    {
        RecordingUiHost::uninstall();
        state.reset();
        computer.reset();
        server.reset();
    }
    OnlineRepository *repo() const { return qobject_cast<OnlineRepository *>(state->repo()); }
};

// One settings page of the module in a window of its own, found by object name.
struct SettingsPageWindow
{
    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<QQuickWindow> window;
    std::unique_ptr<QQuickItem> page;

    // typeName: "PrivacyPage"; the error text when it does not load, else empty.
    QString show(const QByteArray &typeName, int height)
    {
        engine = std::make_unique<QQmlEngine>();
        setUpEngine(*engine);
        QQmlComponent component(engine.get());
        component.setData("import QtQuick\nimport Varnel.Ui\n" + typeName + " { width: 420; height: "
                              + QByteArray::number(height) + " }",
                          QUrl(QStringLiteral("qrc:/test/") + QString::fromLatin1(typeName) + QStringLiteral("Test.qml")));
        page.reset(qobject_cast<QQuickItem *>(component.create()));
        if (!page)
            return component.errorString();
        window = std::make_unique<QQuickWindow>();
        window->resize(420, height);
        page->setParentItem(window->contentItem());
        window->show();
        return QTest::qWaitForWindowExposed(window.get()) ? QString() : QStringLiteral("not exposed");
    }
    void close()
    {
        page.reset();
        window.reset();
        engine.reset();
    }
    QQuickItem *item(const QString &name) const { return findInVisualTree(page.get(), name); }
    bool shown(const QString &name) const
    {
        QQuickItem *target = item(name);
        return target && target->isVisible();
    }
    bool click(const QString &name)
    {
        QQuickItem *target = item(name);
        if (!target)
            return false;
        QTest::mouseClick(window.get(), Qt::LeftButton, {},
                          target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint());
        return true;
    }
};
