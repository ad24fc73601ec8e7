// SPDX-License-Identifier: GPL-3.0-or-later
#include "online/online_repository_fixture.h"
#include "server/server_state.h"
#include "temp_database.h"
#include "test_files.h"
#include "test_registry.h"

#include "data/chat_store.h"
#include "repo/local_repository.h"
#include "repo/local_workspace.h"
#include "ui/chat/attachment_files.h"
#include "ui/chat/link_previews.h"
#include "ui/chat/message_values.h"

#include <QCoro/QCoroTask>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

QString statusOf(const AttachmentFiles &files, const QString &id)
{
    return files.state(id).value(u"status"_s).toString();
}

} // namespace

// The chat's attachment files against real repositories: the local profile's files are ready
// at once; online files download with progress, fail with the reason, and can be fetched again.
class TestAttachmentFiles : public QObject, private TwoDevices
{
    Q_OBJECT

    QString _group;
    // Goes on counting across tests, so no two served files share an id.
    int _served = 0;

    // A file the server holds for the group, and the attachment that names it.
    Attachment serve(const QByteArray &bytes, const QString &name, const QString &mime, int64_t size = -1)
    {
        const QString remoteId = u"f-%1"_s.arg(++_served);
        // The file is put straight into the server's state without an upload, so the request log
        // holds only what the tests cause.
        server->state().files[remoteId] =
            ServerFile{remoteId, _group, alice->account().userId, name, mime.toUtf8(), bytes};
        // A size given by the caller is only a claim and may differ from the bytes served; -1
        // means the true length.
        return Attachment{.id = u"a-%1"_s.arg(_served), .messageId = u"m-1"_s, .name = name, .mime = mime,
                          .size = size >= 0 ? size : bytes.size(), .remoteId = remoteId};
    }
    // Counts requests, failed ones included, so a second attempt shows up even if the first
    // brought nothing. The attachment must have a remote id.
    int downloadsOf(const Attachment &a)
    {
        return int(server->requestsTo("GET", u"/api/v1/files/"_s + *a.remoteId).size());
    }

private Q_SLOTS:
    void init()
    {
        startDevices();
        _group = server->createGroup(alice->account(), u"team"_s, {bob->account()});
        // The group reaches Bob's store by syncing; the tests start only once he knows it.
        QTRY_VERIFY(bob->repo().store().getChat(_group, bob->account().userId).has_value());
    }
    void cleanup() { stopDevices(); }

    void localFilesAreReadyAtOnceAndMissingOnesFail()
    {
        QTemporaryDir dir;
        LocalWorkspace workspace(AppDatabase::open(LocalWorkspace::databasePath(dir.path()), TempDatabase::key()),
                                 LocalWorkspace::filesPath(dir.path()));
        const UserProfile ann = workspace.createProfile(u"Ann"_s);
        const UserProfile ben = workspace.createProfile(u"Ben"_s);
        // Two repositories over one workspace play the two profiles: Ann sends and Ben reads the
        // same message.
        LocalDemoRepository asAnn(workspace, ann.id);
        LocalDemoRepository asBen(workspace, ben.id);
        const QString chat = asAnn.openDirectSync(ben.id).id;
        const QString source = dir.filePath(u"notes.txt"_s);
        writeTestFile(source, "local notes");
        // 11 is the length of "local notes" in bytes.
        QCoro::waitFor(asAnn.sendFiles(chat, {PickedFile{source, u"notes.txt"_s, 11, u"text/plain"_s}}));
        const Message sent = QCoro::waitFor(asBen.loadMessages(chat, 1)).first();
        const Attachment attachment = sent.attachments.first();

        AttachmentFiles files;
        files.setRepository(&asBen);
        // Set up before the fetch because a local file is answered during the call itself.
        QSignalSpy changed(&files, &AttachmentFiles::changed);
        files.fetch(message_values::fromAttachment(attachment), false);
        QCOMPARE(statusOf(files, attachment.id), u"ready"_s);
        QCOMPARE(files.state(attachment.id).value(u"path"_s).toString(), *attachment.localPath);
        // Exactly one change and no wait: the file goes to "ready" without passing through
        // "loading".
        QCOMPARE(changed.size(), 1);
        QVERIFY(files.hasLocalFile(message_values::fromAttachment(attachment)));

        // Gone from disk: asked again, and the repository's refusal names the cause.
        QVERIFY(QFile::remove(*attachment.localPath));
        QVERIFY(!files.hasLocalFile(message_values::fromAttachment(attachment)));
        // The earlier "ready" does not settle the matter. The file is looked for on disk again,
        // and since it is gone the repository is asked.
        files.fetch(message_values::fromAttachment(attachment), false);
        QTRY_COMPARE(statusOf(files, attachment.id), u"failed"_s);
        QCOMPARE(files.state(attachment.id).value(u"error"_s).toString(), u"error_file_missing"_s);
    }

    void downloadsWithProgressAndFailsWithTheReason()
    {
        QByteArray content;
        // The bytes vary with their position, so a piece that is lost, repeated or misplaced shows
        // when the content is compared.
        for (int i = 0; i < 400000; ++i)
            content.append(char(i * 13 + i / 5));
        const Attachment attachment = serve(content, u"deck.pdf"_s, u"application/pdf"_s);
        AttachmentFiles files;
        files.setRepository(&bob->repo());
        QStringList seen; // every state the files reported, as "status received/total"
        // The state is read inside the signal, so the list keeps each step and not just the last
        // one.
        connect(&files, &AttachmentFiles::changed, &files, [&](const QString &id) {
            const QVariantMap s = files.state(id);
            seen << s[u"status"_s].toString() + u' ' + s[u"received"_s].toString() + u'/' + s[u"total"_s].toString();
        });

        // Half the body, then nothing: the progress shows the half until the download gives up.
        server->failRequests("GET", u"/api/v1/files/"_s + *attachment.remoteId, ServerFault::StallBody);
        files.fetch(message_values::fromAttachment(attachment), false);
        // "loading" is already set when fetch() returns; this is what lets the second call below
        // see that a download is under way.
        QCOMPARE(statusOf(files, attachment.id), u"loading"_s);
        // Waits for the first bytes, so that the entry copied next shows a download stopped
        // partway.
        QTRY_VERIFY(files.entry(attachment.id).received > 0);
        const AttachmentFiles::Entry stalled = files.entry(attachment.id);
        QCOMPARE(stalled.total, std::optional<qint64>(content.size()));
        QVERIFY(stalled.received < content.size());
        files.fetch(message_values::fromAttachment(attachment), false); // on its way: not asked twice
        // The download has to run into its own time limit first, which may take longer than the
        // usual wait of the macro.
        QTRY_COMPARE_WITH_TIMEOUT(statusOf(files, attachment.id), u"failed"_s, 15000);
        QCOMPARE(files.state(attachment.id).value(u"error"_s).toString(), u"error_offline"_s);
        QCOMPARE(downloadsOf(attachment), 1);

        // Asked again, it arrives whole.
        server->clearFaults();
        // Cleared so that the first entry belongs to the new attempt and not to the failed one.
        seen.clear();
        files.fetch(message_values::fromAttachment(attachment), false);
        QTRY_COMPARE(statusOf(files, attachment.id), u"ready"_s);
        QCOMPARE(readTestFile(files.state(attachment.id).value(u"path"_s).toString()), content);
        // The new attempt counts from 0 of 400000 and does not carry on from the half received
        // before.
        QCOMPARE(seen.first(), u"loading 0/%1"_s.arg(content.size()));
        QCOMPARE(seen.last(), u"ready %1/%1"_s.arg(content.size()));
        QCOMPARE(downloadsOf(attachment), 2);

        // Ready and still there: nothing more is fetched.
        files.fetch(message_values::fromAttachment(attachment), false);
        QCOMPARE(statusOf(files, attachment.id), u"ready"_s);
        // Still two, one for the stalled attempt and one for the whole one: a file that is ready
        // and on disk costs no request.
        QCOMPARE(downloadsOf(attachment), 2);
    }

    void largeFilesWaitForTheUser_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("fetchedAtOnce");
        // The limit is inclusive: 15 × 1024 × 1024 = 15728640 bytes are still fetched without
        // asking.
        QTest::newRow("exactly 15 MiB") << qint64(15728640) << true;
        QTest::newRow("one byte more") << qint64(15728641) << false;
    }
    void largeFilesWaitForTheUser()
    {
        QFETCH(qint64, size);
        QFETCH(bool, fetchedAtOnce);
        // Five bytes are served under the claimed size. The choice thus rests on the size in the
        // attachment, before anything is downloaded, and the test stays quick.
        const Attachment attachment = serve("bytes", u"big.png"_s, u"image/png"_s, size);
        AttachmentFiles files;
        files.setRepository(&bob->repo());
        files.fetch(message_values::fromAttachment(attachment), false);
        if (fetchedAtOnce) {
            QTRY_COMPARE(statusOf(files, attachment.id), u"ready"_s);
            QCOMPARE(downloadsOf(attachment), 1);
            return;
        }
        // "idle" is checked without waiting, together with a count of 0: the call has decided
        // against the download and sent nothing.
        QCOMPARE(statusOf(files, attachment.id), u"idle"_s);
        QCOMPARE(downloadsOf(attachment), 0);
        files.fetch(message_values::fromAttachment(attachment), true); // the download button
        QTRY_COMPARE(statusOf(files, attachment.id), u"ready"_s);
        QCOMPARE(downloadsOf(attachment), 1);
    }

    void previewsAreAskedOncePerUrl()
    {
        const QString url = u"https://example.org/a"_s;
        // The title contains markup on purpose. It has to come out character for character, as
        // plain text.
        server->state().linkPreviews[url] = Json{{"site_name", "Example"}, {"title", "<b>A</b>"}};
        LinkPreviews previews;
        previews.setRepository(&bob->repo());
        QSignalSpy ready(&previews, &LinkPreviews::ready);
        previews.fetch(url);
        // The second call comes while the first is still on its way and has to join it: one signal
        // and one request for both.
        previews.fetch(url);
        QVERIFY(ready.wait());
        QCOMPARE(ready.size(), 1);
        const QVariantMap shown = previews.preview(url).toMap();
        QCOMPARE(shown[u"siteName"_s].toString(), u"Example"_s);
        QCOMPARE(shown[u"title"_s].toString(), u"<b>A</b>"_s);
        QCOMPARE(shown[u"hasImage"_s].toBool(), false);
        QCOMPARE(server->requestsTo("GET", u"/api/v1/link-preview"_s).size(), 1);

        // A link without a preview answers "none" once and is not asked again.
        previews.fetch(u"https://example.org/none"_s);
        // The signal comes for a link without a preview too, so a view knows that the answer is
        // in; the preview itself is then an invalid value.
        QVERIFY(ready.wait());
        QVERIFY(!previews.preview(u"https://example.org/none"_s).isValid());
        previews.fetch(u"https://example.org/none"_s);
        // Two requests in all, one for each address, because the empty answer is remembered like a
        // real one.
        QCOMPARE(server->requestsTo("GET", u"/api/v1/link-preview"_s).size(), 2);
    }
};

VARNEL_TEST(TestAttachmentFiles)
#include "test_attachment_files.moc"
