// SPDX-License-Identifier: GPL-3.0-or-later
#include "async_test.h"
#include "test_registry.h"
#include "updater_fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// How the digest handed to the download relates to the package.
enum class Digest { lower, upper, wrong, malformed, empty };

// Makes the digest from the package's real one. The wrong digest is well formed, 64 digits that do
// not match, so it is refused only after the download; the malformed one is a digit short and can
// be refused before any request.
QString digestFor(const PackageServing &serving, Digest kind)
{
    const QString right = serving.sha256();
    switch (kind) {
    case Digest::lower: return right;
    case Digest::upper: return right.toUpper();
    case Digest::wrong: return QString(64, u'0');
    case Digest::malformed: return right.left(63);
    case Digest::empty: return {};
    }
    // Reached only by a number outside the enum, which is possible because the data rows carry the
    // kind as an int.
    return {};
}

// Hidden files are listed too, so a leftover under a dotted name would show. Sorting makes the
// list comparable, and a folder that does not exist gives an empty list, equal to one without
// files.
QStringList folderEntries(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

} // namespace

// Runs Updater against a test server, with a server and fixture created anew in each row, so no
// file or request carries over. Each result is read as text: the path of the finished file, or the
// error.
class TestUpdaterDownload : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void download_data()
    {
        QTest::addColumn<QString>("served");      // "a": served at /packages/a; "": nothing there
        QTest::addColumn<qint64>("bodySize");
        QTest::addColumn<bool>("sendLength");
        QTest::addColumn<qint64>("dropAfter");
        QTest::addColumn<QString>("redirect");   // "https", "http", "file" or ""
        QTest::addColumn<qint64>("manifestSize");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<int>("digest");
        QTest::addColumn<QString>("outcome");    // a file name in "vr_update", or the error; "*" ends a prefix
        QTest::addColumn<bool>("requested");
        QTest::addColumn<QStringList>("left");   // the files left in "vr_update"
        QTest::addColumn<QString>("lastProgress");

        const QStringList none;
        const QString downloadFailed = u"UpdateException(update_error_download, )"_s;
        const QString checksumFailed = u"UpdateException(update_error_checksum, )"_s;
        QTest::newRow("lower-case digest") << u"a"_s << qint64(3000) << true << qint64(-1) << QString() << qint64(3000)
                                           << u"v.zip"_s << int(Digest::lower) << u"v.zip"_s << true
                                           << QStringList{u"v.zip"_s} << u"3000/3000"_s;
        QTest::newRow("upper-case digest") << u"a"_s << qint64(3000) << true << qint64(-1) << QString() << qint64(3000)
                                           << u"v.zip"_s << int(Digest::upper) << u"v.zip"_s << true
                                           << QStringList{u"v.zip"_s} << u"3000/3000"_s;
        // The form of the digest is checked before anything else happens: no request goes out and
        // no file is created.
        QTest::newRow("malformed digest: nothing sent")
            << u"a"_s << qint64(3000) << true << qint64(-1) << QString() << qint64(3000) << u"v.zip"_s
            << int(Digest::malformed) << checksumFailed << false << none << QString();
        QTest::newRow("empty digest: nothing sent")
            << u"a"_s << qint64(3000) << true << qint64(-1) << QString() << qint64(3000) << u"v.zip"_s
            << int(Digest::empty) << checksumFailed << false << none << QString();
        // Nothing is registered on the server for this row. A transfer that fails after the
        // request leaves its file in the folder, here and in the rows below; a digest mismatch is
        // the case that removes it.
        QTest::newRow("404") << QString() << qint64(0) << true << qint64(-1) << QString() << qint64(3000) << u"v.zip"_s
                             << int(Digest::lower) << u"UpdateException(update_error_download, HTTP 404)"_s << true
                             << QStringList{u"v.zip"_s} << QString();
        // The manifest says 12 and the response 3000; the response wins, both as the limit and as
        // the total in the progress.
        QTest::newRow("content length replaces the manifest size")
            << u"a"_s << qint64(3000) << true << qint64(-1) << QString() << qint64(12) << u"v.zip"_s
            << int(Digest::lower) << u"v.zip"_s << true << QStringList{u"v.zip"_s} << u"3000/3000"_s;
        // A total of 0 tells the progress callback that the size is unknown.
        QTest::newRow("no length, no size: indeterminate")
            << u"a"_s << qint64(3000) << false << qint64(-1) << QString() << qint64(0) << u"v.zip"_s
            << int(Digest::lower) << u"v.zip"_s << true << QStringList{u"v.zip"_s} << u"3000/0"_s;
        // Without a length in the response the manifest's 2999 is the limit, and the 3000-byte
        // body goes one byte past it.
        QTest::newRow("no length, smaller size: stops past it")
            << u"a"_s << qint64(3000) << false << qint64(-1) << QString() << qint64(2999) << u"v.zip"_s
            << int(Digest::lower) << downloadFailed << true << QStringList{u"v.zip"_s} << QString();
        // All 3000 bytes arrive and are reported, and only the end of the body shows that one is
        // missing.
        QTest::newRow("no length, larger size: too short")
            << u"a"_s << qint64(3000) << false << qint64(-1) << QString() << qint64(3001) << u"v.zip"_s
            << int(Digest::lower) << downloadFailed << true << QStringList{u"v.zip"_s} << u"3000/3001"_s;
        // The connection drops at 30000 of 60000 bytes. The rest of the message comes from the
        // network layer, so only its beginning is compared.
        QTest::newRow("cut short") << u"a"_s << qint64(60000) << true << qint64(30000) << QString() << qint64(60000)
                                   << u"v.zip"_s << int(Digest::lower) << u"UpdateException(update_error_download, *"_s
                                   << true << QStringList{u"v.zip"_s} << QString();
        // The digest can only be compared once the whole body is there, hence the full progress
        // before the error.
        QTest::newRow("digest mismatch leaves nothing")
            << u"a"_s << qint64(3000) << true << qint64(-1) << QString() << qint64(3000) << u"v.zip"_s
            << int(Digest::wrong) << checksumFailed << true << none << u"3000/3000"_s;
        // With neither a length nor a manifest size, the bytes are counted as they come and the
        // transfer stops at the fixed bound.
        QTest::newRow("no length past the unknown-size bound")
            << u"a"_s << UpdaterFixture::kUnknownSizeLimit * 3 << false << qint64(-1) << QString() << qint64(0)
            << u"v.zip"_s << int(Digest::lower) << downloadFailed << true << QStringList{u"v.zip"_s} << QString();
        // One byte above the bound is enough for refusal when the response announces its length.
        QTest::newRow("announced length above the bound")
            << u"a"_s << UpdaterFixture::kUnknownSizeLimit + 1 << true << qint64(-1) << QString() << qint64(0)
            << u"v.zip"_s << int(Digest::lower) << downloadFailed << true << QStringList{u"v.zip"_s} << QString();
        // The manifest's own size is held to the same bound, and before the request, although the
        // body here would be only 3000 bytes.
        QTest::newRow("manifest size above the bound: nothing sent")
            << u"a"_s << qint64(3000) << true << qint64(-1) << QString() << UpdaterFixture::kUnknownSizeLimit + 1
            << u"v.zip"_s << int(Digest::lower) << downloadFailed << false << none << QString();
        QTest::newRow("redirect to https") << u"a"_s << qint64(3000) << true << qint64(-1) << u"https"_s << qint64(3000)
                                           << u"v.zip"_s << int(Digest::lower) << u"v.zip"_s << true
                                           << QStringList{u"v.zip"_s} << u"3000/3000"_s;
        // The first address is https and is asked, so a request is recorded; it is the step to
        // http that is refused.
        QTest::newRow("redirect to http refused")
            << u"a"_s << qint64(3000) << true << qint64(-1) << u"http"_s << qint64(3000) << u"v.zip"_s
            << int(Digest::lower) << u"UpdateException(update_error_download, redirect to a non-https address)"_s
            << true << QStringList{u"v.zip"_s} << QString();
        QTest::newRow("redirect to a file refused")
            << u"a"_s << qint64(3000) << true << qint64(-1) << u"file"_s << qint64(3000) << u"v.zip"_s
            << int(Digest::lower) << u"UpdateException(update_error_download, *"_s
            << true << QStringList{u"v.zip"_s} << QString();
        // A backslash counts as a separator on every platform, so only the part after the last one
        // is kept: "x.exe".
        QTest::newRow("name climbing out") << u"a"_s << qint64(10) << true << qint64(-1) << QString() << qint64(10)
                                           << u"..\\x.exe"_s << int(Digest::lower) << u"x.exe"_s << true
                                           << QStringList{u"x.exe"_s} << u"10/10"_s;
        // The colon is replaced and not cut at, so "C:x" becomes "C_x" and cannot name a drive.
        QTest::newRow("drive-relative name") << u"a"_s << qint64(10) << true << qint64(-1) << QString() << qint64(10)
                                             << u"C:x"_s << int(Digest::lower) << u"C_x"_s << true
                                             << QStringList{u"C_x"_s} << u"10/10"_s;
        // With no name left to use, the file is called "file".
        QTest::newRow("empty name") << u"a"_s << qint64(10) << true << qint64(-1) << QString() << qint64(10) << QString()
                                    << int(Digest::lower) << u"file"_s << true << QStringList{u"file"_s} << u"10/10"_s;
    }

    void download()
    {
        QFETCH(QString, served);
        QFETCH(qint64, bodySize);
        QFETCH(bool, sendLength);
        QFETCH(qint64, dropAfter);
        QFETCH(QString, redirect);
        QFETCH(qint64, manifestSize);
        QFETCH(QString, fileName);
        QFETCH(int, digest);
        QFETCH(QString, outcome);
        QFETCH(bool, requested);
        QFETCH(QStringList, left);
        QFETCH(QString, lastProgress);

        TestServer server;
        UpdaterFixture fixture;
        PackageServing serving;
        serving.generatedSize = bodySize;
        serving.sendLength = sendLength;
        serving.dropAfter = dropAfter;
        QString path = u"a"_s;
        // The package is served at "real", and "a" sends the client there when the row asks for a
        // redirect. Rows without a redirect ask for "real" directly, and a row that serves nothing
        // asks for the unregistered "a".
        if (!served.isEmpty()) {
            server.setUpdatePackage(u"real"_s, serving);
            PackageServing first = serving;
            if (redirect == u"https")
                first.redirectTo = server.packageUrl(u"real"_s).toString();
            else if (redirect == u"http")
                first.redirectTo = u"http://127.0.0.1:"_s + QString::number(server.port()) + u"/packages/real"_s;
            else if (redirect == u"file")
                first.redirectTo = QUrl::fromLocalFile(fixture.temp.filePath(u"elsewhere.zip"_s)).toString();
            else
                path = u"real"_s;
            server.setUpdatePackage(u"a"_s, first);
        }

        Updater updater = fixture.updater();
        QString progress;
        // Keeps only the latest report. It writes to a local by reference, which holds because
        // outcomeOf waits for the download to end.
        const Updater::Progress record = [&progress](qint64 received, qint64 total) {
            progress = QString::number(received) + u'/' + QString::number(total);
        };
        const QString result = outcomeOf(updater.download(server.packageUrl(path), manifestSize, fileName,
                                                          digestFor(serving, Digest(digest)), record, nullptr));
        // Besides the prefix at least three more characters are needed, so an error with an empty
        // message, which adds just the closing bracket, fails.
        if (outcome.endsWith(u'*'))
            QVERIFY2(result.startsWith(outcome.chopped(1)) && result.size() > outcome.size() + 1, qPrintable(result));
        else if (outcome.startsWith(u"UpdateException"))
            QCOMPARE(result, outcome);
        else
            QCOMPARE(result, QDir(updater.downloadFolder()).filePath(outcome));
        // An empty column means the progress is not checked, not that none was reported.
        if (!lastProgress.isEmpty())
            QCOMPARE(progress, lastProgress);

        QCOMPARE(!server.requests().isEmpty(), requested);
        // No request may carry an Authorization header, the one that follows a redirect included.
        for (const RecordedRequest &request : server.requests())
            QVERIFY2(request.authorization.isEmpty(), request.authorization.constData());
        QCOMPARE(folderEntries(updater.downloadFolder()), left);
        if (!outcome.startsWith(u"UpdateException")) {
            QFile file(result);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QVERIFY(file.readAll() == serving.slice(0, bodySize));
            // Neither group nor others may have any right on the folder or the file, so other
            // accounts on the computer cannot read or swap the package.
            const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup
                                              | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
            QCOMPARE(QFileInfo(updater.downloadFolder()).permissions() & others, QFile::Permissions());
            QCOMPARE(QFileInfo(result).permissions() & others, QFile::Permissions());
        }
    }

    // Cancel ends the download at once, also while the server sends nothing; without it the
    // head and gap limits end a stall.
    void stallsAndCancel_data()
    {
        QTest::addColumn<QString>("stall");   // "none", "head" or "body"
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<bool>("partialLeft");

        const QString cancelled = u"UpdateException(update_cancelled, )"_s;
        const QString timedOut = u"UpdateException(update_error_download, no answer in time)"_s;
        QTest::newRow("cancel after the first chunk") << u"none"_s << true << cancelled << true;
        QTest::newRow("cancel in a head stall") << u"head"_s << true << cancelled << true;
        QTest::newRow("cancel in a body stall") << u"body"_s << true << cancelled << true;
        QTest::newRow("head stall runs out") << u"head"_s << false << timedOut << true;
        QTest::newRow("body stall runs out") << u"body"_s << false << timedOut << true;
    }

    void stallsAndCancel()
    {
        QFETCH(QString, stall);
        QFETCH(bool, cancel);
        QFETCH(QString, outcome);
        QFETCH(bool, partialLeft);

        TestServer server;
        UpdaterFixture fixture;
        // 8 MiB, twice the 4 MiB body. The download below is given no manifest size, so this keeps
        // the size bound from ending it before the stall or the cancel does.
        fixture.unknownSizeLimit = 8 << 20;
        PackageServing serving;
        serving.generatedSize = 4 << 20;
        if (stall == u"body")
            serving.stallAfter = 100000;
        server.setUpdatePackage(u"p"_s, serving);
        if (stall == u"head")
            server.failRequests("GET", u"/packages/p"_s, ServerFault::StallHead);

        Updater updater = fixture.updater();
        // Shared by the test, the progress callback and the download, so it lives as long as the
        // last of them needs it.
        const auto control = std::make_shared<DownloadCancel>();
        qint64 received = 0;
        // The first row cancels from inside the first chunk's progress.
        const bool cancelAtFirstChunk = cancel && stall == u"none";
        const Updater::Progress record = [&received, control, cancelAtFirstChunk](qint64 bytes, qint64) {
            received = bytes;
            if (cancelAtFirstChunk && !control->cancelled())
                control->cancel();
        };
        // The task starts running at the call and is kept here unfinished, so that the test can
        // wait for the stall and cancel in the middle of it.
        QCoro::Task<QString> task = updater.download(server.packageUrl(u"p"_s), 0, u"p.zip"_s, serving.sha256(),
                                                     record, control);
        // Cancelling has to hit the stall itself: for the head, once the server has the request;
        // for the body, once exactly the 100000 bytes before the stall have been reported.
        if (stall == u"head")
            QTRY_VERIFY(!server.requests().isEmpty());
        else if (stall == u"body")
            QTRY_COMPARE(received, serving.stallAfter);
        if (cancel && !cancelAtFirstChunk)
            control->cancel();
        // Waits for the end and takes the task over, as a task can be moved but not copied.
        QCOMPARE(outcomeOf(std::move(task)), outcome);
        QCOMPARE(QFileInfo::exists(QDir(updater.downloadFolder()).filePath(u"p.zip"_s)), partialLeft);
        // Fewer bytes than the whole show that the transfer really was broken off.
        QVERIFY(received < serving.size());
    }

    void cleanUpRemovesTheFolderButNeverFollowsALink()
    {
        UpdaterFixture fixture;
        Updater updater = fixture.updater();
        // Nested folders and a file beside them, so that the removal has to work recursively.
        QVERIFY(QDir().mkpath(updater.downloadFolder() + u"/unpacked/inner"_s));
        QFile partial(updater.downloadFolder() + u"/p.zip"_s);
        QVERIFY(partial.open(QIODevice::WriteOnly) && partial.write("part") == 4);
        partial.close();
        updater.cleanUp();
        QVERIFY(!QFileInfo::exists(updater.downloadFolder()));

        // Someone put a link where the folder goes: the link goes, what it points to stays.
        const QString victim = fixture.temp.filePath(u"victim"_s);
        QVERIFY(QDir().mkpath(victim));
        QFile kept(victim + u"/keep.txt"_s);
        QVERIFY(kept.open(QIODevice::WriteOnly) && kept.write("mine") == 4);
        kept.close();
        // Possible only now that cleanUp has removed the real folder, since a link cannot be
        // created over an existing name.
        QVERIFY(QFile::link(victim, updater.downloadFolder()));
        updater.cleanUp();
        // Asked separately because exists() follows links: it would also be false for a link whose
        // target is gone.
        QVERIFY(!QFileInfo(updater.downloadFolder()).isSymLink());
        QVERIFY(!QFileInfo::exists(updater.downloadFolder()));
        QVERIFY(QFileInfo::exists(victim + u"/keep.txt"_s));

        // The same when a download finds the link.
        TestServer server;
        PackageServing serving;
        // Fixed contents of 7 bytes, matching the size of 7 handed to the download below.
        serving.bytes = "package";
        server.setUpdatePackage(u"p"_s, serving);
        QVERIFY(QFile::link(victim, updater.downloadFolder()));
        const QString file = outcomeOf(
            updater.download(server.packageUrl(u"p"_s), 7, u"p.zip"_s, serving.sha256(), {}, nullptr));
        QCOMPARE(file, updater.downloadFolder() + u"/p.zip"_s);
        // The download puts a real folder in place of the link before writing, so the package does
        // not end up in the victim folder.
        QVERIFY(!QFileInfo(updater.downloadFolder()).isSymLink());
        QCOMPARE(folderEntries(victim), QStringList{u"keep.txt"_s});
    }

    void aPlainHttpAddressIsNeverAsked()
    {
        UpdaterFixture fixture;
        Updater updater = fixture.updater();
        // The digest has the right form and the size is 0, so neither of those checks can be what
        // refuses; the scheme alone is.
        const QString result = outcomeOf(updater.download(QUrl(u"http://127.0.0.1:9/p.zip"_s), 0, u"p.zip"_s,
                                                          QString(64, u'a'), {}, nullptr));
        QCOMPARE(result, u"UpdateException(update_error_download, not an https address)"_s);
        // The refusal comes before the folder is created, so nothing is left to clean up.
        QVERIFY(!QFileInfo::exists(updater.downloadFolder()));
    }
};

VARNEL_TEST(TestUpdaterDownload)
#include "test_updater_download.moc"
