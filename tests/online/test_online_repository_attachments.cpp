// SPDX-License-Identifier: GPL-3.0-or-later
#include "async_test.h"
#include "core/crypto.h"
#include "data/chat_store.h"
#include "online_repository_fixture.h"
#include "server/server_state.h"
#include "test_files.h"
#include "test_registry.h"

#include <QDirIterator>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// Every file below the folder, relative to it.
QStringList filesBelow(const QString &folder)
{
    QStringList found;
    // Hidden and system files are listed too, so a leftover temporary file cannot escape the
    // checks. Empty folders do not show up, and a folder that does not exist gives an empty list.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        found << QDir(folder).relativeFilePath(it.next());
    // The iterator promises no order, so sorting makes the lists comparable.
    found.sort();
    return found;
}

bool isInside(const QString &folder, const QString &path)
{
    // Canonical paths have links and ".." resolved, and they are empty for something that does not
    // exist. An empty base has to be ruled out because "/" alone would match any absolute Unix
    // path. The added slash keeps a neighbour such as "files2" from counting as inside "files".
    const QString base = QFileInfo(folder).canonicalFilePath();
    const QString resolved = QFileInfo(path).canonicalFilePath();
    return !base.isEmpty() && resolved.startsWith(base + QLatin1Char('/'));
}

QByteArray sampleContent()
{
    // The bytes are the same on each call, and the i / 7 term keeps the pattern from simply
    // repeating every 256 bytes: index 1 gives 31 and index 7 gives 217 + 1 = 218. The largest sum
    // is about 40 million, well within an int.
    QByteArray content;
    // More than one cipher chunk, so that a cut or a flipped byte lands inside the file.
    for (int i = 0; i < 1300000; ++i)
        content.append(char(i * 31 + i / 7));
    return content;
}

} // namespace

// Attachment downloads: failures leave nothing behind under the attachment's name and can be
// tried again; ids and names from outside never lead a file out of the account's folder.
class TestOnlineRepositoryAttachments : public QObject, private TwoDevices
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        // The chat is created on the server, so each device has to learn of it by itself. Waiting
        // until both stores hold it means that a test can send at once.
        startDevices();
        chat = server->createDirectChat(alice->account(), bob->account());
        QTRY_VERIFY(alice->repo().store().getChat(chat, alice->account().userId).has_value());
        QTRY_VERIFY(bob->repo().store().getChat(chat, bob->account().userId).has_value());
    }
    void cleanup() { stopDevices(); }

    void failedDownloadKeepsNoFileAndCanBeRetried_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("error");
        // The error tells the causes apart: trouble on the connection counts as offline, bytes
        // that arrive but do not decrypt are a file error, and a missing file is reported as not
        // found.
        QTest::newRow("body stalls") << "stall" << "RepositoryException(error_offline)";
        QTest::newRow("connection dropped") << "drop" << "RepositoryException(error_offline)";
        QTest::newRow("ciphertext tampered") << "tamper" << "RepositoryException(error_decrypt_file)";
        QTest::newRow("ciphertext cut") << "cut" << "RepositoryException(error_decrypt_file)";
        QTest::newRow("file gone on the server") << "gone" << "RepositoryException(error_not_found)";
    }
    void failedDownloadKeepsNoFileAndCanBeRetried()
    {
        QFETCH(QString, failure);
        QFETCH(QString, error);
        const QByteArray content = sampleContent();
        const Attachment received = bobSends(content, QStringLiteral("holiday.mp4"));
        QVERIFY(received.remoteId);
        const QString route = QStringLiteral("/api/v1/files/") + *received.remoteId;
        // This refers to the bytes inside the server's own entry, so changing it changes what is
        // served. Erasing the entry in the "gone" case leaves the reference dangling, which is why
        // the restore below looks the entry up again.
        QByteArray &stored = server->state().files.at(*received.remoteId).bytes;
        const QByteArray original = stored;
        if (failure == u"stall")
            server->failRequests("GET", route, ServerFault::StallBody);
        if (failure == u"drop")
            server->failRequests("GET", route, ServerFault::Drop, 4);
        // Flipping one bit in the middle keeps the length, so only the decryption can notice the
        // damage. The "cut" case instead drops the last third, roughly 433,000 of 1.3 million
        // bytes.
        if (failure == u"tamper")
            stored[stored.size() / 2] = char(stored[stored.size() / 2] ^ 0x20);
        if (failure == u"cut")
            stored.chop(stored.size() / 3);
        ServerFile kept;
        if (failure == u"gone") {
            kept = server->state().files.at(*received.remoteId);
            server->state().files.erase(*received.remoteId);
        }

        QCOMPARE(outcomeOf(alice->repo().attachmentPath(received)), error);
        // The whole files folder is checked, not just the final name, so a partial download under
        // another name fails the test as well.
        QCOMPARE(filesBelow(alice->repo().filesDir()), QStringList());
        QVERIFY(!alice->repo().store().getAttachment(received.id)->localPath);

        server->clearFaults();
        if (failure == u"gone")
            server->state().files[*received.remoteId] = kept;
        else
            server->state().files.at(*received.remoteId).bytes = original;
        // The same attachment value is used again: a failure must not be remembered in a way that
        // blocks the next attempt.
        const QString path = QCoro::waitFor(alice->repo().attachmentPath(received));
        QCOMPARE(readTestFile(path), content);
        QCOMPARE(QFileInfo(path).fileName(), QStringLiteral("holiday.mp4"));
        // Exactly one file may exist after the retry, so nothing is left from the first attempt
        // either.
        QCOMPARE(filesBelow(alice->repo().filesDir()), QStringList{QDir(alice->repo().filesDir()).relativeFilePath(path)});
        QCOMPARE(alice->repo().store().getAttachment(received.id)->localPath, path);
    }

    // The older whole-file form (a nonce field without "v2:") still opens, on the worker; a
    // tampered one fails like any other and leaves nothing behind.
    void legacyAttachmentDownloads_data()
    {
        QTest::addColumn<bool>("tampered");
        QTest::newRow("whole") << false;
        QTest::newRow("tampered") << true;
    }
    void legacyAttachmentDownloads()
    {
        QFETCH(bool, tampered);
        // A normal send creates the message and the attachment row. The server's bytes, the key
        // and the nonce are then replaced, the latter two only in this local copy, so the download
        // has to use the values passed in and not those in the stored row.
        Attachment received = bobSends("replaced below", QStringLiteral("old.bin"));
        QVERIFY(received.remoteId);
        const QByteArray content = sampleContent();
        const QByteArray key = crypto::randomBytes(32);
        const QByteArray nonce = crypto::randomBytes(12);
        const crypto::Sealed sealed = crypto::aes256GcmEncrypt(key, nonce, content);
        // The older layout is the ciphertext of the whole file followed directly by its GCM tag.
        // One flipped bit makes the tag check fail.
        QByteArray file = sealed.ciphertext + sealed.tag;
        if (tampered)
            file[file.size() / 2] = char(file[file.size() / 2] ^ 0x20);
        server->state().files.at(*received.remoteId).bytes = file;
        received.encKey = QString::fromLatin1(key.toBase64());
        // Plain base64 has no colon in its alphabet, so this nonce can never be mistaken for one
        // that starts with "v2:".
        received.encNonce = QString::fromLatin1(nonce.toBase64());

        const QString outcome = outcomeOf(alice->repo().attachmentPath(received));
        if (tampered) {
            QCOMPARE(outcome, QStringLiteral("RepositoryException(error_decrypt_file)"));
            QCOMPARE(filesBelow(alice->repo().filesDir()), QStringList());
            QVERIFY(!alice->repo().store().getAttachment(received.id)->localPath);
        } else {
            QCOMPARE(readTestFile(outcome), content);
            QCOMPARE(QFileInfo(outcome).fileName(), QStringLiteral("old.bin"));
            QCOMPARE(alice->repo().store().getAttachment(received.id)->localPath, outcome);
        }
    }

    void concurrentCallsShareOneDownload()
    {
        const QByteArray content = sampleContent();
        const Attachment received = bobSends(content, QStringLiteral("deck.pdf"));
        // A QCoro task starts running when it is called, so both calls are under way before either
        // is waited for. The second has to join the first, and a single GET is the proof.
        QCoro::Task<QString> first = alice->repo().attachmentPath(received);
        QCoro::Task<QString> second = alice->repo().attachmentPath(received);
        const QString a = outcomeOf(std::move(first));
        const QString b = outcomeOf(std::move(second));
        QCOMPARE(a, b);
        QCOMPARE(readTestFile(a), content);
        QCOMPARE(server->requestsTo("GET", QStringLiteral("/api/v1/files/") + *received.remoteId).size(), 1);
        // Known from the stored row now: no request at all.
        Attachment again = received;
        // The path is removed from the copy only, so the answer has to come from the row in the
        // store.
        again.localPath.reset();
        QCOMPARE(QCoro::waitFor(alice->repo().attachmentPath(again)), a);
        QCOMPARE(server->requestsTo("GET", QStringLiteral("/api/v1/files/") + *received.remoteId).size(), 1);
    }

    void outsideIdsAndNamesStayInTheFilesFolder_data()
    {
        // The same text is used as the attachment's id (its folder) and as its name (its file).
        QTest::addColumn<QString>("outside");
        QTest::addColumn<QString>("fileName"); // empty: only checked for length
        QTest::newRow("parent and name") << "../x" << "x";
        QTest::newRow("parent") << ".." << "file";
        QTest::newRow("slash") << "a/b" << "b";
        QTest::newRow("backslash") << "a\\b" << "b";
        // A backslash separates parts just as a slash does, whatever the platform, so the last
        // part is left. Reserved names and the colon are defused with an underscore, and a name
        // with nothing usable left becomes "file".
        QTest::newRow("windows parents") << "..\\..\\evil.exe" << "evil.exe";
        QTest::newRow("device name") << "con" << "con_";
        QTest::newRow("drive") << "C:x" << "C_x";
        QTest::newRow("empty") << "" << "file";
        // The name has 296 + 4 = 300 characters. It has to shrink to at most 200 bytes of UTF-8
        // and still end in ".txt".
        QTest::newRow("very long") << QString(296, u'n') + QStringLiteral(".txt") << QString();
        QTest::newRow("encoded dots") << "%2e%2e" << "%2e%2e";
    }
    void outsideIdsAndNamesStayInTheFilesFolder()
    {
        QFETCH(QString, outside);
        QFETCH(QString, fileName);
        const QString group = server->createGroup(alice->account(), QStringLiteral("team"), {bob->account()});
        QTRY_VERIFY(alice->repo().store().getChat(group, alice->account().userId).has_value());
        const QByteArray content("plain bytes from the server");
        // The server's id is a harmless "f-1", so only the attachment's own id and name are put to
        // the test. The attachment has no key, and the bytes are expected back unchanged.
        server->state().files[QStringLiteral("f-1")] =
            ServerFile{QStringLiteral("f-1"), group, bob->account().userId, outside, "text/plain", content};
        Attachment attachment;
        attachment.id = outside;
        attachment.messageId = QStringLiteral("m-1");
        attachment.name = outside;
        attachment.mime = QStringLiteral("text/plain");
        attachment.size = content.size();
        attachment.remoteId = QStringLiteral("f-1");

        const QString path = QCoro::waitFor(alice->repo().attachmentPath(attachment));
        QCOMPARE(readTestFile(path), content);
        const QString files = alice->repo().filesDir();
        QVERIFY2(isInside(files, path), qPrintable(path));
        // One folder of its own, then the file.
        const QStringList parts = QDir(files).relativeFilePath(path).split(QLatin1Char('/'));
        QCOMPARE(parts.size(), 2);
        // The folder comes from the same outside text, so it needs its own check: the rows "con",
        // ".." and the empty one must not be used as they are.
        QVERIFY(parts[0] != QLatin1String("con") && parts[0] != QLatin1String("..") && !parts[0].isEmpty());
        if (!fileName.isEmpty())
            QCOMPARE(parts[1], fileName);
        QVERIFY(parts[1].toUtf8().size() <= 200);
        // The extension matters only for the long row, the one without an expected name; the other
        // rows pass through the second condition.
        QVERIFY(parts[1].endsWith(QLatin1String(".txt")) || fileName.size() > 0);
        // Nothing beside the files folder but the database.
        for (const QString &file : filesBelow(alice->folder()))
            QVERIFY2(file.startsWith(QLatin1String("files/")) || file.startsWith(QLatin1String("cache.db")), qPrintable(file));
        QCOMPARE(filesBelow(files).size(), 1);
    }

    void outsideServerIdsStayOneUrlSegment_data()
    {
        QTest::addColumn<QString>("remoteId");
        QTest::addColumn<QByteArray>("target"); // empty: refused before any request
        QTest::addColumn<QString>("error");
        // Reserved characters are percent-encoded, so "/" becomes %2F and "?" becomes %3F, and the
        // text cannot open a new segment or a query. A percent sign is itself encoded: "%2e"
        // becomes "%252e" and is not read as a dot.
        QTest::newRow("parent and query") << "../me?x" << QByteArray("/api/v1/files/..%2Fme%3Fx")
                                          << "RepositoryException(error_not_found)";
        QTest::newRow("encoded dots") << "%2e%2e" << QByteArray("/api/v1/files/%252e%252e")
                                      << "RepositoryException(error_not_found)";
        QTest::newRow("fragment") << "x#y" << QByteArray("/api/v1/files/x%23y") << "RepositoryException(error_not_found)";
        // Encoding cannot help here, because dots need none and a dot segment is resolved away in
        // a URL; an empty id would leave no segment at all. These are refused locally, hence the
        // different error.
        QTest::newRow("dot dot") << ".." << QByteArray() << "RepositoryException(error_file_missing)";
        QTest::newRow("dot") << "." << QByteArray() << "RepositoryException(error_file_missing)";
        QTest::newRow("empty") << "" << QByteArray() << "RepositoryException(error_file_missing)";
    }
    void outsideServerIdsStayOneUrlSegment()
    {
        QFETCH(QString, remoteId);
        QFETCH(QByteArray, target);
        QFETCH(QString, error);
        Attachment attachment;
        attachment.id = QStringLiteral("a-1");
        attachment.messageId = QStringLiteral("m-1");
        attachment.name = QStringLiteral("x.txt");
        attachment.remoteId = remoteId;
        // Requests from the start of the devices are dropped, and the loop below filters out
        // whatever they still send in the background.
        server->clearRequests();
        QCOMPARE(outcomeOf(alice->repo().attachmentPath(attachment)), error);
        QList<QByteArray> targets;
        for (const RecordedRequest &r : server->requests()) {
            if (r.method == "GET" && r.rawTarget.startsWith("/api/v1/files"))
                targets << r.rawTarget;
        }
        QCOMPARE(targets, target.isEmpty() ? QList<QByteArray>() : QList<QByteArray>{target});
        QCOMPARE(filesBelow(alice->repo().filesDir()), QStringList());
    }

private:
    // Bob sends a file in the direct chat; the attachment as alice received it, not downloaded.
    Attachment bobSends(const QByteArray &content, const QString &name)
    {
        const QString source = pick.filePath(name);
        writeTestFile(source, content);
        const PickedFile file{source, name, content.size(), QStringLiteral("application/octet-stream")};
        QCoro::waitFor(bob->repo().sendFiles(chat, {file}));
        // The upload being finished does not mean that alice has seen the message, so her store is
        // polled until the file message is the last one.
        const bool arrived = QTest::qWaitFor([&] {
            const auto last = alice->lastMessage(chat);
            return last && last->kind == QStringLiteral("file") && !last->attachments.isEmpty();
        }, 30000); // a megabyte encrypted, uploaded and fetched takes a while under the sanitizers
        // A timeout gives an empty attachment without a remoteId. QVERIFY cannot be used here, as
        // it returns without a value; callers check remoteId instead.
        return arrived ? alice->lastMessage(chat)->attachments.first() : Attachment{};
    }

    // The folder lives as long as the test object, so the picked files outlast the sends that read
    // them.
    QTemporaryDir pick;
    QString chat;
};

VARNEL_TEST(TestOnlineRepositoryAttachments)
#include "test_online_repository_attachments.moc"
