// SPDX-License-Identifier: GPL-3.0-or-later
#include "async_test.h"
#include "busy_worker_pool.h"
#include "core/crypto.h"
#include "core/gzip.h"
#include "core/json.h"
#include "data/backup.h"
#include "data/database.h"
#include "deep_json.h"
#include "temp_database.h"
#include "test_registry.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Eight characters, the shortest length that passwordLength() shows to be accepted.
const QString password = QStringLiteral("secret-8");

// The tables a backup carries. dump() lists them in this order and puts the local-only ones after
// them, which the expected list of the round trip relies on.
const char *const allTables[] = {"meta",     "users",    "chats",       "chat_members",
                                 "chat_prefs", "messages", "attachments", "reactions"};

// Every row of the eight tables and of the local-only ones, values with their storage class.
QStringList dump(AppDatabase &db, bool withLocalPaths = true)
{
    QStringList lines;
    QStringList tables(std::begin(allTables), std::end(allTables));
    tables << QStringLiteral("drafts") << QStringLiteral("hidden_messages");
    for (const QString &table : tables) {
        // A table name cannot be bound as a parameter, so it goes into the text; the names come
        // from the fixed lists above. Sorting by rowid makes two dumps comparable and lets a
        // changed row order show.
        Statement st = db.prepare(QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(table));
        while (st.next()) {
            QStringList cells;
            for (int i = 0; i < st.columnCount(); ++i) {
                // Source and target keep their files in different folders, so this column differs
                // even after a correct restore.
                if (!withLocalPaths && st.columnName(i) == u"local_path")
                    continue;
                const QVariant v = st.value(i);
                // The type name is part of the cell, so a number that came back as text shows:
                // "updated_at=qlonglong:5" against "updated_at=QString:5".
                cells << st.columnName(i) + u'=' + QString::fromLatin1(v.typeName()) + u':' + v.toString();
            }
            lines << table + u' ' + cells.join(u' ');
        }
    }
    return lines;
}

// On failure QVERIFY records it and returns from this helper, not from the test that called it.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    // Truncate matters when a file is rewritten with shorter content: without it the old tail
    // would stay. The file is closed when the helper returns, so a reader that follows sees all of
    // it.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    // The marker tells a file that is not there from one that is empty.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// A backup file around any plaintext, made the way the program makes one.
QByteArray sealPlain(const QByteArray &plain, const QString &pw = password)
{
    // Salt and nonce are new on each call, so two calls with the same plaintext give different
    // bytes. Tests can compare what a restore does with them, not the bytes themselves.
    const QByteArray salt = crypto::randomBytes(16);
    const QByteArray nonce = crypto::randomBytes(12);
    const crypto::Sealed sealed = crypto::aes256GcmEncrypt(Backup::_key(pw, salt), nonce, plain);
    // The layout is 5 bytes of magic, 16 of salt, 12 of nonce, the ciphertext and a tag of 16.
    // Around an empty ciphertext that makes 49 bytes, the shortest a backup can be.
    return QByteArrayLiteral("VRBK1") + salt + nonce + sealed.ciphertext + sealed.tag;
}

QByteArray sealDocument(const Json &document)
{
    // Goes around Backup::create, so a test can seal documents that no database would produce.
    return sealPlain(gzip::compress(json::dump(document)));
}

// A valid document padded with white space to one byte past the longest a restore inflates:
// a few megabytes of file.
QByteArray sealOversizedDocument()
{
    // Complete JSON by itself. White space after it is still valid, so the size is the only reason
    // left to refuse the document.
    const QByteArray head = R"({"version":5,"tables":{},"files":{}})";
    const QByteArray space(1 << 20, ' ');
    // Compressed piece by piece, so the whole plaintext is never held in memory.
    QByteArray stream;
    gzip::Compressor compressor(stream, 1);
    compressor.add(head);
    // The head is 36 bytes, so the padding is the limit minus 35 and the total is the limit plus
    // 1.
    qsizetype left = Backup::maxDocumentSize + 1 - head.size();
    // Stops while between 1 byte and a full piece is left; the add() after the loop writes that
    // rest.
    for (; left > space.size(); left -= space.size())
        compressor.add(space);
    compressor.add(space.constData(), left);
    // The gzip stream is complete only after finish(), so sealing has to come later.
    compressor.finish();
    return sealPlain(stream);
}

// The version is the caller's choice: the tests use 5, which a restore accepts, and 6, which it
// refuses as newer.
Json document(int version, Json tables, Json files = Json::object())
{
    Json doc = Json::object();
    doc["version"] = version;
    doc["created_at"] = "2025-01-31T09:05:07.123Z";
    doc["tables"] = std::move(tables);
    doc["files"] = std::move(files);
    return doc;
}

// One chat with one message and one attachment "att1"; the caller adds what it tests.
Json oneAttachment(const Json &name, const Json &users = Json::array())
{
    Json tables = Json::object();
    tables["users"] = users;
    tables["chats"] = Json::parse(R"([{"id":"c1","type":"group","title":"T","created_by":"u1",
        "created_at":1,"updated_at":1,"last_seq":0,"e2ee":0}])");
    tables["messages"] = Json::parse(R"([{"id":"m1","chat_id":"c1","seq":1,"sender_id":"u1","kind":"text",
        "text":"hi","created_at":1}])");
    // The size of 3 fits "bmV3", the base64 of "new", which the tests give as the content of att1.
    Json attachment = Json::parse(R"({"id":"att1","message_id":"m1","mime":"text/plain","size":3})");
    attachment["name"] = name;
    tables["attachments"] = Json::array({attachment});
    return tables;
}

} // namespace

// Checks Backup::create and Backup::restore, with outcomeOf turning a result or an exception into
// text. The round trip sends a filled source database through both and compares rows and files in
// the target. The tests of refused and crafted input build their own backups with the seal helpers
// instead, layer by layer: JSON, gzip, encryption, header. For refused input, populateTarget() has
// to run before the restore and verifyUntouched() after it, since the second compares with the
// snapshot the first one took.
class TestBackup : public QObject
{
    Q_OBJECT

    std::unique_ptr<TempDatabase> _targetFile;
    std::unique_ptr<AppDatabase> _target;
    // The workspace sits in a folder of its own, so what lies beside it is the test's to check.
    std::unique_ptr<QTemporaryDir> _around;
    // Declared after _around, so it is destroyed first, while the folder it sits in still exists.
    std::unique_ptr<QTemporaryDir> _workspace;
    // Only a path: init() does not create the folder. writeFile() or a restore does.
    QString _filesDir;
    // The dump of the target that populateTarget() takes and verifyUntouched() compares with.
    QStringList _before;

    // A target workspace with rows and a file that a restore could damage.
    void populateTarget()
    {
        // Rows in carried tables and in the local-only ones, so a refused restore that cleared or
        // replaced either would show in the dump.
        _target->exec(R"(
            INSERT INTO meta VALUES('event_cursor','7');
            INSERT INTO users(id,username,display_name,created_at) VALUES('old','old','Old',1);
            INSERT INTO chats(id,type,created_by,created_at,updated_at) VALUES('oc','direct','old',1,1);
            INSERT INTO messages(id,chat_id,sender_id,created_at) VALUES('om','oc','old',1);
            INSERT INTO drafts VALUES('old','oc','draft text',5);
            INSERT INTO hidden_messages VALUES('old','om');)");
        // The same id and name as in the crafted backups. A restore that wrote its files too early
        // would put "new" over "old file" here.
        writeFile(_filesDir + QStringLiteral("/att1/photo.jpg"), "old file");
        _target->prepare(QStringLiteral("INSERT INTO attachments(id,message_id,name,mime,size,local_path) "
                                        "VALUES('att1','om','photo.jpg','image/jpeg',8,?)"))
            .bind(_filesDir + QStringLiteral("/att1/photo.jpg"))
            .run();
        // Taken last, so the attachment row is part of the snapshot.
        _before = dump(*_target);
    }

    // Neither the rows nor the files of the target changed, and no staging folder is left.
    void verifyUntouched()
    {
        QCOMPARE(dump(*_target), _before);
        QCOMPARE(readFile(_filesDir + QStringLiteral("/att1/photo.jpg")), QByteArray("old file"));
        QStringList everything;
        // Hidden entries are listed as well, so a staging folder with a leading dot would not be
        // missed.
        QDirIterator it(_workspace->path(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            everything << QDir(_workspace->path()).relativeFilePath(it.next());
        // QDirIterator promises no order, so the list is sorted before it is compared with the
        // exact one.
        everything.sort();
        QCOMPARE(everything, (QStringList{QStringLiteral("files"), QStringLiteral("files/att1"),
                                          QStringLiteral("files/att1/photo.jpg")}));
    }

private Q_SLOTS:
    void init()
    {
        _targetFile = std::make_unique<TempDatabase>();
        _target = _targetFile->open();
        // The old workspace lies inside the old _around, so it is removed before the next line
        // replaces that folder.
        _workspace.reset();
        _around = std::make_unique<QTemporaryDir>();
        // QTemporaryDir replaces the XXXXXX with characters that make the name unique.
        _workspace = std::make_unique<QTemporaryDir>(_around->filePath(QStringLiteral("workspace-XXXXXX")));
        _filesDir = _workspace->filePath(QStringLiteral("files"));
    }

    void keyDerivationVector()
    {
        // Pins the key derivation to a fixed result. The other tests derive the key with the same
        // function on both sides, so they would still pass if it changed, while backups made
        // earlier could no longer be opened.
        QCOMPARE(Backup::_key(QStringLiteral("password"), QByteArray::fromHex("009e604a6e419cd6a010ed980eea3d8a")).toHex(),
                 QByteArray("581fe8327ebf9c191ed43b9aec17f821762c0a24aa35a933c8dc649cdc60feee"));
    }

    void roundTripOfPopulatedWorkspace()
    {
        TempDatabase sourceFile;
        auto source = sourceFile.open();
        QTemporaryDir sourceFiles;
        const QString stored = sourceFiles.filePath(QStringLiteral("a1/report.pdf"));
        // The content has a zero byte in it, so the length comes from sizeof, less the closing
        // zero; taken as a C string it would end after "%PDF".
        static constexpr char binaryContent[] = "%PDF\0\x01\xff binary";
        // Longer than the pieces its base64 is written in, and not a multiple of three.
        QByteArray content(binaryContent, sizeof binaryContent - 1);
        // Stops at 200'002 bytes, one more than a multiple of three, so the base64 ends in "==".
        // The i / 251 term shifts the pattern as it goes, so the pieces differ and a swapped or
        // repeated one would show.
        for (int i = 0; content.size() < 200'002; ++i)
            content += char(i * 7 + i / 251);
        writeFile(stored, content);
        // The INSERTs without a column list need one value for each column of the table, so a
        // column added to the schema has to be added here too. Attachment a2 points to a file that
        // does not exist, and one meta value is a blob.
        source->exec(R"(
            INSERT INTO meta VALUES('keys_uploaded','1');
            INSERT INTO meta VALUES('blob', X'00ff10');
            INSERT INTO users VALUES('u1','ann','Ann','bio',NULL,1,1700000000000,NULL,'');
            INSERT INTO users VALUES('u2','bob','Bob','',NULL,0,1700000000001,'r1',':)');
            INSERT INTO chats VALUES('c1','group','Team','u1',1,2,3,0);
            INSERT INTO chat_members VALUES('c1','u1','owner',3,3);
            INSERT INTO chat_members VALUES('c1','u2','member',1,2);
            INSERT INTO chat_prefs VALUES('u1','c1',1,0,1);
            INSERT INTO messages VALUES('m1','c1',1,'u1','text','Hello','hello',NULL,NULL,10,NULL,0,0,1,0,0);
            INSERT INTO messages VALUES('m2','c1',2,'u2','text','Ünïcode 2.5',NULL,'m1',NULL,11,12,0,1,3,0,0);
            INSERT INTO attachments VALUES('a2','m2','gone.txt','text/plain',4,'/nowhere/gone.txt',NULL,NULL,NULL,1);
            INSERT INTO reactions VALUES('m1','u2','👍');)");
        // The stated size of 16 does not match the 200'002 bytes of the file, and the restore is
        // still expected to end in "done".
        source->prepare(QStringLiteral("INSERT INTO attachments VALUES('a1','m1','report.pdf','application/pdf',16,?,"
                                       "NULL,NULL,NULL,0)"))
            .bind(stored)
            .run();
        // Rows that exist only in the target. A backup does not carry these two tables, so the
        // restore has to leave them alone.
        _target->exec("INSERT INTO drafts VALUES('u1','c1','kept',5); INSERT INTO hidden_messages VALUES('u1','m2');");

        const QByteArray backup = QCoro::waitFor(Backup::create(*source, password));
        // The offsets used below follow from the header: salt at 5, nonce at 21, ciphertext from
        // 33 up to the last 16 bytes, which are the tag. 33 and 16 make the 49 taken off the size.
        QVERIFY(backup.startsWith("VRBK1"));
        // The text is written around the files by hand: it must be what the serializer writes.
        const auto plain = crypto::aes256GcmDecrypt(Backup::_key(password, backup.mid(5, 16)), backup.mid(21, 12),
                                                    backup.mid(33, backup.size() - 49), backup.right(16));
        // Empty if the tag does not match, which is also what a wrong offset above would lead to.
        QVERIFY(plain);
        const QByteArray text = gzip::decompress(*plain, Backup::maxDocumentSize).value_or(QByteArray());
        const Json written = json::parse(text);
        // Compares bytes, not values, so spacing, escapes and the order of the keys have to agree
        // as well.
        QCOMPARE(text, json::dump(written));
        // Only a1 has an entry; a2 has no file to read, and that does not make the backup fail.
        QCOMPARE(json::reqObject(written, "files").size(), size_t(1));
        QCOMPARE(outcomeOf(Backup::restore(*_target, backup, password, _filesDir)), QStringLiteral("done"));

        // The source has no drafts or hidden messages, so its dump ends with the carried tables
        // and the target's own two rows can be appended.
        QStringList expected = dump(*source, false);
        expected << QStringLiteral("drafts owner_id=QString:u1 chat_id=QString:c1 text=QString:kept updated_at=qlonglong:5")
                 << QStringLiteral("hidden_messages viewer=QString:u1 message_id=QString:m2");
        QCOMPARE(dump(*_target, false), expected);
        // dump() turns values into text, which bytes such as 00 FF 10 need not survive, so type
        // and content are read from SQLite itself.
        Statement blob = _target->prepare(QStringLiteral("SELECT typeof(value), hex(value) FROM meta WHERE key='blob'"));
        QVERIFY(blob.next());
        QCOMPARE(blob.text(0), QStringLiteral("blob"));
        QCOMPARE(blob.text(1), QStringLiteral("00FF10"));

        // A restored file lies under the files folder as attachment id, then name.
        const QString restored = QDir(_filesDir).filePath(QStringLiteral("a1/report.pdf"));
        QCOMPARE(readFile(restored), readFile(stored));
        Statement paths = _target->prepare(QStringLiteral("SELECT id, local_path FROM attachments ORDER BY id"));
        QVERIFY(paths.next());
        // The path points into the target's folder, not to where the source kept the file.
        QCOMPARE(paths.optText(1), std::optional<QString>(restored));
        QVERIFY(paths.next());
        QVERIFY(paths.isNull(1)); // its file was missing when the backup was made
    }

    // The attachment files are read on the worker, not on the calling thread before it starts:
    // a file rewritten while the worker is held goes into the backup as it is then.
    void attachmentFilesReadOnTheWorker()
    {
        TempDatabase sourceFile;
        auto source = sourceFile.open();
        QTemporaryDir sourceFiles;
        const QString stored = sourceFiles.filePath(QStringLiteral("a1/notes.txt"));
        writeFile(stored, "first draft");
        source->exec(R"(
            INSERT INTO users(id,username,display_name,created_at) VALUES('u1','ann','Ann',1);
            INSERT INTO chats(id,type,created_by,created_at,updated_at) VALUES('c1','direct','u1',1,1);
            INSERT INTO messages(id,chat_id,sender_id,created_at) VALUES('m1','c1','u1',1);)");
        source->prepare(QStringLiteral("INSERT INTO attachments(id,message_id,name,mime,size,local_path) "
                                       "VALUES('a1','m1','notes.txt','text/plain',10,?)"))
            .bind(stored)
            .run();

        // Has to exist before create() starts, so that the work create() hands over waits behind
        // it.
        BusyWorkerPool pool;
        QCoro::Task<QByteArray> creating = Backup::create(*source, password);
        // Gives create() the chance to go as far as it can without the worker. If it finished
        // here, the check below would fail.
        spinEventLoop();
        QVERIFY(!creating.isReady());
        // Had the file been read before the worker ran, the backup would hold "first draft".
        writeFile(stored, "final text");
        // Must come before waitFor(), which would otherwise wait for a worker that is still held.
        pool.release();
        const QByteArray backup = QCoro::waitFor(std::move(creating));
        QCOMPARE(outcomeOf(Backup::restore(*_target, backup, password, _filesDir)), QStringLiteral("done"));
        QCOMPARE(readFile(QDir(_filesDir).filePath(QStringLiteral("a1/notes.txt"))), QByteArray("final text"));
    }

    // Rows of one table need not share their columns: each is written with its own.
    void rowsWithTheirOwnColumns()
    {
        Json tables = oneAttachment("photo.jpg");
        // u2 has a column more than u1, and u3 names its columns in another order. An INSERT made
        // for the first row and reused by position could lose the bio or swap the names.
        tables["users"] = Json::parse(R"([{"id":"u1","username":"ann","display_name":"Ann","created_at":1},
            {"id":"u2","username":"bob","display_name":"Bob","created_at":2,"bio":"hi"},
            {"id":"u3","display_name":"Cy","username":"cy","created_at":3}])");
        QCOMPARE(outcomeOf(Backup::restore(*_target, sealDocument(document(5, tables)), password, _filesDir)),
                 QStringLiteral("done"));
        Statement users = _target->prepare(QStringLiteral("SELECT id, username, bio FROM users ORDER BY id"));
        QStringList rows;
        while (users.next())
            rows << users.text(0) + u'/' + users.text(1) + u'/' + users.text(2);
        // A bio that the row leaves out reads back as empty, hence the closing slash for u1 and
        // u3.
        QCOMPARE(rows, QStringList({"u1/ann/", "u2/bob/hi", "u3/cy/"}));
    }

    void passwordLength_data()
    {
        QTest::addColumn<QString>("pw");
        QTest::addColumn<QString>("outcome");
        QTest::newRow("7 characters") << QStringLiteral("1234567") << QStringLiteral("BackupException(error_backup_password)");
        // Four Cyrillic letters and four ASCII characters: 8 UTF-16 units, though 12 bytes in
        // UTF-8.
        QTest::newRow("8 UTF-16 units") << QStringLiteral(u"ключ-123") << QStringLiteral("ok");
    }
    void passwordLength()
    {
        QFETCH(QString, pw);
        QFETCH(QString, outcome);
        const QString result = outcomeOf(Backup::create(*_target, pw));
        // A successful create() yields bytes that differ on each run, so other outcomes than a
        // BackupException are reduced to "ok".
        QCOMPARE(result.startsWith(u"BackupException") ? result : QStringLiteral("ok"), outcome);
    }

    void refusedBackupChangesNothing_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("outcome");
        Json files = Json::object();
        files["att1"] = "bmV3"; // a file that must not be written when the restore fails
        const Json tables = oneAttachment("photo.jpg");
        const QByteArray good = sealDocument(document(5, tables, files));
        QByteArray badMagic = good;
        // Turns "VRBK1" into "VRBK2" and leaves the rest valid, so the magic alone decides.
        badMagic[4] = '2';

        const QString format = QStringLiteral("BackupException(error_backup_format)");
        // One byte short of header and tag, so it is refused by its length. With 49 bytes the
        // length is enough, and it is the decryption that fails.
        QTest::newRow("48 bytes") << QByteArray("VRBK1").leftJustified(48, '\0') << format;
        QTest::newRow("49 bytes") << QByteArray("VRBK1").leftJustified(49, '\0')
                                  << QStringLiteral("BackupException(error_backup_password_wrong)");
        QTest::newRow("bad magic") << badMagic << format;
        // AES-GCM reports a wrong key and damaged data in the same way, as a tag that does not
        // match. That is why the 49 zero-padded bytes above and this row share one outcome.
        QTest::newRow("wrong password") << sealPlain(gzip::compress("{}"), QStringLiteral("another-pw"))
                                        << QStringLiteral("BackupException(error_backup_password_wrong)");
        QTest::newRow("not gzip") << sealPlain("{\"version\":5}") << format;
        // A gzip stream ends in 8 bytes, a checksum and a length. Taking off 4 leaves the
        // compressed data whole, and it still has to be refused.
        QTest::newRow("cut gzip") << sealPlain(gzip::compress(json::dump(document(5, tables, files))).chopped(4)) << format;
        QTest::newRow("not UTF-8") << sealPlain(gzip::compress("{\"version\":5,\"x\":\"\xff\"}")) << format;
        QTest::newRow("not JSON") << sealPlain(gzip::compress("{\"version\":5,")) << format;
        // Valid JSON, but the document has to be an object.
        QTest::newRow("array") << sealPlain(gzip::compress("[1]")) << format;
        QTest::newRow("version 6") << sealDocument(document(6, tables, files))
                                   << QStringLiteral("BackupException(error_backup_newer)");
        // A missing version is reported as a type error of that field, not as a wrong format.
        QTest::newRow("no version") << sealPlain(gzip::compress("{\"tables\":{},\"files\":{}}"))
                                    << QStringLiteral("TypeError: version");
        // A copy, so the change to one table stays in this row and tables remains valid for the
        // next ones.
        Json upperKey = tables;
        upperKey["reactions"] = Json::parse(R"([{"message_id":"m1","User":"u1","emoji":"x"}])");
        QTest::newRow("column name with capital") << sealDocument(document(5, upperKey, files)) << format;
        // The first row is fine and the second is not, so checking only the first row of a table
        // would let it pass.
        Json laterUpperKey = tables;
        laterUpperKey["reactions"] = Json::parse(R"([{"message_id":"m1","user_id":"u1","emoji":"x"},
            {"message_id":"m1","user_id":"u1","emoji":"y","User":"u2"}])");
        QTest::newRow("capital in a later row") << sealDocument(document(5, laterUpperKey, files)) << format;
        // The name is well formed, so SQLite is the one to refuse it, when the restore has reached
        // the reactions. What it did up to then has to be undone for verifyUntouched() to pass.
        Json unknown = tables;
        unknown["reactions"] = Json::parse(R"([{"message_id":"m1","user_id":"u1","emoji":"x","nope":1}])");
        QTest::newRow("unknown column midway") << sealDocument(document(5, unknown, files))
                                               << QStringLiteral("SqliteException(1): table reactions has no column named nope");
        // A column holds a single value, so an array has no place to go.
        Json nested = tables;
        nested["meta"] = Json::parse(R"([{"key":"k","value":[1]}])");
        QTest::newRow("array value") << sealDocument(document(5, nested, files)) << format;
        Json unsafeId = tables;
        // The id names a folder under the files folder, and "../att1" would lead out of it. The
        // files object uses the same key, so row and file belong together.
        unsafeId["attachments"][0]["id"] = "../att1";
        Json unsafeFiles = Json::object();
        unsafeFiles["../att1"] = "bmV3";
        QTest::newRow("id with separator") << sealDocument(document(5, unsafeId, unsafeFiles)) << format;
        Json badBase64 = Json::object();
        // The asterisk is not in the base64 alphabet.
        badBase64["att1"] = "b*V3";
        QTest::newRow("file not base64") << sealDocument(document(5, tables, badBase64)) << format;
        QTest::newRow("document past the size limit") << sealOversizedDocument() << format;
        // Seals and compresses each text properly, so the refusal has to come from reading the
        // document.
        const auto hostile = [&format](const QString &name, const QByteArray &text) {
            QTest::newRow(qPrintable(name)) << sealPlain(gzip::compress(text)) << format;
        };
        // Takes off the outer braces and leaves the bare members, as {"a":1} becomes "a":1, so
        // that the helper can build documents of its own around them.
        const QByteArray members = json::dump(document(5, tables, files)).chopped(1).mid(1);
        deep_json::addHostileRows(QStringLiteral("document"), members, hostile);
        QByteArray deepRow = json::dump(document(5, tables, files));
        const QByteArray deep = deep_json::nested(deep_json::hostileDepth, false);
        // Works on the text and counts on the serializer writing no spaces. If the pattern were
        // not found, the document would stay valid and the row would fail.
        deepRow.replace(R"("id":"att1",)", R"("id":"att1","x":)" + deep + ',');
        hostile(QStringLiteral("deep value in an attachment row"), deepRow);
    }
    void refusedBackupChangesNothing()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, outcome);
        populateTarget();
        const QString result = outcomeOf(Backup::restore(*_target, bytes, password, _filesDir));
        // Compares only the start, as an SQLite error may carry more text after the part given in
        // the table.
        QVERIFY2(result.startsWith(outcome), qPrintable(result));
        verifyUntouched();
    }

    void craftedNamesStayInsideWorkspace()
    {
        // No file is created at this path: the path alone decides whether the restore keeps it.
        const QString insideAvatar = QDir(_filesDir).filePath(QStringLiteral("avatars/u1-a.img"));
        Json users = Json::array();
        users.push_back(Json::parse(R"({"id":"u1","username":"a","display_name":"A","created_at":1})"));
        users[0]["avatar_path"] = json::fromQString(insideAvatar);
        users.push_back(Json::parse(R"({"id":"u2","username":"b","display_name":"B","created_at":1,
            "avatar_path":"/home/user/.ssh/id_ed25519"})"));
        users.push_back(Json::parse(R"({"id":"u3","username":"c","display_name":"C","created_at":1})"));
        // Starts with the files folder, yet its two ".." lead from files/avatars up to the
        // workspace, to escape.img. Comparing the start of the text would not be enough to refuse
        // it.
        users[2]["avatar_path"] = json::fromQString(_filesDir + QStringLiteral("/avatars/../../escape.img"));
        Json files = Json::object();
        files["att1"] = "bmV3";
        // The name reads ..\..\x, with backslashes as separators. Only its last part, x, may be
        // used.
        const QByteArray bytes = sealDocument(document(5, oneAttachment("..\\..\\x", users), files));

        QCOMPARE(outcomeOf(Backup::restore(*_target, bytes, password, _filesDir)), QStringLiteral("done"));
        const QString written = QDir(_filesDir).filePath(QStringLiteral("att1/x"));
        QCOMPARE(readFile(written), QByteArray("new"));
        // From files/att1 two steps up end in the workspace; from files itself they end one folder
        // higher, which the next line checks.
        QVERIFY(!QFile::exists(_workspace->filePath(QStringLiteral("x"))));
        QVERIFY(!QFile::exists(QFileInfo(_workspace->path()).absolutePath() + QStringLiteral("/x")));
        // Also shows that no staging folder stays behind after a restore that succeeds.
        QCOMPARE(QDir(_workspace->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList{QStringLiteral("files")});

        // In order of id: u1 keeps its path inside the files folder, while u2 and u3 lose theirs
        // to NULL and the restore still succeeds.
        Statement st = _target->prepare(QStringLiteral("SELECT avatar_path FROM users ORDER BY id"));
        QVERIFY(st.next());
        QCOMPARE(st.optText(0), std::optional<QString>(insideAvatar));
        QVERIFY(st.next());
        QVERIFY(st.isNull(0));
        QVERIFY(st.next());
        QVERIFY(st.isNull(0));
        Statement att = _target->prepare(QStringLiteral("SELECT local_path FROM attachments"));
        QVERIFY(att.next());
        // The row has to name the place the file was really written to, not one made from the
        // crafted name.
        QCOMPARE(att.optText(0), std::optional<QString>(written));
    }
};

VARNEL_TEST(TestBackup)
#include "test_backup.moc"
