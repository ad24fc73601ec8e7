// SPDX-License-Identifier: GPL-3.0-or-later
#include "online/online_repository_fixture.h"
#include "test_registry.h"

#include "data/chat_store.h"
#include "i18n.h"
#include "ui/chat_info/safety_number_text.h"
#include "ui/chat_info/safety_state.h"

#include <QSignalSpy>
#include <QTest>

#include <algorithm>

using namespace Qt::StringLiterals;

// The safety-number dialog's state over two real accounts on the test server, with real
// libsignal sessions: what each side shows of the other's device, and the verified mark.
class TestSafetyNumbers : public QObject, TwoDevices
{
    Q_OBJECT

    QString _chat;

    std::unique_ptr<SafetyState> open(OnlineRepository &repo, const QString &peerId)
    {
        auto state = std::make_unique<SafetyState>();
        state->setPeerId(peerId);
        state->setRepository(&repo);
        [&] { QTRY_VERIFY(state->loaded()); }();
        return state;
    }
    static QVariantMap entry(const SafetyState &state, qsizetype i) { return state.entries().value(i).toMap(); }

private Q_SLOTS:
    void init()
    {
        startDevices();
        _chat = server->createDirectChat(alice->account(), bob->account());
        QTRY_VERIFY(alice->repo().store().getChat(_chat, alice->account().userId).has_value());
        QTRY_VERIFY(bob->repo().store().getChat(_chat, bob->account().userId).has_value());
    }
    void cleanup() { stopDevices(); }

    // Once both have written, each side shows one number for the other's device, and it is the
    // same number in the same groups.
    void bothSidesShowTheSameNumber()
    {
        const QString aliceId = alice->account().userId, bobId = bob->account().userId;
        QCoro::waitFor(alice->repo().sendText(_chat, u"hello"_s, std::nullopt));
        QTRY_VERIFY(bob->lastMessage(_chat) && bob->lastMessage(_chat)->text == std::optional<QString>(u"hello"_s));
        QCoro::waitFor(bob->repo().sendText(_chat, u"hi"_s, std::nullopt));
        QTRY_VERIFY(alice->lastMessage(_chat) && alice->lastMessage(_chat)->text == std::optional<QString>(u"hi"_s));

        auto alicesView = open(alice->repo(), bobId);
        auto bobsView = open(bob->repo(), aliceId);
        QCOMPARE(alicesView->entries().size(), 1);
        QCOMPARE(bobsView->entries().size(), 1);
        const QString shownToAlice = entry(*alicesView, 0).value(u"number"_s).toString();
        const QString shownToBob = entry(*bobsView, 0).value(u"number"_s).toString();
        QCOMPARE(shownToAlice, shownToBob);
        const QStringList groups = shownToAlice.split(u' ');
        QCOMPARE(groups.size(), 12);
        for (const QString &group : groups) {
            QCOMPARE(group.size(), 5);
            QVERIFY(std::all_of(group.begin(), group.end(), [](QChar c) { return c.isDigit(); }));
        }
        QCOMPARE(entry(*alicesView, 0).value(u"deviceNumber"_s).toInt(), bob->account().deviceNumber);
        QCOMPARE(entry(*alicesView, 0).value(u"label"_s).toString(),
                 ::tr(u"device_n"_s, {{u"n"_s, QString::number(bob->account().deviceNumber)}}));
        QVERIFY(!entry(*alicesView, 0).value(u"verified"_s).toBool());
        QVERIFY(!alicesView->identityChanged());
    }

    // The switch marks the device and the dialog loads again; a dialog opened later shows it on,
    // and the other side's mark is its own.
    void verifiedMarkAfterTheReload()
    {
        const QString bobId = bob->account().userId;
        QCoro::waitFor(alice->repo().sendText(_chat, u"hello"_s, std::nullopt));
        QTRY_COMPARE(server->storedMessages(_chat).size(), size_t(1));
        auto state = open(alice->repo(), bobId);
        const int device = entry(*state, 0).value(u"deviceNumber"_s).toInt();
        QSignalSpy reloaded(state.get(), &SafetyState::entriesChanged);
        state->setVerified(device, true);
        QTRY_VERIFY(!reloaded.isEmpty());
        QVERIFY(entry(*state, 0).value(u"verified"_s).toBool());
        QVERIFY(open(alice->repo(), bobId)->entries().value(0).toMap().value(u"verified"_s).toBool());

        state->setVerified(device, false);
        QTRY_VERIFY(!entry(*state, 0).value(u"verified"_s).toBool());
    }

    // A peer without known devices gives an empty list ("safety_none"), not a spinner; a local
    // profile's repository is not one the dialog can ask, so it stays loading.
    void nothingKnownAndNotOnline()
    {
        auto unknown = open(alice->repo(), bob->account().userId);
        QVERIFY(unknown->entries().isEmpty());

        SafetyState local;
        QObject notARepository;
        local.setPeerId(u"someone"_s);
        local.setRepository(&notARepository);
        QCoreApplication::processEvents();
        QVERIFY(!local.loaded());
        QVERIFY(local.repository() == nullptr);
    }
};

VARNEL_TEST(TestSafetyNumbers)
#include "test_safety_numbers.moc"
