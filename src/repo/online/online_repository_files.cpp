// SPDX-License-Identifier: GPL-3.0-or-later
// Attachment files: copies for sending, uploads before a post, downloads with decryption.
#include "repo/online/online_repository.h"

#include "core/crypto.h"
#include "core/errors.h"
#include "core/json.h"
#include "core/paths.h"
#include "core/text.h"
#include "core/worker.h"
#include "crypto/attachment_cipher.h"
#include "crypto/file_cipher.h"
#include "data/chat_store.h"
#include "repo/online/api_client.h"
#include "repo/online/net_errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <filesystem>

namespace {

// One copy, fully worked out before the worker starts, so copyAll needs nothing but paths and
// never touches the repository.
struct PlannedCopy
{
    QString source;
    QString folder;
    QString target;
};

// On the worker: every copy or none.
void copyAll(QList<PlannedCopy> copies)
{
    for (qsizetype i = 0; i < copies.size(); ++i) {
        const PlannedCopy &copy = copies.at(i);
        // QFile::copy does not overwrite, so an existing target counts as a failure too. _copyIn
        // gives each file a folder under a new id, where no older file is in the way.
        if (!QDir().mkpath(copy.folder) || !QFile::copy(copy.source, copy.target)) {
            // Runs up to and including i, because the failing entry may already have its folder or
            // part of a file. If the second of three copies fails, folders 0 and 1 are removed and
            // folder 2 was never made. Removing whole folders is right only while each belongs to
            // a single attachment.
            for (qsizetype j = 0; j <= i; ++j)
                QDir(copies.at(j).folder).removeRecursively();
            throw FileError(QStringLiteral("copy failed: ") + copy.source);
        }
    }
}

// The standard rename replaces an existing file, which QFile::rename refuses to do. The overload
// with an error code keeps failures in the FileError form the callers know.
void replaceFile(const QString &from, const QString &to)
{
    std::error_code error;
    // UTF-16 paths: a narrow string would be read in the ANSI code page on Windows.
    std::filesystem::rename(std::filesystem::path(from.toStdU16String()), std::filesystem::path(to.toStdU16String()),
                            error);
    if (error)
        throw FileError(QStringLiteral("move failed: ") + to);
}

ApiClient::Query uploadQuery(const QString &chatId, const QString &name)
{
    return {{QStringLiteral("chat_id"), chatId}, {QStringLiteral("name"), name}};
}

// A remembered path may be absent, empty or point to a file deleted since, so it is checked on
// disk before use. A folder does not count.
bool isFile(const std::optional<QString> &path)
{
    return path && !path->isEmpty() && QFileInfo(*path).isFile();
}

constexpr qsizetype kMaxNameUnits = 120;
// Needed beside the unit limit because letters differ in size: 120 Chinese characters are 120
// units but 360 bytes in UTF-8. With the 9 bytes of ".download", 200 becomes 209 and stays below
// 255.
constexpr qsizetype kMaxNameBytes = 200;
constexpr qsizetype kMaxExtensionUnits = 16;

// The name an attachment's file gets on disk. A peer's name may be longer than any file system
// takes (255 bytes on most, less once ".download" is added): the stem is cut, the extension kept.
QString storedFileName(const QString &name)
{
    return paths::fitFileName(paths::sanitizeFileName(name), kMaxNameUnits, kMaxNameBytes, kMaxExtensionUnits);
}

} // namespace

// The folder depends on the id alone, so sending and downloading arrive at the same place for the
// same attachment without storing the folder anywhere.
QString OnlineRepository::_attachmentFolder(const QString &attachmentId) const
{
    // A peer names received attachments. Only lower-case plain ids are used as they stand, so
    // no id can share a folder with another on a case-blind file system, nor take the avatars'
    // or a name Windows keeps for a device ("con", "nul").
    const bool plain = paths::isSafeId(attachmentId) && attachmentId == attachmentId.toLower()
                       && attachmentId != QLatin1String(avatarsFolder)
                       && paths::sanitizeFileName(attachmentId) == attachmentId;
    // An id that fails a test, such as one with a capital letter, is replaced by "h" and the first
    // 40 hex digits of its SHA-256. The 41 characters are all lower-case letters and digits, and
    // the same id gives the same name each time.
    const QString name = plain
                             ? attachmentId
                             : QStringLiteral("h") + QString::fromLatin1(crypto::sha256(attachmentId.toUtf8()).toHex().left(40));
    return QDir(_filesDir).filePath(name);
}

// Makes the message independent of the picked files, which may be changed or deleted before it is
// sent. The attachments are returned only if all copies succeeded; nothing is written to the
// database here.
QCoro::Task<QList<Attachment>> OnlineRepository::_copyIn(QString messageId, QList<PickedFile> files)
{
    QList<PlannedCopy> copies;
    QList<Attachment> attachments;
    for (const PickedFile &file : files) {
        Attachment attachment;
        attachment.id = text::newUuid();
        attachment.messageId = messageId;
        attachment.name = file.name;
        attachment.mime = file.mime;
        attachment.size = file.size;
        const QString folder = _attachmentFolder(attachment.id);
        // The cut and cleaned name is used on disk only; attachment.name keeps the name as picked.
        attachment.localPath = QDir(folder).filePath(storedFileName(file.name));
        copies << PlannedCopy{file.path, folder, *attachment.localPath};
        attachments << attachment;
    }
    co_await worker::run(copyAll, copies);
    co_return attachments;
}

// Copies the files and queues one pending message that carries them; no upload happens in this
// method. The message id is made first because each attachment must already refer to it.
QCoro::Task<void> OnlineRepository::sendFiles(QString chatId, QList<PickedFile> files, SendFilesOptions options)
{
    if (files.isEmpty())
        co_return;
    const Self self(this);
    // Looked up before copying, so an unknown chat fails without leaving files behind.
    const bool encrypted = _requireChat(chatId).e2ee;
    const QString messageId = text::newUuid();
    const QList<Attachment> attachments = co_await _copyIn(messageId, files);
    if (!_live(self))
        throw StateError(QStringLiteral("disposed"));
    Message message;
    message.id = messageId;
    message.chatId = chatId;
    message.senderId = meId();
    message.kind = QStringLiteral("file");
    message.createdAt = _now();
    if (options.caption) {
        const QString caption = text::trimmed(*options.caption);
        // A caption of nothing but whitespace leaves the text unset.
        if (!caption.isEmpty())
            message.text = caption;
    }
    message.replyToId = options.replyToId;
    message.status = MessageStatus::pending;
    message.encrypted = encrypted;
    message.attachments = attachments;
    _queueSend(message);
}

// Sends a new message with its own id and its own copies of the files, so deleting the source
// later does not affect it. Encryption follows the target chat, not the one the message came from.
QCoro::Task<void> OnlineRepository::forward(QString messageId, QString toChatId)
{
    const Self self(this);
    const std::optional<Message> source = _store->getMessage(messageId, meId());
    if (!source || source->deleted)
        throw RepositoryException(QStringLiteral("error_not_found"));
    const bool encrypted = _requireChat(toChatId).e2ee;
    QList<PickedFile> files;
    for (const Attachment &attachment : source->attachments) {
        // Attachments not yet on disk are downloaded here, one after the other. If one cannot be
        // had, the exception ends the forward before anything is copied or queued.
        const QString path = co_await attachmentPath(attachment);
        if (!_live(self))
            throw StateError(QStringLiteral("disposed"));
        files << PickedFile{path, attachment.name, attachment.size, attachment.mime};
    }
    Message message;
    message.id = text::newUuid();
    if (!files.isEmpty()) {
        message.attachments = co_await _copyIn(message.id, files);
        if (!_live(self))
            throw StateError(QStringLiteral("disposed"));
    }
    message.chatId = toChatId;
    message.senderId = meId();
    message.kind = source->kind;
    message.text = source->text;
    // Keeps the first author through a chain: if Ann wrote it and Ben forwarded it to me, my
    // forward still names Ann. Only a message that was not itself forwarded names its sender.
    message.forwardedFromId = source->forwardedFromId ? source->forwardedFromId : std::optional(source->senderId);
    message.createdAt = _now();
    message.status = MessageStatus::pending;
    message.encrypted = encrypted;
    _queueSend(message);
}

// Works on its own copy of the attachment and returns it with the server's id and, if encrypted,
// the key and nonce. The same values go into the store.
QCoro::Task<Attachment> OnlineRepository::_upload(Attachment attachment, bool encrypted, QString chatId)
{
    const Self self(this);
    if (!isFile(attachment.localPath))
        throw RepositoryException(QStringLiteral("error_file_missing"));
    // Holds the guard and not a bare this, since the transfer may report progress after the
    // repository is gone. The amounts are ignored; the event only says that something moved.
    const ApiClient::UploadProgress progress = [self](qint64, qint64) {
        if (_live(self))
            self->_emit(UploadProgress{});
    };
    if (!encrypted) {
        const Json answer = co_await _api->uploadFile(uploadQuery(chatId, attachment.name), *attachment.localPath,
                                                      attachment.mime, progress);
        // Checks existence only: a file that arrived during disposal still gets its remote id
        // recorded.
        if (!self)
            throw StateError(QStringLiteral("disposed"));
        attachment.remoteId = json::reqString(answer, "id");
        _store->setAttachmentRemote(attachment.id, *attachment.remoteId, std::nullopt, std::nullopt);
        co_return attachment;
    }
    const QString folder = paths::makePrivateTempDir(QStringLiteral("vr_up_"));
    if (folder.isEmpty())
        throw FileError(QStringLiteral("no temporary folder"));
    const QString cipherFile = QDir(folder).filePath(QStringLiteral("enc.bin"));
    std::exception_ptr failure;
    std::pair<QString, QString> keys;
    Json answer;
    try {
        keys = co_await FileCipher::encryptFile(*attachment.localPath, cipherFile);
        // The server gets a fixed name and a neutral type, so the real ones are not given away by
        // the upload.
        answer = co_await _api->uploadFile(uploadQuery(chatId, QStringLiteral("encrypted.bin")), cipherFile,
                                           QStringLiteral("application/octet-stream"), progress);
    } catch (...) {
        failure = std::current_exception();
    }
    // Done before the failure is thrown again and before the guard is tested, so the encrypted
    // copy is removed on each of these ways out. It uses local values only.
    QDir(folder).removeRecursively();
    if (failure)
        std::rethrow_exception(failure);
    if (!self)
        throw StateError(QStringLiteral("disposed"));
    attachment.remoteId = json::reqString(answer, "id");
    attachment.encKey = keys.first;
    attachment.encNonce = keys.second;
    // The key and nonce are saved together with the remote id, because the uploaded bytes cannot
    // be read without them.
    _store->setAttachmentRemote(attachment.id, *attachment.remoteId, attachment.encKey, attachment.encNonce);
    co_return attachment;
}

// Two downloads of one attachment would write the same partial file, so the work goes through
// _downloads under the attachment's id.
QCoro::Task<QString> OnlineRepository::attachmentPath(Attachment attachment)
{
    const QString id = attachment.id;
    // Named first: a capturing lambda inside a co_await expression is destroyed twice by g++ 12.
    QCoro::Task<QString> download = _downloads.run(id, [this, attachment] { return _download(attachment); });
    co_return co_await std::move(download);
}

QCoro::Task<QString> OnlineRepository::_download(Attachment attachment)
{
    const Self self(this);
    if (isFile(attachment.localPath))
        co_return *attachment.localPath;
    // The caller's copy may be older than the cache: an earlier download can have recorded a path
    // since it was read.
    if (const auto stored = _store->getAttachment(attachment.id); stored && isFile(stored->localPath))
        co_return *stored->localPath;
    if (!attachment.remoteId)
        throw RepositoryException(QStringLiteral("error_file_missing"));
    QString url;
    try {
        url = QStringLiteral("/api/v1/files/") + paths::urlSegment(*attachment.remoteId);
    } catch (const ArgumentError &) {
        // A peer's payload named no file the server could have.
        throw RepositoryException(QStringLiteral("error_file_missing"));
    }
    const QString folder = _attachmentFolder(attachment.id);
    if (!QDir().mkpath(folder))
        throw FileError(QStringLiteral("mkdir failed: ") + folder);
    const QString target = QDir(folder).filePath(storedFileName(attachment.name));
    // The transfer goes to a separate name in the same folder, so a broken transfer is not taken
    // for the finished file, and the final move stays within one file system.
    const QString partial = target + QStringLiteral(".download");
    const QString attachmentId = attachment.id;
    const ApiClient::DownloadProgress progress = [self, attachmentId](qint64 received, std::optional<qint64> total) {
        if (_live(self))
            self->_emit(DownloadProgress{attachmentId, received, total});
    };
    std::exception_ptr failure;
    try {
        co_await viaNet(_api->downloadToFile(url, partial, progress));
        if (!_live(self))
            throw StateError(QStringLiteral("disposed"));
        // Decryption needs both values; without them the received bytes are the file itself and
        // are just moved into place.
        if (!attachment.encKey || !attachment.encNonce) {
            QFile::remove(target);
            replaceFile(partial, target);
        } else {
            bool decrypted = true;
            try {
                // The form of the nonce tells which of the two encryption formats the file uses.
                if (FileCipher::isChunked(*attachment.encNonce))
                    co_await FileCipher::decryptFile(partial, target, *attachment.encKey, *attachment.encNonce);
                else
                    co_await AttachmentCipher::decryptFile(partial, target, *attachment.encKey, *attachment.encNonce);
            } catch (...) {
                // Whatever the cipher threw is reduced to one error the interface can show.
                decrypted = false;
            }
            if (!decrypted)
                throw RepositoryException(QStringLiteral("error_decrypt_file"));
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // Clears the encrypted download or the remains of a failed one. After a plain move the file is
    // already gone, and the call does nothing.
    QFile::remove(partial);
    if (failure)
        std::rethrow_exception(failure);
    if (!_live(self))
        throw StateError(QStringLiteral("disposed"));
    // Recorded last, when the file is complete; the next request then ends at the stored path
    // above.
    _store->setAttachmentLocalPath(attachment.id, target);
    co_return target;
}
