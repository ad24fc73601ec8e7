// SPDX-License-Identifier: GPL-3.0-or-later
// Finding users, my own profile and the avatars with their history.
#include "repo/online/online_repository.h"

#include "core/detach.h"
#include "core/errors.h"
#include "core/json.h"
#include "core/paths.h"
#include "core/text.h"
#include "core/time.h"
#include "data/chat_store.h"
#include "repo/online/api_client.h"
#include "repo/online/net_errors.h"
#include "repo/online/remote_objects.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

QString userPath(const QString &userId)
{
    return QStringLiteral("/api/v1/users/") + paths::urlSegment(userId);
}

// Flushed under a temporary name and renamed: a failed write never leaves a partial file.
void writeFileAtomically(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw FileError(QStringLiteral("write failed: ") + path);
}

void makeFolder(const QString &folder)
{
    // mkpath also creates missing parents and succeeds when the folder is already there, so
    // callers need no check of their own.
    if (!QDir().mkpath(folder))
        throw FileError(QStringLiteral("mkdir failed: ") + folder);
}

// An avatar id names a file: anything but a plain name is refused.
const QString &requireSafeAvatarId(const QString &avatarId)
{
    // The id is returned unchanged by reference, which lets avatarFile check it in the middle of
    // building the path.
    if (!paths::isSafeId(avatarId))
        throw FormatError(QStringLiteral("bad_avatar_id"));
    return avatarId;
}

} // namespace

QString OnlineRepository::_avatarsFolder() const
{
    return QDir(_filesDir).filePath(QStringLiteral("avatars"));
}

// Searches on the server and stores the users it finds. Blank input gives an empty list without a
// request.
QCoro::Task<QList<UserProfile>> OnlineRepository::searchUsers(QString query)
{
    const Self self(this);
    const QString q = text::trimmed(query);
    if (q.isEmpty())
        co_return {};
    const ApiClient::Query search{{QStringLiteral("q"), q}};
    const Json answer = co_await viaNet(_api->get(QStringLiteral("/api/v1/users/search"), search));
    if (!_live(self))
        throw StateError(QStringLiteral("disposed"));
    const Json &users = json::reqArray(answer, "users");
    // Read them all before storing any: a malformed answer stores nothing.
    QList<UserProfile> read;
    for (const Json &user : users)
        read << readRemoteUser(user);
    for (const Json &user : users)
        _putUser(user);
    QList<UserProfile> found;
    for (const UserProfile &profile : read) {
        // This account is stored like the others but left out of the results.
        if (profile.id == meId())
            continue;
        // The stored row is preferred because it can hold the path of a local avatar file, which
        // the server's answer does not know.
        found << _store->getUser(profile.id).value_or(profile);
    }
    co_return found;
}

// Sends the text fields first and the avatar in a second request. They are not one unit: if the
// avatar part throws, the new text fields are already stored, but the event at the end is not
// sent. When both avatarPath and removeAvatar are set, the new picture wins.
QCoro::Task<void> OnlineRepository::updateProfile(ProfileChange change)
{
    const Self self(this);
    Json fields = Json::object();
    // Fields that are not set stay out of the request. One that is set to an empty text is still
    // sent, which is different from leaving it unchanged.
    if (change.displayName)
        fields["display_name"] = json::fromQString(text::trimmed(*change.displayName));
    if (change.bio)
        fields["bio"] = json::fromQString(*change.bio);
    if (change.emojiStatus)
        fields["emoji_status"] = json::fromQString(*change.emojiStatus);
    if (!fields.empty()) {
        const Json answer = co_await viaNet(_api->patch(QStringLiteral("/api/v1/me"), fields));
        if (!_live(self))
            throw StateError(QStringLiteral("disposed"));
        _putUser(answer);
    }
    if (change.avatarPath) {
        QFile file(*change.avatarPath);
        if (!file.open(QIODevice::ReadOnly))
            throw FileError(QStringLiteral("read failed: ") + *change.avatarPath);
        const QByteArray bytes = file.readAll();
        file.close();
        const Json answer = co_await viaNet(_api->sendBytes(bytes, guessMime(*change.avatarPath)));
        if (!_live(self))
            throw StateError(QStringLiteral("disposed"));
        // Has to come before _putUser: it records the new avatar id, so _putUser finds no
        // difference and does not download the picture that was just uploaded.
        _keepUploadedAvatar(answer, bytes);
        _putUser(answer);
    } else if (change.removeAvatar) {
        const Json answer = co_await viaNet(_api->del(QStringLiteral("/api/v1/me/avatar")));
        if (!_live(self))
            throw StateError(QStringLiteral("disposed"));
        _putUser(answer);
    }
    _emit(ChatsChanged{});
}

// Keeps the uploaded bytes as the local avatar file. Where it returns early the avatar is left to
// _putUser, which compares the ids and starts a download if needed.
void OnlineRepository::_keepUploadedAvatar(const Json &answer, const QByteArray &bytes)
{
    const std::optional<QString> avatarId = remoteAvatarId(answer);
    // An animated avatar is converted by the server; _putUser fetches its copy.
    if (!avatarId || json::isExactlyTrue(answer, "avatar_animated"))
        return;
    const QString me = meId();
    if (!paths::isSafeId(me) || !paths::isSafeId(*avatarId))
        return;
    makeFolder(_avatarsFolder());
    // The same name pattern as in _downloadAvatar: user "u1" with avatar "a7" gives "u1-a7.img",
    // so both ways lead to one file.
    const QString path = QDir(_avatarsFolder()).filePath(me + u'-' + *avatarId + QStringLiteral(".img"));
    writeFileAtomically(path, bytes);
    // The row may not be there yet when the bootstrap has not run.
    _store->upsertUser(readRemoteUser(answer));
    const auto stored = _store->getUser(me);
    const std::optional<QString> previous = stored ? stored->avatarPath : std::nullopt;
    // The row is switched after the new file is complete and before the old one is deleted, so the
    // stored path does not point to a missing file in between.
    _store->setRemoteAvatar(me, avatarId, path);
    if (previous && *previous != path)
        _deleteQuietly(*previous);
}

// Uploads an avatar that exists just on this device. It acts when neither the server's answer nor
// the store has an avatar id but the stored path leads to a file; after a successful upload an id
// is present, so it does not repeat.
void OnlineRepository::_uploadLegacyAvatar(const Json &user)
{
    if (remoteAvatarId(user) || _store->avatarRemote(meId()))
        return;
    const auto stored = _store->getUser(meId());
    if (!stored || !stored->avatarPath || !QFileInfo(*stored->avatarPath).isFile())
        return;
    ProfileChange change;
    change.avatarPath = stored->avatarPath;
    detach(updateProfile(change));
}

QCoro::Task<QList<AvatarInfo>> OnlineRepository::listAvatars(QString userId)
{
    const Json answer = co_await viaNet(_api->get(userPath(userId) + QStringLiteral("/avatars")));
    QList<AvatarInfo> avatars;
    for (const Json &entry : json::reqArray(answer, "avatars")) {
        AvatarInfo info;
        info.id = json::reqString(entry, "id");
        const auto createdAt = timeutil::parseIso(json::reqString(entry, "created_at"));
        // One unreadable time fails the whole list, so the caller does not get a history with
        // gaps.
        if (!createdAt)
            throw FormatError(QStringLiteral("bad_time: created_at"));
        info.createdAt = *createdAt;
        avatars << info;
    }
    co_return avatars;
}

// Finds a local file for one avatar of a user, trying the current avatar, then the history folder
// and at last the server. A downloaded file is kept under its avatar id, so the next call needs no
// request.
QCoro::Task<std::optional<QString>> OnlineRepository::avatarFile(QString userId, AvatarInfo info)
{
    const Self self(this);
    const QString url = userPath(userId) + QStringLiteral("/avatars/") + paths::urlSegment(info.id);
    // The current avatar is already on disk under another name. If that file has gone missing, the
    // code goes on to the history copy.
    if (info.id == _store->avatarRemote(userId)) {
        const auto stored = _store->getUser(userId);
        if (stored && stored->avatarPath && QFileInfo(*stored->avatarPath).isFile())
            co_return stored->avatarPath;
    }
    const QString folder = QDir(_avatarsFolder()).filePath(QStringLiteral("history"));
    // The id is checked here, before the folder is made or anything is downloaded, because it
    // becomes part of a file name.
    const QString path = QDir(folder).filePath(requireSafeAvatarId(info.id) + QStringLiteral(".img"));
    makeFolder(folder);
    if (QFileInfo(path).isFile())
        co_return path;
    const QByteArray bytes = co_await viaNet(_api->download(url));
    if (!_live(self))
        throw StateError(QStringLiteral("disposed"));
    writeFileAtomically(path, bytes);
    co_return path;
}

QCoro::Task<void> OnlineRepository::deleteAvatar(QString avatarId)
{
    const Self self(this);
    const Json answer = co_await viaNet(_api->del(QStringLiteral("/api/v1/me/avatars/") + paths::urlSegment(avatarId)));
    if (!_live(self))
        throw StateError(QStringLiteral("disposed"));
    // The answer is the user after the deletion. _putUser works out from its avatar id whether the
    // current picture changed, so removing an older one leaves the local avatar alone.
    _putUser(answer);
    _emit(ChatsChanged{});
}
