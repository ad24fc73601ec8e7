// SPDX-License-Identifier: GPL-3.0-or-later
#include "local_chats_fixture.h"
#include "test_files.h"
#include "test_registry.h"

#include "i18n.h"
#include "ui/chat/attachment_opener.h"
#include "ui/chat/message_values.h"
#include "ui/shared_media/shared_content.h"
#include "ui/shared_media/shared_links.h"
#include "ui/shared_media/shared_media_grid.h"
#include "ui/shared_media/shared_media_state.h"

#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// A file for a test message. The name is also its name in the temporary folder and, for anything
// but a picture, its content.
struct File
{
    QString name;
    QString mime;
};

// The label a tab is expected to show: the translated kind, a space and the number of messages,
// not of files.
QString labelled(const QString &key, int count)
{
    return ::tr(key) + u' ' + QString::number(count);
}

QStringList tabLabels(const SharedMediaState &state)
{
    QStringList labels;
    for (const QVariant &tab : state.tabs())
        labels << tab.toMap().value(u"label"_s).toString();
    return labels;
}

} // namespace

// The shared-media section: links as the section finds them, the tabs with their message counts
// and the switch after all four kinds arrived, the grid's cells, the file rows, the reload on a
// change of the chat, and the opening of files.
class TestSharedMedia : public QObject
{
    Q_OBJECT

    LocalChatsFixture _f;
    // Kept for the whole class, so a case that reuses a name such as "a.png" overwrites the
    // earlier file.
    QTemporaryDir _dir;
    // The direct chat between Alice and Boris, opened afresh by init(). Boris sends into it and
    // the section looks at it as Alice.
    QString _chat;

    // As Boris to Alice: one message holding the files.
    void sendFiles(const QList<File> &files, const QString &caption = {})
    {
        QList<PickedFile> picked;
        for (const File &file : files) {
            // Only an image mime produces a real picture, 30 by 20 pixels as PNG. Other files hold
            // their own name as text, so "clip.webm" counts as a video by its mime alone.
            const QString path = _dir.filePath(file.name);
            if (file.mime.startsWith(u"image/"))
                QImage(QSize(30, 20), QImage::Format_RGB32).save(path, "PNG");
            else
                writeTestFile(path, file.name.toUtf8());
            // The size is read after the file was written, so it matches what is on disk.
            picked << PickedFile{path, file.name, QFileInfo(path).size(), file.mime};
        }
        // The caption stays unset when none was given, which is not the same as setting an empty
        // one.
        SendFilesOptions options;
        if (!caption.isEmpty())
            options.caption = caption;
        // Moves time on before each message, so that messages sent in a row differ in time and
        // "newest first" has a definite meaning.
        _f.fixture.clock.advance(1000);
        QCoro::waitFor(_f.asBoris->sendFiles(_chat, picked, options));
    }

    // Opens the section as Alice and hands it over once loaded; the caller owns it and keeps it no
    // longer than the case, since it uses the fixture's repository.
    std::unique_ptr<SharedMediaState> openSection()
    {
        auto state = std::make_unique<SharedMediaState>();
        state->setClock(_f.fixture.clock);
        state->setChatId(_chat);
        // Given last, when the clock and the chat are already set.
        state->setRepository(_f.asAlice.get());
        // On failure QTRY_VERIFY runs a plain return, which does not compile in a function that
        // returns a value; the lambda gives it a void function to leave. After a timeout the case
        // is marked failed, but this function still goes on.
        [&] { QTRY_VERIFY(state->loaded()); }();
        // One more turn for work queued behind the loading, so that the tests see the settled tab.
        QCoreApplication::processEvents();
        return state;
    }

private Q_SLOTS:
    void init()
    {
        _f.start();
        _chat = _f.asAlice->openDirectSync(_f.boris.id).id;
    }
    void cleanup()
    {
        // Both handlers are global, and those of the opening test capture its locals by reference,
        // so they are cleared after each case.
        system_open::setHandler({});
        AttachmentOpener::installSaveAs({});
        _f.stop();
    }

    void linksOfAText_data()
    {
        // The initials stand in the same order as the links, one for each.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("links");
        QTest::addColumn<QStringList>("initials");
        QTest::newRow("trailing punctuation is not part of a link")
            << u"see www.example.org, and https://b.com."_s << QStringList{u"www.example.org"_s, u"https://b.com"_s}
            << QStringList{u"E"_s, u"B"_s};
        // The repeated address ending in x collapses into one; y differs only in its path and
        // stays, which gives the same initial twice.
        QTest::newRow("a link twice in one message is one")
            << u"http://a.io/x http://a.io/x http://a.io/y"_s << QStringList{u"http://a.io/x"_s, u"http://a.io/y"_s}
            << QStringList{u"A"_s, u"A"_s};
        // The no-break space is written as an escape because in the source it would look like an
        // ordinary one.
        QTest::newRow("quotes, guillemets and no-break spaces end a link")
            << u"«https://q.org/a» 'http://r.net' https://s.dev\u00a0next"_s
            << QStringList{u"https://q.org/a"_s, u"http://r.net"_s, u"https://s.dev"_s}
            << QStringList{u"Q"_s, u"R"_s, u"S"_s};
        QTest::newRow("any case starts a link; a capital WWW has no host")
            << u"HTTPS://Big.Example WWW.SHOUT.COM"_s << QStringList{u"HTTPS://Big.Example"_s, u"WWW.SHOUT.COM"_s}
            << QStringList{u"B"_s, QString()};
        QTest::newRow("closing brackets end a link") << u"(https://p.org/x)"_s << QStringList{u"https://p.org/x"_s}
                                                     << QStringList{u"P"_s};
        QTest::newRow("the host's first letter may be more than one code unit")
            << u"https://ünï.example/p"_s << QStringList{u"https://ünï.example/p"_s} << QStringList{u"Ü"_s};
        QTest::newRow("a space ends a link") << u"http://exa mple"_s << QStringList{u"http://exa"_s}
                                                    << QStringList{u"E"_s};
        // "www" without a dot after it does not start a link.
        QTest::newRow("no link") << u"just words. www"_s << QStringList{} << QStringList{};
    }
    void linksOfAText()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, links);
        QFETCH(QStringList, initials);
        QCOMPARE(shared_links::linksIn(text), links);
        QStringList found;
        for (const QString &link : links)
            found << shared_links::hostInitial(link);
        QCOMPARE(found, initials);
        // The opening bracket is never closed, so no host can be read from the address and the
        // placeholder is returned.
        QCOMPARE(shared_links::hostInitial(u"http://[::1"_s), u"?"_s);
    }

    void tabsAndTheirContent_data()
    {
        QTest::addColumn<QStringList>("texts");
        // Each message's files as "name:mime".
        QTest::addColumn<QList<QStringList>>("messages");
        // The tab column is the number of the kind and not a position among the visible tabs;
        // cells counts what the grid holds.
        QTest::addColumn<QStringList>("tabs");
        QTest::addColumn<int>("tab");
        QTest::addColumn<int>("cells");

        const QString png = u"a.png:image/png"_s;
        QTest::newRow("nothing shared: no tabs, no room") << QStringList{u"hello"_s} << QList<QStringList>{}
                                                          << QStringList{} << 0 << 0;
        // Two links in one message count as 1. The only visible tab is the first in the row, yet
        // the value is 2, the number of the links kind.
        QTest::newRow("only links: that tab is chosen after loading")
            << QStringList{u"see https://x.org and https://y.org"_s} << QList<QStringList>{}
            << QStringList{labelled(u"shared_links"_s, 1)} << 2 << 0;
        QTest::newRow("three pictures in one message count one")
            << QStringList{} << QList<QStringList>{{png, u"b.png:image/png"_s, u"c.png:image/png"_s}}
            << QStringList{labelled(u"shared_media"_s, 1)} << 0 << 3;
        // The picture and the video share a message: 1 on the label, 2 cells in the grid. The song
        // and the voice file are separate messages, so audio shows 2. The order of sending does
        // not affect the order of the tabs.
        QTest::newRow("every kind, in the kinds' order")
            << QStringList{u"www.example.org"_s}
            << QList<QStringList>{{u"song.mp3:audio/mpeg"_s}, {u"doc.pdf:application/pdf"_s},
                                  {png, u"clip.webm:video/webm"_s}, {u"voice_1.ogg:audio/ogg"_s}}
            << QStringList{labelled(u"shared_media"_s, 1), labelled(u"shared_files"_s, 1),
                           labelled(u"shared_links"_s, 1), labelled(u"shared_audio"_s, 2)}
            << 0 << 2;
    }
    void tabsAndTheirContent()
    {
        QFETCH(QStringList, texts);
        QFETCH(QList<QStringList>, messages);
        QFETCH(QStringList, tabs);
        QFETCH(int, tab);
        QFETCH(int, cells);
        _f.send(*_f.asBoris, _chat, texts);
        for (const QStringList &files : messages) {
            // Each entry is split at its first colon: "a.png:image/png" gives the name "a.png" and
            // the mime "image/png".
            QList<File> parsed;
            for (const QString &file : files)
                parsed << File{file.section(u':', 0, 0), file.section(u':', 1)};
            sendFiles(parsed);
        }

        const auto state = openSection();
        QCOMPARE(tabLabels(*state), tabs);
        QCOMPARE(state->tab(), tab);
        QCOMPARE(state->empty(), tabs.isEmpty());
        QCOMPARE(state->grid()->rowCount(), cells);
    }

    void fileAudioAndLinkRows()
    {
        _f.send(*_f.asBoris, _chat, {u"first www.one.org\nsecond line"_s});
        sendFiles({{u"voice_7.ogg"_s, u"audio/ogg"_s}});
        // One message with two kinds of file: the files tab must list the report and leave the
        // picture out.
        sendFiles({{u"report.pdf"_s, u"application/pdf"_s}, {u"pic.png"_s, u"image/png"_s}});
        const auto state = openSection();

        state->setTab(int(SharedKind::files));
        QCOMPARE(state->fileRows().size(), 1);
        const QVariantMap pdf = state->fileRows().first().toMap();
        QCOMPARE(pdf.value(u"name"_s).toString(), u"report.pdf"_s);
        // Only the start of the text is compared: the formatted size and the separator after it.
        QVERIFY(pdf.value(u"meta"_s).toString().startsWith(formatBytes(QFileInfo(_dir.filePath(u"report.pdf"_s)).size()) + u" · "_s));
        QCOMPARE(pdf.value(u"audio"_s).toBool(), false);
        // The chat does contain a link, but the link rows stay empty while another tab is chosen.
        QVERIFY(state->linkRows().isEmpty());

        state->setTab(int(SharedKind::audio));
        QCOMPARE(state->fileRows().size(), 1);
        QCOMPARE(state->fileRows().first().toMap().value(u"name"_s).toString(), u"voice_7.ogg"_s);
        QCOMPARE(state->fileRows().first().toMap().value(u"audio"_s).toBool(), true);

        state->setTab(int(SharedKind::links));
        QCOMPARE(state->linkRows().size(), 1);
        const QVariantMap link = state->linkRows().first().toMap();
        QCOMPARE(link.value(u"initial"_s).toString(), u"O"_s);
        // The line break in the message is shown as a space, so the subtitle stays on one line.
        QCOMPARE(link.value(u"subtitle"_s).toString(), u"first www.one.org second line"_s);
    }

    void aNewPictureInTheChatGrowsTheGridInPlace()
    {
        sendFiles({{u"a.png"_s, u"image/png"_s}});
        const auto state = openSection();
        SharedMediaGrid *grid = state->grid();
        QCOMPARE(grid->rowCount(), 1);
        // Asks for the file behind cell 0 and waits for its path. It has to be found before the
        // second picture arrives, or the last check on it would prove nothing.
        grid->want(0);
        QTRY_VERIFY(!grid->pathOf(grid->items().first().id).isEmpty());
        // Remembered by id, because the new picture pushes this cell from index 0 to 1.
        const QString firstId = grid->items().first().id;

        // Both spies start after the first load, so they count only what the second picture
        // causes.
        QSignalSpy inserted(grid, &QAbstractItemModel::rowsInserted);
        QSignalSpy reset(grid, &QAbstractItemModel::modelReset);
        sendFiles({{u"b.png"_s, u"image/png"_s}});
        QTRY_COMPARE(tabLabels(*state), QStringList{labelled(u"shared_media"_s, 2)});
        QCOMPARE(grid->rowCount(), 2);
        // Compares pointers: the model object itself must survive the reload, since a view holds
        // on to it.
        QCOMPARE(state->grid(), grid);
        // The newest first; the old cell stays with the file it found.
        QCOMPARE(grid->items().at(1).id, firstId);
        // A tap opens the attachment its cell now shows.
        QCOMPARE(grid->attachmentAt(1).value(u"id"_s).toString(), firstId);
        // Two cells have the indexes 0 and 1, so 2 is past the end and gives an empty map.
        QVERIFY(grid->attachmentAt(2).isEmpty());
        // One insertion and no reset: a view keeps its existing cell, where a reset would make it
        // rebuild all of them.
        QCOMPARE(inserted.size(), 1);
        QCOMPARE(reset.size(), 0);
        QVERIFY(!grid->pathOf(firstId).isEmpty());

        // Another chat's change is not this section's.
        const QString other = _f.asAlice->openDirectSync(_f.vika.id).id;
        // Created after the other chat was opened, so that only the message sent there could be
        // counted.
        QSignalSpy lists(state.get(), &SharedMediaState::listsChanged);
        _f.send(*_f.asVika, other, {u"https://elsewhere.org"_s});
        // The absence of a signal cannot be waited for, so the event loop gets two turns in which
        // a reload could show itself.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        QVERIFY(lists.isEmpty());
    }

    void openingSendsEachKindItsWay_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("mime");
        // What the system handler will answer. An empty page means that the section asks for no
        // page of its own.
        QTest::addColumn<bool>("systemOpens");
        QTest::addColumn<QString>("page");
        QTest::addColumn<int>("saves");
        QTest::newRow("a picture goes to the viewer") << u"p.png"_s << u"image/png"_s << true << u"image"_s << 0;
        QTest::newRow("a video goes to the player") << u"v.webm"_s << u"video/webm"_s << true << u"video"_s << 0;
        QTest::newRow("a document opens with its program") << u"d.pdf"_s << u"application/pdf"_s << true << QString() << 0;
        // The same document as in the row above, but the system refuses it, so the save dialog has
        // to be called once.
        QTest::newRow("nothing opens it: save instead") << u"d.pdf"_s << u"application/pdf"_s << false << QString() << 1;
    }
    void openingSendsEachKindItsWay()
    {
        QFETCH(QString, name);
        QFETCH(QString, mime);
        QFETCH(bool, systemOpens);
        QFETCH(QString, page);
        QFETCH(int, saves);
        QList<QUrl> opened;
        // Stands in for the desktop: it records the address and answers as the row says, so no
        // program is started.
        system_open::setHandler([&](const QUrl &url) {
            opened << url;
            return systemOpens;
        });
        int saved = 0;
        // Counts the call and answers like a user who accepts the suggested name: "d.pdf" gives
        // "/saved/d.pdf".
        AttachmentOpener::installSaveAs([&saved](QString, QString suggested) -> QCoro::Task<std::optional<QString>> {
            ++saved;
            co_return u"/saved/"_s + suggested;
        });
        sendFiles({{name, mime}});
        const auto state = openSection();
        // The target of the mime tells which list holds the file: what the system opens is under
        // files, the picture and the video under media.
        const QList<Message> shared = QCoro::waitFor(_f.asAlice->sharedMessages(_chat, shared_content::openTarget(mime)
                                                                                       == shared_content::OpenTarget::system
                                                                                   ? SharedKind::files : SharedKind::media));
        QCOMPARE(shared.size(), 1);
        // Must exist before open() is called, or a page requested at once would be missed.
        QSignalSpy pages(state.get(), &SharedMediaState::pageRequested);
        state->open(message_values::fromAttachment(shared.first().attachments.first()));
        if (!page.isEmpty()) {
            // The signal carries the page, a local path and the file's name; the path must already
            // point to an existing file.
            QTRY_COMPARE(pages.size(), 1);
            QCOMPARE(pages.first().at(0).toString(), page);
            QVERIFY(QFileInfo(pages.first().at(1).toString()).isFile());
            QCOMPARE(pages.first().at(2).toString(), name);
            // The handler would have accepted the file, so this shows that it was not even asked.
            QVERIFY(opened.isEmpty());
            return;
        }
        // Also 1 in the refused row: the system is tried first, and only its refusal leads to
        // saving.
        QTRY_COMPARE(opened.size(), 1);
        QTRY_COMPARE(saved, saves);
        if (saves)
            QTRY_COMPARE(_f.host.snacks, QStringList{::tr(u"saved_to"_s, {{u"path"_s, u"/saved/"_s + name}})});
        QVERIFY(pages.isEmpty());
    }
};

VARNEL_TEST(TestSharedMedia)
#include "test_shared_media.moc"
