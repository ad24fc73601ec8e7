// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/backup.h"

#include "core/crypto.h"
#include "core/errors.h"
#include "core/gzip.h"
#include "core/json.h"
#include "core/paths.h"
#include "core/text.h"
#include "core/time.h"
#include "core/worker.h"
#include "data/backup_document.h"
#include "data/chat_tails.h"
#include "data/database.h"
#include "data/search_index.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTemporaryDir>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <system_error>
#include <utility>
#include <unordered_map>
#include <vector>

namespace {

// Backup order; deletion runs backwards so that no row outlives what it references.
constexpr const char *tables[] = {"meta",     "users",    "chats",       "chat_members",
                                  "chat_prefs", "messages", "attachments", "reactions"};

const QByteArray magic = QByteArrayLiteral("VRBK1");
constexpr qsizetype saltSize = 16;
constexpr qsizetype nonceSize = 12;
constexpr qsizetype tagSize = 16;
constexpr qsizetype headerSize = 5 + saltSize + nonceSize;
constexpr qsizetype minimumSize = headerSize + tagSize;
constexpr int passwordMinimum = 8;

BackupException formatError()
{
    return BackupException(QStringLiteral("error_backup_format"));
}

Json cellToJson(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::LongLong:
        return value.toLongLong();
    case QMetaType::Double:
        return value.toDouble();
    case QMetaType::QString:
        return json::fromQString(value.toString());
    case QMetaType::QByteArray: {
        Json blob = Json::object();
        blob["$b64"] = value.toByteArray().toBase64().toStdString();
        return blob;
    }
    default:
        return nullptr;
    }
}

// One attachment's file, keyed by its id in the document's "files". Only its path crosses to
// the worker, which reads it.
struct FileEntry
{
    std::string id;
    QString path;
};

// The gzip stream of the document, encrypted as it leaves the compressor: neither the text nor
// the plain stream is ever held whole.
class SealingStream
{
public:
    SealingStream(const QByteArray &key, const QByteArray &nonce, QByteArray &file) : _cipher(key, nonce, file) { }

    void add(const char *data, qsizetype size)
    {
        _gzip.add(data, size);
        if (_compressed.size() >= (1 << 20))
            drain();
    }
    void add(const QByteArray &data) { add(data.constData(), data.size()); }

    // The tag.
    QByteArray finish()
    {
        _gzip.finish();
        drain();
        return _cipher.finish();
    }

private:
    void drain()
    {
        _cipher.add(_compressed.constData(), _compressed.size());
        _compressed.resize(0); // keeps its room for the next piece
    }

    QByteArray _compressed;
    gzip::Compressor _gzip {_compressed, 6};
    crypto::Aes256GcmEncryptStream _cipher;
};

// The table's rows as the serializer writes an array of them, a row at a time: a tree of every
// row of a large workspace took gigabytes while only its text is needed.
void writeTable(SealingStream &out, AppDatabase &db, const char *table)
{
    Statement st = db.prepare(QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(QLatin1String(table)));
    std::vector<std::string> columns;
    out.add("[", 1);
    bool first = true;
    while (st.next()) {
        if (columns.empty()) {
            for (int i = 0; i < st.columnCount(); ++i)
                columns.push_back(st.columnName(i).toStdString());
        }
        Json row = Json::object();
        for (size_t i = 0; i < columns.size(); ++i)
            row[columns[i]] = cellToJson(st.value(int(i)));
        if (!std::exchange(first, false))
            out.add(",", 1);
        out.add(json::dump(row));
    }
    out.add("]", 1);
}

// The file's base64, read and written piece by piece: whole groups of three bytes, so that the
// pieces' base64 joins into the file's.
void writeFileBase64(SealingStream &out, const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw FileError(QStringLiteral("cannot open ") + path);
    constexpr qsizetype chunk = 3 << 14;
    QByteArray piece(chunk, Qt::Uninitialized);
    for (;;) {
        qsizetype filled = 0;
        while (filled < chunk) {
            const qint64 got = file.read(piece.data() + filled, chunk - filled);
            if (got < 0)
                throw FileError(QStringLiteral("cannot read ") + path);
            if (got == 0)
                break;
            filled += qsizetype(got);
        }
        if (filled)
            out.add(QByteArray::fromRawData(piece.constData(), filled).toBase64());
        if (filled < chunk)
            return;
    }
}

// The files' member, written in pieces straight from the files: through the serializer, a
// quarter of a gigabyte of base64 (which never needs escaping) would be scanned character by
// character and held whole. A file that is gone by now is left out, as if it had never been
// downloaded.
void writeFiles(SealingStream &out, const std::vector<FileEntry> &files)
{
    out.add(QByteArrayLiteral(R"("files":{)"));
    bool first = true;
    for (const FileEntry &entry : files) {
        if (!QFileInfo(entry.path).isFile())
            continue;
        if (!std::exchange(first, false))
            out.add(",", 1);
        out.add(json::dump(Json(entry.id)));
        out.add(":\"", 2);
        writeFileBase64(out, entry.path);
        out.add("\"", 1);
    }
    out.add("}", 1);
}

// The attachments whose files go into the backup, in the order of their rows.
std::vector<FileEntry> attachmentFiles(AppDatabase &db)
{
    std::vector<FileEntry> files;
    Statement st = db.prepare(QStringLiteral("SELECT id, local_path FROM attachments ORDER BY rowid"));
    while (st.next()) {
        const QVariant id = st.value(0);
        const QVariant path = st.value(1);
        if (id.typeId() == QMetaType::QString && path.typeId() == QMetaType::QString)
            files.push_back({id.toString().toStdString(), path.toString()});
    }
    return files;
}

// The document's text, the same as the serializer's for {"version", "created_at", "tables",
// "files"}, goes through gzip and the cipher as it is written: neither the text nor a tree of
// it is ever held whole. Call inside the read transaction.
QByteArray sealTables(AppDatabase &db, const QString &password)
{
    const std::vector<FileEntry> files = attachmentFiles(db);
    qsizetype fileText = 0;
    for (const FileEntry &file : files)
        fileText += (qsizetype(QFileInfo(file.path).size()) + 2) / 3 * 4;
    const QByteArray salt = crypto::randomBytes(saltSize);
    const QByteArray key = Backup::_key(password, salt);
    const QByteArray nonce = crypto::randomBytes(nonceSize);
    QByteArray file;
    // Room for a stream as long as the files' text: attachments rarely compress much.
    file.reserve(minimumSize + fileText + (1 << 20));
    file.append(magic).append(salt).append(nonce);
    SealingStream stream(key, nonce, file);

    Json head = Json::object();
    head["version"] = db.schemaVersion();
    head["created_at"] = json::fromQString(timeutil::toIsoUtc(QDateTime::currentDateTimeUtc()));
    const QByteArray headText = json::dump(head);
    stream.add(headText.constData(), headText.size() - 1); // all but the closing brace
    stream.add(QByteArrayLiteral(R"(,"tables":{)"));
    bool first = true;
    for (const char *table : tables) {
        if (!std::exchange(first, false))
            stream.add(",", 1);
        stream.add(json::dump(Json(table)));
        stream.add(":", 1);
        writeTable(stream, db, table);
    }
    stream.add("},", 2);
    writeFiles(stream, files);
    stream.add("}", 1);
    file.append(stream.finish());
    return file;
}

BackupDocument unseal(QByteArray bytes, QString password)
{
    const QByteArray salt = bytes.mid(5, saltSize);
    const QByteArray nonce = bytes.mid(5 + saltSize, nonceSize);
    const QByteArray tag = bytes.right(tagSize);
    std::optional<QByteArray> plain;
    {
        // A view into the file, not a copy of its largest part.
        const QByteArray ciphertext =
            QByteArray::fromRawData(bytes.constData() + headerSize, bytes.size() - minimumSize);
        plain = crypto::aes256GcmDecrypt(Backup::_key(password, salt), nonce, ciphertext, tag);
    }
    bytes.clear();
    if (!plain)
        throw BackupException(QStringLiteral("error_backup_password_wrong"));
    const std::optional<QByteArray> raw = gzip::decompress(*plain, Backup::maxDocumentSize);
    plain.reset();
    // No separate UTF-8 pass (a UTF-16 copy of the whole text): the parser refuses
    // ill-formed UTF-8 itself, with the same error.
    if (!raw)
        throw formatError();
    try {
        return BackupDocument::read(*raw);
    } catch (const FormatError &) {
        throw formatError();
    }
}

void bindValue(Statement &st, int position, const Json &value)
{
    switch (value.type()) {
    case Json::value_t::null:
        st.bindAt(position, nullptr);
        return;
    case Json::value_t::boolean:
        st.bindAt(position, value.get<bool>());
        return;
    case Json::value_t::number_integer:
        st.bindAt(position, value.get<int64_t>());
        return;
    case Json::value_t::number_unsigned:
        if (value.get<uint64_t>() > uint64_t(std::numeric_limits<int64_t>::max()))
            throw formatError();
        st.bindAt(position, value.get<int64_t>());
        return;
    case Json::value_t::number_float:
        st.bindAt(position, value.get<double>());
        return;
    case Json::value_t::string:
        st.bindAt(position, json::toQString(value));
        return;
    case Json::value_t::object:
        if (value.contains("$b64") && value["$b64"].is_string()) {
            const std::optional<QByteArray> blob = text::fromBase64Strict(json::toQString(value["$b64"]));
            if (!blob)
                throw formatError();
            st.bindAt(position, *blob);
            return;
        }
        break;
    default:
        break;
    }
    throw formatError();
}

// The INSERTs of a restore, one prepared statement per table and column list: the rows of a
// table share their columns, so each statement is made (and its names checked) once, not per row.
class RowWriter
{
public:
    explicit RowWriter(AppDatabase &db) : _db(db) { }

    void insert(const char *table, const Json &row)
    {
        // Length-prefixed names: no two column lists share a key, whatever the names hold.
        std::string key = table;
        for (const auto &item : row.items())
            key.append(1, ' ').append(std::to_string(item.key().size())).append(1, ':').append(item.key());
        auto found = _statements.find(key);
        if (found == _statements.end())
            found = _statements.emplace(std::move(key), prepare(table, row)).first;
        Statement &st = found->second;
        int position = 0;
        for (const auto &item : row.items())
            bindValue(st, ++position, item.value());
        st.run();
    }

private:
    Statement prepare(const char *table, const Json &row)
    {
        QStringList columns;
        QStringList marks;
        for (const auto &item : row.items()) {
            const QString column = QString::fromStdString(item.key());
            // Keys become SQL: only plain lower-case column names pass.
            if (!text::matchesWhole(QStringLiteral("[a-z_][a-z0-9_]*"), column))
                throw formatError();
            columns << u'"' + column + u'"';
            marks << QStringLiteral("?");
        }
        return _db.prepare(QStringLiteral("INSERT INTO %1(%2) VALUES(%3)")
                               .arg(QLatin1String(table), columns.join(u','), marks.join(u',')));
    }

    AppDatabase &_db;
    std::unordered_map<std::string, Statement> _statements;
};

std::filesystem::path fsPath(const QString &path)
{
    return std::filesystem::path(path.toStdU16String());
}

// Attachment files of a restore, written aside first and moved into filesDir on commit.
class StagedFiles
{
public:
    explicit StagedFiles(QString filesDir) : _filesDir(std::move(filesDir)) { }

    // Stages the file and returns the path it will have inside filesDir.
    QString add(const QString &id, const QString &name, const QByteArray &bytes)
    {
        if (!paths::isSafeId(id))
            throw formatError();
        const QString relative = id + u'/' + paths::sanitizeFileName(name);
        const QString target = QDir(_filesDir).filePath(relative);
        if (!paths::staysInside(_filesDir, target))
            throw formatError();
        const QString staged = QDir(stagingDir()).filePath(relative);
        if (!QDir().mkpath(QFileInfo(staged).absolutePath()))
            throw FileError(QStringLiteral("cannot create ") + QFileInfo(staged).absolutePath());
        QFile file(staged);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()
            || !file.flush())
            throw FileError(QStringLiteral("cannot write ") + staged);
        _moves.push_back({staged, target});
        return target;
    }

    // After the commit: every staged file takes its place, replacing a file of that name.
    void moveIntoPlace()
    {
        for (const auto &[staged, target] : _moves) {
            if (!QDir().mkpath(QFileInfo(target).absolutePath()))
                throw FileError(QStringLiteral("cannot create ") + QFileInfo(target).absolutePath());
            std::error_code error;
            std::filesystem::rename(fsPath(staged), fsPath(target), error);
            if (error)
                throw FileError(QStringLiteral("cannot move to ") + target);
        }
        _moves.clear();
    }

private:
    QString stagingDir()
    {
        if (!_staging) {
            // Beside filesDir, on the same file system, so that the final moves are renames.
            if (!QDir().mkpath(_filesDir))
                throw FileError(QStringLiteral("cannot create ") + _filesDir);
            const QString parent = QFileInfo(QDir(_filesDir).absolutePath()).absolutePath();
            _staging = std::make_unique<QTemporaryDir>(parent + QStringLiteral("/vr_restore_XXXXXX"));
            if (!_staging->isValid())
                throw FileError(QStringLiteral("cannot create a staging folder in ") + parent);
        }
        return _staging->path();
    }

    struct Move
    {
        QString staged;
        QString target;
    };
    QString _filesDir;
    std::unique_ptr<QTemporaryDir> _staging; // removed with everything left in it
    std::vector<Move> _moves;
};

bool isInsideFolder(const QString &folder, const QString &path)
{
    return QDir::cleanPath(path) != QDir::cleanPath(folder) && paths::staysInside(folder, path);
}

// Runs on the worker, over a connection of its own: reading a large workspace's tables takes
// seconds. One read transaction, so that the tables agree with each other.
QByteArray readAndSeal(std::function<std::unique_ptr<AppDatabase>()> attach, QString password)
{
    const std::unique_ptr<AppDatabase> db = attach();
    return db->read([&] { return sealTables(*db, password); });
}

// Runs on the worker, over a connection of its own: a large restore writes for many seconds,
// and the window must go on drawing. The other connections see the new rows once it commits.
void writeRestored(std::function<std::unique_ptr<AppDatabase>()> attach, BackupDocument document, QString filesDir)
{
    const std::unique_ptr<AppDatabase> connection = attach();
    AppDatabase &db = *connection;

    if (json::reqInt(document.members, "version") > db.schemaVersion())
        throw BackupException(QStringLiteral("error_backup_newer"));
    if (!document.hasTables)
        json::reqObject(document.members, "tables");
    if (!document.hasFiles)
        json::reqObject(document.members, "files");
    if (document.firstNonText)
        throw JsonTypeError(QStringLiteral("files.") + QString::fromStdString(*document.firstNonText));
    // The text was checked by the parser: a row that opens with a brace is an object.
    for (const char *table : tables) {
        document.forEachRowText(table, [](const QByteArray &row) {
            if (!row.startsWith('{'))
                throw formatError();
        });
    }

    StagedFiles staged(filesDir);
    QHash<QString, QString> writtenPaths;
    document.forEachRow("attachments", [&](const Json &row) {
        const Json &id = json::member(row, "id");
        if (!id.is_string())
            return;
        const auto file = document.files.find(id.get_ref<const std::string &>());
        if (file == document.files.end())
            return;
        if (!file->second.bytes)
            throw formatError();
        const Json &name = json::member(row, "name");
        const QString key = json::toQString(id);
        writtenPaths.insert(key, staged.add(key, name.is_string() ? json::toQString(name) : QString(),
                                            *file->second.bytes));
    });

    const QString avatarsDir = QDir(filesDir).filePath(QStringLiteral("avatars"));
    db.tx([&] {
        // Emptied first, the search index and the chats' tails cost nothing per row; they are
        // built again afterwards.
        search_index::reset(db);
        chat_tails::reset(db);
        for (auto table = std::rbegin(tables); table != std::rend(tables); ++table)
            db.prepare(QStringLiteral("DELETE FROM %1").arg(QLatin1String(*table))).run();
        RowWriter writer(db);
        for (const char *table : tables) {
            const bool isAttachments = qstrcmp(table, "attachments") == 0;
            const bool isUsers = qstrcmp(table, "users") == 0;
            document.forEachRow(table, [&](Json &row) {
                // Only these two tables have paths to rewrite.
                if (isAttachments) {
                    const Json &id = json::member(row, "id");
                    const auto written = id.is_string() ? writtenPaths.constFind(json::toQString(id))
                                                        : writtenPaths.constEnd();
                    row["local_path"] = written == writtenPaths.constEnd() ? Json(nullptr)
                                                                           : json::fromQString(*written);
                }
                // An avatar path from a file may point anywhere; only our own avatars folder is kept.
                if (isUsers && row.contains("avatar_path")) {
                    const Json &avatar = row["avatar_path"];
                    if (!avatar.is_string() || !isInsideFolder(avatarsDir, json::toQString(avatar)))
                        row["avatar_path"] = nullptr;
                }
                writer.insert(table, row);
            });
        }
    });
    staged.moveIntoPlace();
}

} // namespace

QByteArray Backup::_key(const QString &password, const QByteArray &salt)
{
    return crypto::pbkdf2Sha256(password.toUtf8(), salt, 200000, 32);
}

QCoro::Task<QByteArray> Backup::create(AppDatabase &db, QString password)
{
    if (password.size() < passwordMinimum)
        throw BackupException(QStringLiteral("error_backup_password"));
    co_return co_await worker::run(&readAndSeal, db.attacher(), password);
}

QCoro::Task<void> Backup::restore(AppDatabase &db, QByteArray bytes, QString password, QString filesDir)
{
    if (bytes.size() < minimumSize || !bytes.startsWith(magic))
        throw formatError();
    BackupDocument document = co_await worker::run(&unseal, std::move(bytes), password);
    co_await worker::run(&writeRestored, db.attacher(), std::move(document), std::move(filesDir));
    db.buildIndexesInBackground();
}
