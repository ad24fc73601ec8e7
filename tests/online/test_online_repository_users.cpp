// SPDX-License-Identifier: GPL-3.0-or-later
#include "async_test.h"
#include "core/time.h"
#include "data/chat_store.h"
#include "online_repository_fixture.h"
#include "server/server_state.h"
#include "test_registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

namespace {

// Every request the server received since the last clear, as "METHOD path?query".
QStringList traffic(const TestServer &server)
{
    QStringList out;
    for (const RecordedRequest &r : server.requests()) {
        QString line = QString::fromLatin1(r.method) + u' ' + r.path;
        // Decoding makes the expected values easy to read but hides how a character was sent:
        // "%2B" and "+" both show as "+". Tests that care about the encoding use rawTraffic().
        if (!r.query.isEmpty())
            line += u'?' + r.query.toString(QUrl::FullyDecoded);
        out << line;
    }
    return out;
}

// The same, with each target as it travelled, still percent-encoded.
QStringList rawTraffic(const TestServer &server)
{
    // Here "%2F" and "/" stay different, which is what shows whether an id was sent as one path
    // segment or split into several.
    QStringList out;
    for (const RecordedRequest &r : server.requests())
        out << QString::fromLatin1(r.method + ' ' + r.rawTarget);
    return out;
}

// The 8-byte PNG signature and 64 filler bytes, 72 in all. It is no complete image; the signature
// marks the type, and the fill character makes two pictures differ so that a test can tell which
// one ended up on disk.
QByteArray pngBytes(char fill)
{
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(64, fill);
}

// Returns an empty path if the file can't be opened or is written short. The QFile closes as the
// function returns, so its buffer is flushed before anyone reads the path. Writing to a name that
// exists replaces the old content.
QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return {};
    return path;
}

// A missing or unreadable file gives empty bytes, so comparing with a picture's bytes fails and no
// separate existence check is needed.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Sets the name and leaves every other field as it was constructed, so that updateProfile() has
// one thing to send.
ProfileChange nameChange(const QString &name)
{
    ProfileChange change;
    change.displayName = name;
    return change;
}

// Takes the path unchecked; reading the file is left to updateProfile(), which the test with a
// missing file relies on.
ProfileChange avatarChange(const QString &path)
{
    ProfileChange change;
    change.avatarPath = path;
    return change;
}

} // namespace

// Users, my profile and avatars of an online account, each against the test server: the exact
// requests, what the cache holds afterwards, the events, and the codes of the server's refusals.
// The repository is not started, so no pushed event interleaves with what is checked.
class TestOnlineRepositoryUsers : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        server = std::make_unique<TestServer>();
        aliceAccount = server->createAccount(QStringLiteral("alice"), QStringLiteral("secret"), QStringLiteral("Alice"));
        bobAccount = server->createAccount(QStringLiteral("bob"), QStringLiteral("secret"), QStringLiteral("Bob B"));
        alice = std::make_unique<RepoDevice>(*server, aliceAccount);
        // The folder is a member and is shared by all tests of this object, unlike the server and
        // the device, which are new for each. A failed check here keeps the test function from
        // running.
        QVERIFY(files.isValid());
    }
    void cleanup()
    {
        // The device was built on *server and is therefore destroyed first.
        alice.reset();
        server.reset();
    }

    void searchUsers_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("expectedTraffic");
        QTest::addColumn<QStringList>("expectedNames");
        // Only blanks remain after trimming, so the search ends with an empty result and without a
        // request.
        QTest::newRow("blank") << QStringLiteral("  \t ") << QStringList() << QStringList();
        QTest::newRow("trimmed") << QStringLiteral("  bo  ") << QStringList{QStringLiteral("GET /api/v1/users/search?q=bo")}
                                 << QStringList{QStringLiteral("Bob B")};
        // "+" must reach the server as a plus, not as a space.
        QTest::newRow("plus") << QStringLiteral("c++") << QStringList{QStringLiteral("GET /api/v1/users/search?q=c++")}
                              << QStringList{QStringLiteral("C++ fan")};
        // The query matches alice herself, whom the repository takes out of the results. The
        // request is still made, and her profile is still stored.
        QTest::newRow("own user left out") << QStringLiteral("ali")
                                           << QStringList{QStringLiteral("GET /api/v1/users/search?q=ali")} << QStringList();
    }
    void searchUsers()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, expectedTraffic);
        QFETCH(QStringList, expectedNames);
        // Gives the "c++" row somebody to find. It is made before the log is cleared, so that only
        // the search itself is recorded.
        server->createAccount(QStringLiteral("cpp"), QStringLiteral("secret"), QStringLiteral("C++ fan"));
        server->clearRequests();
        QList<UserProfile> found;
        QCOMPARE(outcomeOf(collect(alice->repo().searchUsers(query), found)), QStringLiteral("done"));
        QCOMPARE(traffic(*server), expectedTraffic);
        // The decoded form can't tell a plus sent as "%2B" from a bare one, which servers commonly
        // read as a space in a query. This row therefore also checks the raw target.
        if (query == QLatin1String("c++"))
            QCOMPARE(rawTraffic(*server), QStringList{QStringLiteral("GET /api/v1/users/search?q=c%2B%2B")});
        QStringList names;
        for (const UserProfile &user : found) {
            names << user.displayName;
            // Each result is also written to the cache, where later lookups by id find it without
            // asking the server.
            QVERIFY(alice->repo().store().getUser(user.id).has_value());
        }
        QCOMPARE(names, expectedNames);
        // Alice is absent from the results, yet her stored name is now the server's "Alice" and
        // not the username placeholder: the filter applies to what is returned, not to what is
        // stored.
        if (query == QLatin1String("ali"))
            QCOMPARE(alice->repo().store().getUser(aliceAccount.userId)->displayName, QStringLiteral("Alice"));
        // Events may arrive through the event loop, so it runs once more before the list is
        // compared. Otherwise a late one would go unnoticed.
        spinEventLoop();
        QCOMPARE(alice->events, QStringList());
    }

    void updateProfileSendsOnlyTheGivenFields_data()
    {
        QTest::addColumn<int>("which");
        QTest::addColumn<QStringList>("expectedTraffic");
        QTest::addColumn<QByteArray>("expectedBody");
        const QStringList patch{QStringLiteral("PATCH /api/v1/me")};
        QTest::newRow("nothing") << 0 << QStringList() << QByteArray();
        QTest::newRow("name trimmed") << 1 << patch << QByteArray(R"({"display_name":"Alice A"})");
        // The bio keeps its outer spaces, unlike the display name, which is trimmed. A cleared
        // status goes out as an empty string, so the key is present and the server can tell
        // clearing from leaving alone.
        QTest::newRow("bio and cleared status") << 2 << patch << QByteArray(R"({"bio":"  hi  ","emoji_status":""})");
    }
    void updateProfileSendsOnlyTheGivenFields()
    {
        QFETCH(int, which);
        QFETCH(QStringList, expectedTraffic);
        QFETCH(QByteArray, expectedBody);
        // Set only on the server. The name row then shows that the answer to the PATCH fills in
        // fields that were not sent, and the status row has something to clear.
        server->state().user(aliceAccount.userId).emojiStatus = QStringLiteral("🙂");
        server->clearRequests();
        ProfileChange change;
        if (which == 1)
            change.displayName = QStringLiteral("  Alice A  ");
        if (which == 2) {
            change.bio = QStringLiteral("  hi  ");
            // An empty value that has been set means "clear it"; a field left unset means "don't
            // touch it" and is not sent.
            change.emojiStatus = QString();
        }
        QCOMPARE(outcomeOf(alice->repo().updateProfile(change)), QStringLiteral("done"));
        QCOMPARE(traffic(*server), expectedTraffic);
        if (!expectedBody.isEmpty())
            QCOMPARE(json::dump(server->requests().first().json), expectedBody);
        spinEventLoop();
        // One ChatsChanged comes in all three rows, even when no field was given and no request
        // was made.
        QCOMPARE(alice->events, QStringList{QStringLiteral("ChatsChanged")});
        const UserProfile me = alice->repo().me();
        if (which == 0) {
            // Nothing was asked, so nothing is stored: the placeholder stands.
            QCOMPARE(me.displayName, aliceAccount.username);
        } else {
            // In the second row the name was not part of the request, so "Alice" can only have
            // come from the server's answer. Before any answer me() shows the username.
            QCOMPARE(me.displayName, which == 1 ? QStringLiteral("Alice A") : QStringLiteral("Alice"));
            QCOMPARE(me.bio, which == 2 ? QStringLiteral("  hi  ") : QString());
            QCOMPARE(me.emojiStatus, which == 2 ? QString() : QStringLiteral("🙂"));
        }
    }

    void avatarUploadKeepsTheBytesAndDropsTheOldFile()
    {
        const QByteArray first = pngBytes('a');
        const QByteArray second = pngBytes('b');
        server->clearRequests();
        QCOMPARE(outcomeOf(alice->repo().updateProfile(avatarChange(writeFile(files, "a.png", first)))),
                 QStringLiteral("done"));
        QCOMPARE(traffic(*server), QStringList{QStringLiteral("PUT /api/v1/me/avatar")});
        const RecordedRequest put = server->requests().first();
        QCOMPARE(put.contentType, QByteArray("image/png"));
        QCOMPARE(put.body, first);
        // The server chooses the id. It is part of the local file name, as <user id>-<avatar
        // id>.img, so a new avatar gets a new file and doesn't overwrite the old one.
        const QString firstId = server->state().user(aliceAccount.userId).avatarId;
        const QString firstPath =
            QDir(alice->folder()).filePath(QStringLiteral("files/avatars/") + aliceAccount.userId + u'-' + firstId + ".img");
        // Read without waiting: once updateProfile() is done, the id, the path and the file are
        // all in place.
        QCOMPARE(alice->repo().store().avatarRemote(aliceAccount.userId), firstId);
        QCOMPARE(alice->repo().me().avatarPath, firstPath);
        QCOMPARE(readFile(firstPath), first);

        QCOMPARE(outcomeOf(alice->repo().updateProfile(avatarChange(writeFile(files, "b.png", second)))),
                 QStringLiteral("done"));
        const QString secondId = server->state().user(aliceAccount.userId).avatarId;
        // The two ids must differ for the check below to mean anything; with equal ids both
        // uploads would share one path.
        QVERIFY(secondId != firstId);
        QCOMPARE(readFile(*alice->repo().me().avatarPath), second);
        QVERIFY(!QFileInfo::exists(firstPath));
        // Gives a queued download the chance to run, so that a needless GET would show up in the
        // traffic.
        spinEventLoop();
        // The upload answer's own copy is used: the server's is never fetched.
        QCOMPARE(traffic(*server), (QStringList{QStringLiteral("PUT /api/v1/me/avatar"), QStringLiteral("PUT /api/v1/me/avatar")}));
        QCOMPARE(alice->events, (QStringList{QStringLiteral("ChatsChanged"), QStringLiteral("ChatsChanged")}));
    }

    void animatedAvatarComesFromTheServer()
    {
        const QByteArray gif("GIF89a-animated");
        server->clearRequests();
        // The call is done as soon as the upload is accepted, before any local copy exists. That
        // is why the id is polled for below, while the PNG test can read it directly.
        QCOMPARE(outcomeOf(alice->repo().updateProfile(avatarChange(writeFile(files, "a.gif", gif)))),
                 QStringLiteral("done"));
        const QString avatarId = server->state().user(aliceAccount.userId).avatarId;
        QCOMPARE(server->requests().first().contentType, QByteArray("image/gif"));
        // The upload wrote nothing itself; the background download brings the server's copy.
        QTRY_COMPARE(alice->repo().store().avatarRemote(aliceAccount.userId), avatarId);
        QCOMPARE(traffic(*server), (QStringList{QStringLiteral("PUT /api/v1/me/avatar"),
                                               QStringLiteral("GET /api/v1/users/") + aliceAccount.userId + "/avatar"}));
        QCOMPARE(readFile(*alice->repo().me().avatarPath), gif);
    }

    void removeAvatarDeletesTheFile()
    {
        QCOMPARE(outcomeOf(alice->repo().updateProfile(avatarChange(writeFile(files, "a.png", pngBytes('a'))))),
                 QStringLiteral("done"));
        // Taken before the removal, because me() no longer gives a path afterwards and the test
        // still has to look for the file.
        const QString path = *alice->repo().me().avatarPath;
        server->clearRequests();
        // Delivers what is left of the upload's events before the list is cleared, so that they
        // are not counted with those of the removal.
        spinEventLoop();
        alice->events.clear();
        ProfileChange change;
        change.removeAvatar = true;
        QCOMPARE(outcomeOf(alice->repo().updateProfile(change)), QStringLiteral("done"));
        QCOMPARE(traffic(*server), QStringList{QStringLiteral("DELETE /api/v1/me/avatar")});
        QVERIFY(!alice->repo().me().avatarPath);
        QVERIFY(!alice->repo().store().avatarRemote(aliceAccount.userId));
        QVERIFY(!QFileInfo::exists(path));
        spinEventLoop();
        // A removal announces itself twice, where an upload gives one event.
        QCOMPARE(alice->events, (QStringList{QStringLiteral("ChatsChanged"), QStringLiteral("ChatsChanged")}));
    }

    void failedAvatarUploadKeepsTheNewName()
    {
        // The 72-byte picture exceeds these 10 bytes, so the PUT is refused, while the PATCH with
        // the name is not affected.
        server->setMaxUploadBytes(10);
        server->clearRequests();
        ProfileChange change = avatarChange(writeFile(files, "a.png", pngBytes('a')));
        change.displayName = QStringLiteral("Alice A");
        QCOMPARE(outcomeOf(alice->repo().updateProfile(change)), QStringLiteral("RepositoryException(error_file_too_large)"));
        // The name goes first and is stored as soon as it is accepted. The failed upload
        // afterwards does not roll it back, so an error from updateProfile() can leave part of the
        // change in force.
        QCOMPARE(traffic(*server), (QStringList{QStringLiteral("PATCH /api/v1/me"), QStringLiteral("PUT /api/v1/me/avatar")}));
        QCOMPARE(alice->repo().me().displayName, QStringLiteral("Alice A"));
        QVERIFY(!alice->repo().me().avatarPath);
        spinEventLoop();
        // The call ended with an error, so no ChatsChanged is sent even though the stored name did
        // change.
        QCOMPARE(alice->events, QStringList());
    }

    void unreadableAvatarSendsNothing()
    {
        server->clearRequests();
        const QString missing = files.filePath(QStringLiteral("missing.png"));
        // The file is read before the upload is attempted, so a bad path ends in a file error and
        // the server hears nothing.
        QCOMPARE(outcomeOf(alice->repo().updateProfile(avatarChange(missing))),
                 QStringLiteral("FileSystemException: read failed: ") + missing);
        QCOMPARE(traffic(*server), QStringList());
    }

    void avatarHistory()
    {
        const QString bob = bobAccount.userId;
        ServerUser &bobOnServer = server->state().user(bob);
        const QDateTime older = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, Qt::UTC);
        // Added oldest first, while the history is expected newest first: the dates, a day apart,
        // make the order certain.
        bobOnServer.avatars.push_back({QStringLiteral("av-old"), pngBytes('o'), "image/png", false, older});
        bobOnServer.avatars.push_back({QStringLiteral("av-new"), pngBytes('n'), "image/png", false, older.addDays(1)});
        bobOnServer.avatarId = QStringLiteral("av-new");
        // Bob's current avatar arrives as a search brings his profile in.
        QList<UserProfile> found;
        QCOMPARE(outcomeOf(collect(alice->repo().searchUsers(QStringLiteral("bob")), found)), QStringLiteral("done"));
        // The search returns the profile, and the picture follows in the background. Waiting for
        // it here keeps its download out of the traffic checked below.
        QTRY_COMPARE(alice->repo().store().avatarRemote(bob), QStringLiteral("av-new"));
        const QString current = *alice->repo().store().getUser(bob)->avatarPath;
        server->clearRequests();

        QList<AvatarInfo> history;
        QCOMPARE(outcomeOf(collect(alice->repo().listAvatars(bob), history)), QStringLiteral("done"));
        QCOMPARE(traffic(*server), QStringList{QStringLiteral("GET /api/v1/users/") + bob + "/avatars"});
        QCOMPARE(history.size(), 2);
        QCOMPARE(history[0].id, QStringLiteral("av-new"));
        QCOMPARE(history[1].id, QStringLiteral("av-old"));
        QCOMPARE(history[1].createdAt, older.toLocalTime());
        server->clearRequests();

        std::optional<QString> path;
        // history[0] is the avatar already on disk as Bob's current one, so its existing path is
        // returned, with no request and no second copy in the history folder.
        QCOMPARE(outcomeOf(collect(alice->repo().avatarFile(bob, history[0]), path)), QStringLiteral("done"));
        QCOMPARE(path, current);
        QCOMPARE(traffic(*server), QStringList());

        // The first round downloads the old avatar, the second has to find it on disk. The log was
        // cleared before both, so the single GET expected below covers the two rounds together.
        for (int round = 0; round < 2; ++round) {
            QCOMPARE(outcomeOf(collect(alice->repo().avatarFile(bob, history[1]), path)), QStringLiteral("done"));
            QCOMPARE(path, QDir(alice->folder()).filePath(QStringLiteral("files/avatars/history/av-old.img")));
            QCOMPARE(readFile(*path), pngBytes('o'));
        }
        // Fetched once, then always read from disk.
        QCOMPARE(traffic(*server), QStringList{QStringLiteral("GET /api/v1/users/") + bob + "/avatars/av-old"});
    }

    void interruptedHistoryDownloadKeepsNoFile()
    {
        const QString bob = bobAccount.userId;
        server->state().user(bob).avatars.push_back(
            {QStringLiteral("av-1"), pngBytes('x'), "image/png", false, QDateTime::currentDateTimeUtc()});
        // Set for this one avatar's path. The fault has run out by the second try, which therefore
        // gets the whole picture.
        server->failRequests("GET", QStringLiteral("/api/v1/users/") + bob + "/avatars/av-1", ServerFault::StallBody);
        AvatarInfo info{QStringLiteral("av-1"), QDateTime::currentDateTime()};
        QCOMPARE(outcomeOf(alice->repo().avatarFile(bob, info)), QStringLiteral("RepositoryException(error_offline)"));
        const QDir history(QDir(alice->folder()).filePath(QStringLiteral("files/avatars/history")));
        // Hidden and system files are listed too, so a leftover partial file with a dot name would
        // also be found. A partial picture kept here would be taken for the complete one by the
        // next call.
        QCOMPARE(history.entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList());
        // The next try fetches it whole.
        std::optional<QString> path;
        QCOMPARE(outcomeOf(collect(alice->repo().avatarFile(bob, info), path)), QStringLiteral("done"));
        QCOMPARE(readFile(*path), pngBytes('x'));
    }

    void deleteAvatar()
    {
        QCOMPARE(outcomeOf(alice->repo().updateProfile(avatarChange(writeFile(files, "a.png", pngBytes('a'))))),
                 QStringLiteral("done"));
        QCOMPARE(outcomeOf(alice->repo().updateProfile(avatarChange(writeFile(files, "b.png", pngBytes('b'))))),
                 QStringLiteral("done"));
        const ServerUser &me = server->state().user(aliceAccount.userId);
        // Both ids are copied out first, since me refers to the server's live state, which the
        // deletion changes. The list is in upload order, so front() is the picture that is no
        // longer current.
        const QString firstId = me.avatars.front().id;
        const QString currentId = me.avatarId;
        server->clearRequests();
        spinEventLoop();
        alice->events.clear();
        QCOMPARE(outcomeOf(alice->repo().deleteAvatar(firstId)), QStringLiteral("done"));
        QCOMPARE(traffic(*server), QStringList{QStringLiteral("DELETE /api/v1/me/avatars/") + firstId});
        // Deleting an older picture leaves the current one alone: the cache still holds the same
        // id.
        QCOMPARE(alice->repo().store().avatarRemote(aliceAccount.userId), currentId);
        spinEventLoop();
        QCOMPARE(alice->events, QStringList{QStringLiteral("ChatsChanged")});
    }

    // Ids go into the path as one segment; an unusable one is refused before any request.
    void idsInPaths_data()
    {
        QTest::addColumn<int>("op");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QStringList>("expectedTraffic");
        const QString badSegment = QStringLiteral("Invalid argument: not a usable path segment");
        QTest::newRow("list empty") << 0 << QString() << badSegment << QStringList();
        // ".." is refused as a whole segment, since it would climb to another route. Inside a
        // longer id the dots are harmless: "x/../y" travels as "x%2F..%2Fy" and stays one segment.
        QTest::newRow("list dots") << 0 << QStringLiteral("..") << badSegment << QStringList();
        QTest::newRow("list slash") << 0 << QStringLiteral("a/b?c") << QStringLiteral("RepositoryException(error_not_found)")
                                    << QStringList{QStringLiteral("GET /api/v1/users/a%2Fb%3Fc/avatars")};
        QTest::newRow("delete empty") << 1 << QString() << badSegment << QStringList();
        QTest::newRow("delete slash") << 1 << QStringLiteral("x/../y") << QStringLiteral("RepositoryException(error_not_found)")
                                      << QStringList{QStringLiteral("DELETE /api/v1/me/avatars/x%2F..%2Fy")};
        QTest::newRow("file empty avatar") << 2 << QString() << badSegment << QStringList();
        // An avatar id also becomes a file name in the history folder, so avatarFile() is stricter
        // than deleteAvatar(): slashes are refused here, not encoded, and nothing is sent.
        QTest::newRow("file unsafe avatar") << 2 << QStringLiteral("../../evil") << QStringLiteral("FormatException: bad_avatar_id")
                                            << QStringList();
        QTest::newRow("file empty user") << 3 << QString() << badSegment << QStringList();
    }
    void idsInPaths()
    {
        QFETCH(int, op);
        QFETCH(QString, id);
        QFETCH(QString, expected);
        QFETCH(QStringList, expectedTraffic);
        server->clearRequests();
        QString outcome;
        // Operation 2 varies the avatar id for a valid user, while the default case, operation 3,
        // varies the user id with a valid avatar id. Each of the two ids of avatarFile() is thus
        // tested by itself.
        switch (op) {
        case 0:
            outcome = outcomeOf(alice->repo().listAvatars(id));
            break;
        case 1:
            outcome = outcomeOf(alice->repo().deleteAvatar(id));
            break;
        case 2:
            outcome = outcomeOf(alice->repo().avatarFile(bobAccount.userId, AvatarInfo{id, QDateTime()}));
            break;
        default:
            outcome = outcomeOf(alice->repo().avatarFile(id, AvatarInfo{QStringLiteral("av"), QDateTime()}));
        }
        QCOMPARE(outcome, expected);
        // An encoded "/" keeps the id one segment, which no route matches.
        QCOMPARE(rawTraffic(*server), expectedTraffic);
        QVERIFY(!QFileInfo::exists(QDir(alice->folder()).filePath(QStringLiteral("evil.img"))));
    }

    void refusals_data()
    {
        QTest::addColumn<QString>("op");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("expected");
        // Status 0 stands for a dropped connection, not for an HTTP answer. 500 and 503 share one
        // code, as the user is told the same for both.
        const QList<QPair<int, QString>> faults{{0, QStringLiteral("error_offline")},
                                                {403, QStringLiteral("error_forbidden")},
                                                {404, QStringLiteral("error_not_found")},
                                                {413, QStringLiteral("error_file_too_large")},
                                                {429, QStringLiteral("error_rate_limited")},
                                                {500, QStringLiteral("error_server")},
                                                {503, QStringLiteral("error_server")}};
        const QStringList ops{QStringLiteral("searchUsers"), QStringLiteral("updateName"), QStringLiteral("updateAvatar"),
                              QStringLiteral("removeAvatar"), QStringLiteral("listAvatars"), QStringLiteral("avatarFile"),
                              QStringLiteral("deleteAvatar")};
        // Seven operations with seven faults make 49 rows, named like "searchUsers 403". A new
        // operation also needs an entry in both maps of refusals(), as at() throws for an unknown
        // key.
        for (const QString &op : ops) {
            for (const auto &[status, code] : faults) {
                QTest::addRow("%s %d", qPrintable(op), status)
                    << op << status << QStringLiteral("RepositoryException(%1)").arg(code);
            }
        }
    }
    void refusals()
    {
        QFETCH(QString, op);
        QFETCH(int, status);
        QFETCH(QString, expected);
        const QString bob = bobAccount.userId;
        // The avatars exist on the server, so an error_not_found in the 404 rows comes from the
        // armed fault and not from a missing picture. Neither is set as the current avatar.
        server->state().user(aliceAccount.userId).avatars.push_back(
            {QStringLiteral("mine"), pngBytes('m'), "image/png", false, QDateTime::currentDateTimeUtc()});
        server->state().user(bob).avatars.push_back(
            {QStringLiteral("av-1"), pngBytes('x'), "image/png", false, QDateTime::currentDateTimeUtc()});
        const QString avatarPath = writeFile(files, "a.png", pngBytes('a'));
        // The route each operation is expected to use. Arming the fault on exactly this method and
        // path also checks the route: an operation that asked elsewhere would miss the fault and
        // not give the expected error.
        const std::map<QString, std::pair<QByteArray, QString>> routes{
            {QStringLiteral("searchUsers"), {"GET", QStringLiteral("/api/v1/users/search")}},
            {QStringLiteral("updateName"), {"PATCH", QStringLiteral("/api/v1/me")}},
            {QStringLiteral("updateAvatar"), {"PUT", QStringLiteral("/api/v1/me/avatar")}},
            {QStringLiteral("removeAvatar"), {"DELETE", QStringLiteral("/api/v1/me/avatar")}},
            {QStringLiteral("listAvatars"), {"GET", QStringLiteral("/api/v1/users/") + bob + "/avatars"}},
            {QStringLiteral("avatarFile"), {"GET", QStringLiteral("/api/v1/users/") + bob + "/avatars/av-1"}},
            {QStringLiteral("deleteAvatar"), {"DELETE", QStringLiteral("/api/v1/me/avatars/mine")}},
        };
        const auto &[method, path] = routes.at(op);
        // Qt repeats a dropped request, so a dropped connection is armed for every attempt.
        if (status == 0)
            server->failRequests(method, path, ServerFault::Drop, -1);
        else
            server->failRequests(method, path, ServerFault::Status, 1, status);
        // The lambdas capture by reference and only the chosen one is run, after the fault has
        // been armed.
        const std::map<QString, std::function<QString()>> calls{
            {QStringLiteral("searchUsers"), [&] { return outcomeOf(alice->repo().searchUsers(QStringLiteral("bob"))); }},
            {QStringLiteral("updateName"), [&] { return outcomeOf(alice->repo().updateProfile(nameChange(QStringLiteral("A")))); }},
            {QStringLiteral("updateAvatar"), [&] { return outcomeOf(alice->repo().updateProfile(avatarChange(avatarPath))); }},
            {QStringLiteral("removeAvatar"), [&] {
                 ProfileChange change;
                 change.removeAvatar = true;
                 return outcomeOf(alice->repo().updateProfile(change));
             }},
            {QStringLiteral("listAvatars"), [&] { return outcomeOf(alice->repo().listAvatars(bob)); }},
            {QStringLiteral("avatarFile"), [&] {
                 return outcomeOf(alice->repo().avatarFile(bob, AvatarInfo{QStringLiteral("av-1"), QDateTime()}));
             }},
            {QStringLiteral("deleteAvatar"), [&] { return outcomeOf(alice->repo().deleteAvatar(QStringLiteral("mine"))); }},
        };
        QCOMPARE(calls.at(op)(), expected);
        spinEventLoop();
        // A refused operation leaves no trace: no event, no cached profile for Bob and no avatar
        // path for alice.
        QCOMPARE(alice->events, QStringList());
        QVERIFY(!alice->repo().store().getUser(bob));
        QVERIFY(!alice->repo().me().avatarPath);
    }

    void legacyAvatarGoesUpAtStart_data()
    {
        QTest::addColumn<bool>("serverHasAvatar");
        QTest::newRow("server has none") << false;
        QTest::newRow("server has one") << true;
    }
    void legacyAvatarGoesUpAtStart()
    {
        QFETCH(bool, serverHasAvatar);
        const QByteArray bytes = pngBytes('l');
        const QString legacy = writeFile(files, "legacy.png", bytes);
        ChatStore &store = alice->repo().store();
        // Recreates a cache with a local picture the server doesn't know: the user's row comes
        // first, then a path without a remote id. That missing id is what marks the picture as
        // still to be uploaded.
        store.upsertUser(UserProfile{aliceAccount.userId, aliceAccount.username, QStringLiteral("Alice"), {}, {}, {}});
        store.setRemoteAvatar(aliceAccount.userId, std::nullopt, legacy);
        if (serverHasAvatar) {
            ServerUser &me = server->state().user(aliceAccount.userId);
            me.avatars.push_back({QStringLiteral("av-s"), pngBytes('s'), "image/png", false, QDateTime::currentDateTimeUtc()});
            me.avatarId = QStringLiteral("av-s");
        }
        server->clearRequests();
        // The upload is part of starting, so this test starts the repository, unlike the others
        // here.
        alice->startAndSync();
        if (serverHasAvatar) {
            // The server's avatar wins over the local one. It is downloaded into the cache, and
            // the picked file is neither uploaded nor deleted.
            QTRY_COMPARE(store.avatarRemote(aliceAccount.userId), QStringLiteral("av-s"));
            spinEventLoop();
            QCOMPARE(server->requestsTo("PUT", QStringLiteral("/api/v1/me/avatar")).size(), 0);
            QCOMPARE(readFile(*alice->repo().me().avatarPath), pngBytes('s'));
            QVERIFY(QFileInfo::exists(legacy));
            return;
        }
        QTRY_COMPARE(server->requestsTo("PUT", QStringLiteral("/api/v1/me/avatar")).size(), 1);
        QCOMPARE(server->requestsTo("PUT", QStringLiteral("/api/v1/me/avatar")).first().body, bytes);
        // The PUT is recorded when the server receives it, but the id is known only once its
        // answer is back, hence a second wait.
        QTRY_VERIFY(store.avatarRemote(aliceAccount.userId).has_value());
        QCOMPARE(store.avatarRemote(aliceAccount.userId), server->state().user(aliceAccount.userId).avatarId);
        QCOMPARE(readFile(*alice->repo().me().avatarPath), bytes);
        // The file picked on this computer is not the repository's to delete.
        QVERIFY(QFileInfo::exists(legacy));
    }

private:
    // Turns a task with a result into one without, so that outcomeOf() reports only "done" or the
    // error while the value lands in into. That variable must outlive the task. On an exception it
    // keeps its old value, so the outcome has to be checked before it is used.
    template<typename T>
    static QCoro::Task<void> collect(QCoro::Task<T> task, T &into)
    {
        into = co_await std::move(task);
    }

    // Declared before the device, so that it is destroyed after it.
    std::unique_ptr<TestServer> server;
    TestAccount aliceAccount;
    TestAccount bobAccount;
    std::unique_ptr<RepoDevice> alice;
    // Removed with its content when the test object is destroyed. It stands for the user's own
    // files and is separate from the device's folder, where the repository keeps its copies.
    QTemporaryDir files;
};

VARNEL_TEST(TestOnlineRepositoryUsers)
#include "test_online_repository_users.moc"
