// SPDX-License-Identifier: GPL-3.0-or-later
#include "journey/journey_harness.h"
#include "online/online_repository_fixture.h"
#include "test_files.h"
#include "test_registry.h"

#include "data/chat_store.h"
#include "i18n.h"
#include "ui/chat/attachment_opener.h"

#include <QFile>
#include <QJSValue>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

using namespace Qt::StringLiterals;

// A signed-in user reads what a peer sent from another computer: the chat from the home list,
// a file that downloads with its progress shown, fails half way, is tapped again and opens;
// then a link with its preview.
class TestJourneyOnlineChat : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { JOURNEY_SKIP_WITHOUT_KEYRING(); }
    void cleanup() { system_open::setHandler({}); }

    void aFileFromAPeerDownloadsWithProgressAndOpens()
    {
        QList<QUrl> opened;
        system_open::setHandler([&opened](const QUrl &url) {
            opened << url;
            return true;
        });

        Journey journey({.withServer = true});
        TestServer &server = journey.server();
        const TestAccount ann = server.createAccount(u"ann"_s, u"pw-ann"_s, u"Ann Lee"_s);
        auto bob = RepoDevice::started(server, u"bob"_s);

        JOURNEY_VERIFY(journey, journey.start());
        JOURNEY_VERIFY(journey, journey.waitForShown(u"welcomeScreen"_s));
        QVERIFY(journey.click(u"modeOnline"_s));
        JOURNEY_VERIFY(journey, journey.waitForShown(u"loginScreen"_s));
        QVERIFY(journey.typeInto(u"serverField"_s, server.baseUrl()));
        QVERIFY(journey.typeInto(u"usernameField"_s, u"ann"_s));
        QVERIFY(journey.typeInto(u"passwordField"_s, u"pw-ann"_s));
        journey.press(Qt::Key_Return);
        JOURNEY_VERIFY(journey, journey.waitForShown(u"homeScreen"_s));

        // Bob sends a document of 600 KiB.
        const QString chat = server.createDirectChat(ann, bob->account());
        QTRY_VERIFY(bob->repo().store().getChat(chat, bob->account().userId).has_value());
        QTemporaryDir pick;
        const QString source = pick.filePath(u"plan.pdf"_s);
        QByteArray content(600 * 1024, '\0');
        for (int i = 0; i < content.size(); ++i)
            content[i] = char(i * 31 % 251);
        writeTestFile(source, content);
        QCoro::waitFor(bob->repo().sendFiles(chat, {{source, u"plan.pdf"_s, content.size(), u"application/pdf"_s}}));
        // Sent once the file is up and the server has the message.
        std::optional<Message> sent;
        QTRY_VERIFY((sent = bob->lastMessage(chat)) && sent->seq > 0 && sent->attachments.size() == 1
                    && sent->attachments.first().remoteId);
        const QString message = sent->id;

        JOURNEY_VERIFY(journey, journey.waitForShown(u"homeChat_"_s + chat));
        QVERIFY(journey.click(u"homeChat_"_s + chat));
        JOURNEY_VERIFY(journey, journey.waitForShown(u"bubble_"_s + message + u"/fileTapArea"_s));
        QCOMPARE(journey.text(u"bubble_"_s + message + u"/fileName"_s), u"plan.pdf"_s);

        // The first download stalls half way: the ring shows the part received, then it gives up.
        server.failRequests("GET", u"/api/v1/files/"_s + *sent->attachments.first().remoteId, ServerFault::StallBody);
        QVERIFY(journey.click(u"bubble_"_s + message + u"/fileTapArea"_s));
        const QString ring = u"bubble_"_s + message + u"/fileProgress"_s;
        QVERIFY(journey.waitFor([&] {
            QObject *item = journey.find(ring);
            const double value = item ? item->property("value").toDouble() : 0;
            return journey.isShown(ring) && value > 0 && value < 1;
        }));
        QVERIFY(journey.waitUntilGone(ring));
        JOURNEY_VERIFY(journey, journey.waitForText(u"snackText"_s, I18n::instance().t(u"error_offline"_s)));
        QVERIFY(opened.isEmpty());

        // Tapped again, it downloads whole and opens with the system's program.
        QVERIFY(journey.click(u"bubble_"_s + message + u"/fileTapArea"_s));
        QVERIFY(journey.waitFor([&] { return opened.size() == 1; }));
        QVERIFY(opened.first().isLocalFile());
        QFile got(opened.first().toLocalFile());
        QVERIFY(got.open(QIODevice::ReadOnly));
        QCOMPARE(got.readAll(), content);

        // A link from bob arrives in the open chat with its preview card.
        const QString url = u"https://example.org/plan"_s;
        server.setLinkPreview(url, Json{{"title", "The plan"}, {"site_name", "Example"}, {"description", "All of it"}});
        QCoro::waitFor(bob->repo().sendText(chat, u"see "_s + url, std::nullopt));
        QTRY_VERIFY(bob->lastMessage(chat) && bob->lastMessage(chat)->seq > 0);
        const QString link = bob->lastMessage(chat)->id;
        JOURNEY_VERIFY(journey, journey.waitForText(u"bubble_"_s + link + u"/previewTitle"_s, u"The plan"_s));
        QCOMPARE(journey.text(u"bubble_"_s + link + u"/previewSite"_s), u"Example"_s);
    }
};

VARNEL_TEST(TestJourneyOnlineChat)
#include "test_journey_online_chat.moc"
