// SPDX-License-Identifier: GPL-3.0-or-later
#include "bubble_view_fixture.h"
#include "online/online_repository_fixture.h"
#include "served_files.h"
#include "server/server_state.h"
#include "test_files.h"
#include "test_registry.h"

#include "data/chat_store.h"
#include "i18n.h"
#include "ui/chat/attachment_files.h"
#include "ui/chat/attachment_opener.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(Message)

namespace {

QByteArray pngBytes(QSize size, QColor colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QPoint centreOf(const QQuickItem *item)
{
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

} // namespace

// Message rows in a real engine, fed the records of a real online account (the files and link
// previews come from the test server): what each kind of message shows, what a tap does.
class TestMessageBubble : public QObject, private GroupWithFiles
{
    Q_OBJECT

    std::unique_ptr<BubbleViewFixture> bench()
    {
        auto b = std::make_unique<BubbleViewFixture>();
        if (b->files())
            b->files()->setProperty("repository", QVariant::fromValue<QObject *>(&bob->repo()));
        if (b->previews())
            b->previews()->setProperty("repository", QVariant::fromValue<QObject *>(&bob->repo()));
        return b;
    }
    static QVariantMap incoming()
    {
        return {{u"meId"_s, u"me"_s}, {u"firstInRun"_s, true}, {u"lastInRun"_s, true}};
    }

private Q_SLOTS:
    void initTestCase() { QCoro::waitFor(I18n::instance().load(u"en"_s)); }
    void init()
    {
        startGroup();
    }
    void cleanup()
    {
        system_open::setHandler({});
        stopGroup();
    }

    void buildsEveryKindWithoutWarnings_data()
    {
        QTest::addColumn<Message>("message");
        QTest::addColumn<bool>("mine");
        Message deleted = textMessage(u"m2"_s, u"gone"_s);
        deleted.deleted = true;
        Message undecryptable = textMessage(u"m3"_s, QString());
        undecryptable.text.reset();
        undecryptable.decryptFailed = true;
        Message file = textMessage(u"m4"_s, QString());
        file.text.reset();
        file.attachments = {Attachment{.id = u"a1"_s, .name = u"deck.pdf"_s, .mime = u"application/pdf"_s, .size = 2048}};
        Message image = textMessage(u"m5"_s, u"caption"_s);
        image.attachments = {Attachment{.id = u"a2"_s, .name = u"p.png"_s, .mime = u"image/png"_s, .size = 99}};
        Message reacted = textMessage(u"m6"_s, u"nice"_s, u"me"_s);
        reacted.reactions = {{u"u2"_s, u"👍"_s}, {u"me"_s, u"❤️"_s}};
        reacted.pinned = true;
        reacted.editedAt = reacted.createdAt;
        reacted.status = MessageStatus::read;
        QTest::newRow("incoming text") << textMessage(u"m1"_s, u"Hello there"_s) << false;
        QTest::newRow("own text") << textMessage(u"m1"_s, u"Hello there"_s, u"me"_s) << true;
        QTest::newRow("deleted") << deleted << false;
        QTest::newRow("undecryptable") << undecryptable << false;
        QTest::newRow("file") << file << false;
        QTest::newRow("image with caption") << image << true;
        QTest::newRow("own, pinned, edited, read, reactions") << reacted << true;
    }
    void buildsEveryKindWithoutWarnings()
    {
        QFETCH(Message, message);
        QFETCH(bool, mine);
        auto b = bench();
        QVERIFY2(b->bubble(), qPrintable(b->warnings.join(u'\n')));
        QVariantMap fields = incoming();
        fields[u"isMine"_s] = mine;
        b->show(message, fields);
        QVERIFY(QTest::qWaitForWindowExposed(&b->window()));
        QTRY_VERIFY(b->bubble()->height() > 20);
        QVERIFY2(b->warnings.isEmpty(), qPrintable(b->warnings.join(u'\n')));
    }

    // The meta shares the last line when it fits there, else it stands below the text; it never
    // covers a letter. Lines of growing length go through both cases.
    void metaNeverCoversTheText()
    {
        auto b = bench();
        bool sawShared = false;
        bool sawOwnLine = false;
        for (int letters = 1; letters < 120; letters += 3) {
            b->show(textMessage(u"m1"_s, QString(letters, u'm') + u" m"_s, u"me"_s),
                    {{u"isMine"_s, true}, {u"meId"_s, u"me"_s}, {u"firstInRun"_s, true}, {u"lastInRun"_s, true}});
            QQuickItem *label = b->findAll(u"messageText"_s).value(0);
            QQuickItem *meta = b->findAll(u"textMeta"_s).value(0);
            QVERIFY(label && meta);
            QQuickItem *text = label->parentItem();
            const QRectF metaBox = meta->mapRectToItem(text, QRectF(0, 0, meta->width(), meta->height()));
            if (text->property("metaOnLastLine").toBool()) {
                sawShared = true;
                QVERIFY2(metaBox.left() >= text->property("lastLineEnd").toDouble(), qPrintable(QString::number(letters)));
            } else {
                sawOwnLine = true;
                QVERIFY2(metaBox.top() >= label->height() - 1, qPrintable(QString::number(letters)));
            }
            QVERIFY(text->width() + 19 <= b->findAll(u"bubbleBody"_s).value(0)->width() + 0.5);
        }
        QVERIFY(sawShared && sawOwnLine);
        QVERIFY2(b->warnings.isEmpty(), qPrintable(b->warnings.join(u'\n')));
    }

    // Files not on disk are fetched at once up to 15 MiB; larger ones wait for the download
    // button. A local file that was deleted is fetched again.
    void imagesFetchWithinTheLimit_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("staleLocalPath");
        QTest::addColumn<bool>("atOnce");
        QTest::newRow("exactly 15 MiB") << qint64(15728640) << false << true;
        QTest::newRow("one byte more") << qint64(15728641) << false << false;
        QTest::newRow("local file deleted") << qint64(-1) << true << true;
    }
    void imagesFetchWithinTheLimit()
    {
        QFETCH(qint64, size);
        QFETCH(bool, staleLocalPath);
        QFETCH(bool, atOnce);
        Attachment picture = serve(pngBytes({400, 200}, Qt::red), u"photo.png"_s, u"image/png"_s, size);
        QTemporaryDir gone;
        if (staleLocalPath)
            picture.localPath = gone.filePath(u"photo.png"_s); // never written
        const Message message = filesMessage({picture});
        auto b = bench();
        b->show(message, incoming());
        QQuickItem *download = b->find(u"imageDownload"_s);
        QVERIFY(download);
        if (!atOnce) {
            QTRY_VERIFY(download->isVisible());
            QCOMPARE(downloadsOf(picture), 0);
            QVERIFY(QTest::qWaitForWindowExposed(&b->window()));
            QTest::mouseClick(&b->window(), Qt::LeftButton, {}, centreOf(download));
        }
        QQuickItem *shown = b->find(u"imagePicture"_s);
        QTRY_VERIFY(shown->isVisible());
        QCOMPARE(downloadsOf(picture), 1);
        // Full bubble width, the picture's aspect (2:1) within 80..380.
        QCOMPARE(shown->width(), 320.0);
        QCOMPARE(shown->height(), 160.0);
        QVERIFY(!download->isVisible());
        QVERIFY2(b->warnings.isEmpty(), qPrintable(b->warnings.join(u'\n')));
    }

    void brokenImageShowsTheBrokenBox()
    {
        const Attachment picture = serve("not a picture", u"photo.png"_s, u"image/png"_s);
        const Message message = filesMessage({picture});
        auto b = bench();
        b->show(message, incoming());
        QTRY_VERIFY(b->find(u"imageBroken"_s)->isVisible());
        QCOMPARE(b->find(u"imageWaiting"_s)->height(), 120.0);
    }

    void fileTileShowsItsKindOnceTheFileIsThere()
    {
        const Attachment deck = serve("%PDF-1.4 tiny", u"deck.pdf"_s, u"application/pdf"_s);
        const Message message = filesMessage({deck});
        auto b = bench();
        QSignalSpy opened(b->bubble(), SIGNAL(openAttachment(QVariant)));
        b->show(message, incoming());
        QQuickItem *icon = b->find(u"fileIcon"_s);
        QCOMPARE(icon->property("name").toString(), u"download"_s);
        QCOMPARE(b->find(u"fileName"_s)->property("text").toString(), u"deck.pdf"_s);
        QVERIFY(QTest::qWaitForWindowExposed(&b->window()));
        QTest::mouseClick(&b->window(), Qt::LeftButton, {}, centreOf(b->find(u"fileTapArea"_s)));
        QCOMPARE(opened.size(), 1);
        QCOMPARE(opened.first().first().toMap().value(u"name"_s).toString(), u"deck.pdf"_s);
        // The chat view fetches before it opens; the tile follows.
        QMetaObject::invokeMethod(b->files(), "fetch", Q_ARG(QVariantMap, message_values::fromAttachment(deck)),
                                  Q_ARG(bool, false));
        QTRY_COMPARE(icon->property("name").toString(), u"document"_s);
    }

    void emptyPreviewStillShowsATappableBox()
    {
        const QString url = u"https://example.org/empty"_s;
        server->state().linkPreviews[url] = Json::object();
        QList<QUrl> opened;
        system_open::setHandler([&](const QUrl &u) {
            opened.append(u);
            return true;
        });
        auto b = bench();
        b->show(textMessage(u"m1"_s, u"look "_s + url), incoming());
        QQuickItem *box = b->find(u"previewBox"_s);
        QTRY_VERIFY(b->find(u"linkPreview"_s)->isVisible());
        QVERIFY(box->height() > 0);
        QVERIFY(QTest::qWaitForWindowExposed(&b->window()));
        QTest::mouseClick(&b->window(), Qt::LeftButton, {}, centreOf(box));
        QCOMPARE(opened, QList<QUrl>{QUrl(url)});
    }

    void noPreviewTakesNoRoom()
    {
        auto b = bench();
        QSignalSpy answered(b->previews(), SIGNAL(ready(QString)));
        b->show(textMessage(u"m1"_s, u"look https://example.org/none"_s), incoming());
        QVERIFY(answered.wait());
        QCOMPARE(server->requestsTo("GET", u"/api/v1/link-preview"_s).size(), 1);
        QQuickItem *card = b->find(u"linkPreview"_s);
        QVERIFY(!card->isVisible());
        QCOMPARE(card->height(), 0.0);
    }

    void reactionChipsGroupByEmoji_data()
    {
        QTest::addColumn<bool>("deleted");
        QTest::addColumn<QStringList>("chips");
        QTest::newRow("shown") << false << QStringList{u"👍 3"_s, u"❤️ 1"_s};
        QTest::newRow("deleted shows none") << true << QStringList{};
    }
    void reactionChipsGroupByEmoji()
    {
        QFETCH(bool, deleted);
        QFETCH(QStringList, chips);
        Message message = textMessage(u"m1"_s, u"vote"_s);
        message.reactions = {{u"u2"_s, u"👍"_s}, {u"me"_s, u"👍"_s}, {u"u3"_s, u"❤️"_s}, {u"u4"_s, u"👍"_s}};
        message.deleted = deleted;
        auto b = bench();
        QSignalSpy reacted(b->bubble(), SIGNAL(reacted(QString)));
        b->show(message, incoming());
        QVERIFY(QTest::qWaitForWindowExposed(&b->window()));
        const QList<QQuickItem *> shown = b->findAll(u"reactionChip"_s);
        QStringList labels;
        for (QQuickItem *chip : shown)
            labels << chip->childItems().first()->property("text").toString();
        QCOMPARE(labels, chips);
        if (deleted)
            return;
        // Own: filled with the accent and white text; other: the accent at alpha 36.
        const QColor primary = b->bubble()->property("accentColor").value<QColor>();
        QCOMPARE(shown[0]->property("color").value<QColor>(), primary);
        QCOMPARE(shown[1]->property("color").value<QColor>().alpha(), 36);
        QTest::mouseClick(&b->window(), Qt::LeftButton, {}, centreOf(shown[1]));
        QCOMPARE(reacted.size(), 1);
        QCOMPARE(reacted.first().first().toString(), u"❤️"_s);
    }

    // What stays of a deleted and of an undecryptable message.
    void unreadableMessagesKeepTheirFrame_data()
    {
        QTest::addColumn<bool>("deleted");
        QTest::addColumn<QStringList>("visible");
        QTest::addColumn<QStringList>("hidden");
        QTest::newRow("deleted") << true << QStringList{u"senderName"_s, u"deletedText"_s, u"textMeta"_s}
                                 << QStringList{u"forwardedHeader"_s, u"replyQuote"_s, u"bubbleReactions"_s,
                                                u"fileName"_s, u"bubbleText"_s};
        QTest::newRow("undecryptable") << false
                                       << QStringList{u"senderName"_s, u"forwardedHeader"_s, u"replyQuote"_s,
                                                      u"decryptFailedText"_s, u"bubbleReactions"_s}
                                       << QStringList{u"fileName"_s, u"bubbleText"_s};
    }
    void unreadableMessagesKeepTheirFrame()
    {
        QFETCH(bool, deleted);
        QFETCH(QStringList, visible);
        QFETCH(QStringList, hidden);
        Message message = textMessage(u"m1"_s, u"secret"_s);
        message.deleted = deleted;
        message.decryptFailed = !deleted;
        message.replyToId = u"m0"_s;
        message.forwardedFromId = u"u9"_s;
        message.reactions = {{u"u3"_s, u"👍"_s}};
        message.attachments = {Attachment{.id = u"a1"_s, .name = u"x.pdf"_s, .mime = u"application/pdf"_s}};
        auto b = bench();
        QVariantMap fields = incoming();
        fields[u"isGroup"_s] = true;
        fields[u"showName"_s] = true;
        fields[u"sender"_s] = message_values::fromUser(UserProfile{.id = u"u2"_s, .displayName = u"Ann"_s});
        fields[u"forwardedName"_s] = u"Zed"_s;
        b->show(message, fields);
        for (const QString &name : visible)
            QVERIFY2(!b->findAll(name).isEmpty(), qPrintable(name));
        for (const QString &name : hidden)
            QVERIFY2(b->findAll(name).isEmpty(), qPrintable(name));
    }

    void mouseButtonsFollowTheSelectionMode()
    {
        auto b = bench();
        QQuickItem *row = b->bubble();
        QSignalSpy menu(row, SIGNAL(menuRequested(QPointF, bool)));
        QSignalSpy toggled(row, SIGNAL(toggled()));
        b->show(textMessage(u"m1"_s, u"press me"_s), incoming());
        QVERIFY(QTest::qWaitForWindowExposed(&b->window()));
        const QPoint at = centreOf(b->find(u"bubbleBody"_s));
        QTest::mouseClick(&b->window(), Qt::LeftButton, {}, at);
        QCOMPARE(menu.size(), 0);
        QCOMPARE(toggled.size(), 0);
        QTest::mouseClick(&b->window(), Qt::RightButton, {}, at);
        QCOMPARE(menu.size(), 1);
        QCOMPARE(menu.first().at(1).toBool(), false);
        row->setProperty("selecting", true);
        QTest::mouseClick(&b->window(), Qt::LeftButton, {}, at + QPoint(0, 1));
        QCOMPARE(toggled.size(), 1);
        QVERIFY(b->find(u"selectionCircle"_s)->isVisible());
    }

    // By touch a tap asks for the menu as a sheet, and a long press selects unless the message
    // is deleted (it offers no long press then).
    void touchTapsAndPresses_data()
    {
        QTest::addColumn<bool>("hold");
        QTest::addColumn<bool>("canLongPress");
        QTest::addColumn<int>("menus");
        QTest::addColumn<int>("longPresses");
        QTest::newRow("tap") << false << true << 1 << 0;
        QTest::newRow("long press") << true << true << 0 << 1;
        QTest::newRow("long press, deleted") << true << false << 0 << 0;
    }
    void touchTapsAndPresses()
    {
        QFETCH(bool, hold);
        QFETCH(bool, canLongPress);
        QFETCH(int, menus);
        QFETCH(int, longPresses);
        auto b = bench();
        QQuickItem *row = b->bubble();
        QSignalSpy menu(row, SIGNAL(menuRequested(QPointF, bool)));
        QSignalSpy pressed(row, SIGNAL(longPressed()));
        QVariantMap fields = incoming();
        fields[u"canLongPress"_s] = canLongPress;
        b->show(textMessage(u"m1"_s, u"touch me"_s), fields);
        QVERIFY(QTest::qWaitForWindowExposed(&b->window()));
        static QPointingDevice *touch = QTest::createTouchDevice();
        const QPoint at = centreOf(b->find(u"bubbleBody"_s));
        // The row's tap handler says when the press became long; the row decides what it means.
        QObject *handler = row->findChild<QObject *>(u"primaryTap"_s);
        QVERIFY(handler);
        QSignalSpy handlerLongPress(handler, SIGNAL(longPressed()));
        QTest::touchEvent(&b->window(), touch).press(0, at, &b->window());
        if (hold)
            QTRY_COMPARE(handlerLongPress.size(), 1);
        QTest::touchEvent(&b->window(), touch).release(0, at, &b->window());
        QCOMPARE(menu.size(), menus);
        if (menus)
            QCOMPARE(menu.first().at(1).toBool(), true);
        QCOMPARE(pressed.size(), longPresses);
    }

    void swipeToReplyByTouch_data()
    {
        QTest::addColumn<int>("dx");
        QTest::addColumn<bool>("canSwipe");
        QTest::addColumn<bool>("replied");
        QTest::newRow("200 left replies") << -200 << true << true;
        QTest::newRow("40 left is not enough") << -40 << true << false;
        QTest::newRow("right does nothing") << 200 << true << false;
        QTest::newRow("not offered") << -200 << false << false;
    }
    void swipeToReplyByTouch()
    {
        QFETCH(int, dx);
        QFETCH(bool, canSwipe);
        QFETCH(bool, replied);
        auto b = bench();
        QQuickItem *row = b->bubble();
        QSignalSpy reply(row, SIGNAL(swipeReply()));
        QVariantMap fields = incoming();
        fields[u"canSwipeReply"_s] = canSwipe;
        b->show(textMessage(u"m1"_s, u"swipe me"_s), fields);
        QVERIFY(QTest::qWaitForWindowExposed(&b->window()));
        static QPointingDevice *touch = QTest::createTouchDevice();
        QPoint at = centreOf(b->find(u"bubbleBody"_s)) + QPoint(100, 0);
        QTest::touchEvent(&b->window(), touch).press(0, at, &b->window());
        const int steps = 20;
        double lowest = 0;
        for (int i = 1; i <= steps; ++i) {
            QTest::touchEvent(&b->window(), touch).move(0, at + QPoint(dx * i / steps, 0), &b->window());
            lowest = std::min(lowest, row->property("drag").toDouble());
        }
        QVERIFY(lowest >= -80);
        if (replied)
            QCOMPARE(lowest, -80.0);
        if (dx > 0 || !canSwipe)
            QCOMPARE(lowest, 0.0);
        QTest::touchEvent(&b->window(), touch).release(0, at + QPoint(dx, 0), &b->window());
        QCOMPARE(reply.size(), replied ? 1 : 0);
        QCOMPARE(row->property("drag").toDouble(), 0.0);
    }
};

VARNEL_TEST(TestMessageBubble)
#include "test_message_bubble.moc"
