// SPDX-License-Identifier: GPL-3.0-or-later
// The state, chats, members and users of one local profile.
#include "repo/local_repository.h"

#include "core/errors.h"
#include "core/paths.h"
#include "core/text.h"
#include "core/time.h"
#include "core/worker.h"
#include "data/chat_store.h"
#include "data/database.h"
#include "data/store_reader.h"
#include "repo/local_workspace.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

namespace {

const QString kOwner = QStringLiteral("owner");

[[noreturn]] void refuse(const char *code)
{
    throw RepositoryException(QString::fromLatin1(code));
}

QString validTitle(const QString &title)
{
    const QString trimmed = text::trimmed(title);
    if (trimmed.isEmpty() || trimmed.size() > 128)
        refuse("error_invalid_title");
    return trimmed;
}

// The extension of a picked avatar with its dot, "" when it has none (a leading dot, as in
// ".png", starts the name, not an extension). One that Windows would mangle is dropped.
QString avatarExtension(const QString &sourcePath)
{
    const QString name = paths::lastComponent(sourcePath);
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot <= 0)
        return {};
    const QString extension = name.mid(dot);
    return paths::sanitizeFileName(extension) == extension ? extension : QString();
}

// Runs on a worker. The copy lands under a temporary name first, so the final name never
// holds half a file, and the move replaces a file of the same name.
void copyAvatar(QString source, QString target)
{
    if (!QDir().mkpath(QFileInfo(target).absolutePath()))
        throw FileError(QStringLiteral("cannot create ") + QFileInfo(target).absolutePath());
    const QString part = target + QStringLiteral(".part");
    QFile::remove(part);
    if (!QFile::copy(source, part))
        throw FileError(QStringLiteral("cannot copy ") + source);
    std::error_code error;
    std::filesystem::rename(std::filesystem::path(part.toStdU16String()),
                            std::filesystem::path(target.toStdU16String()), error);
    if (error) {
        QFile::remove(part);
        throw FileError(QStringLiteral("cannot move ") + part);
    }
}

// The other local profiles and everyone I share a chat with, by lowered name; a stored user's
// row wins over a profile's own.
QList<UserProfile> contactsOf(ChatStore &store, const QString &me)
{
    QList<UserProfile> all;
    QHash<QString, qsizetype> at;
    const auto put = [&all, &at](const UserProfile &user) {
        if (const auto it = at.constFind(user.id); it != at.constEnd()) {
            all[*it] = user;
        } else {
            at.insert(user.id, all.size());
            all << user;
        }
    };
    for (const UserProfile &profile : store.localProfiles()) {
        if (profile.id != me)
            put(profile);
    }
    for (const UserProfile &user : store.contacts(me))
        put(user);
    // Each name lowered once, not at every comparison.
    std::vector<std::pair<QString, qsizetype>> keys;
    keys.reserve(size_t(all.size()));
    for (qsizetype i = 0; i < all.size(); ++i)
        keys.emplace_back(all[i].displayName.toLower(), i);
    std::stable_sort(keys.begin(), keys.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QList<UserProfile> sorted;
    sorted.reserve(all.size());
    for (const auto &key : keys)
        sorted << std::move(all[key.second]);
    return sorted;
}

} // namespace

LocalDemoRepository::LocalDemoRepository(LocalWorkspace &workspace, QString profileId, QObject *parent)
    : MessengerRepository(parent), _workspace(workspace), _me(std::move(profileId)),
      _workspaceLife(workspace.lifeToken())
{
}

ChatStore &LocalDemoRepository::_store() const
{
    return _workspace.store();
}

void LocalDemoRepository::_requireAlive(const QPointer<LocalDemoRepository> &self,
                                        const LifetimeGuard::Token &workspaceLife)
{
    if (!self || !workspaceLife.alive())
        throw StateError(QStringLiteral("the local workspace is closed"));
}

void LocalDemoRepository::_requireMember(const QString &chatId)
{
    if (!_store().isMember(chatId, _me))
        refuse("error_not_member");
}

Chat LocalDemoRepository::_requireAdmin(const QString &chatId)
{
    std::optional<Chat> chat = _store().getChat(chatId, _me);
    if (!chat)
        refuse("error_not_member");
    const std::optional<ChatMember> mine = chat->member(_me);
    if (chat->type != ChatType::group || !mine || !mine->isAdmin())
        refuse("error_forbidden");
    return *chat;
}

void LocalDemoRepository::_changed(const QString &chatId)
{
    _workspace.emit(MessagesChanged{chatId});
    _workspace.emit(ChatsChanged{});
}

// --- state

EventStream *LocalDemoRepository::events() const
{
    return _workspace.events();
}

UserProfile LocalDemoRepository::me() const
{
    if (std::optional<UserProfile> stored = _store().getUser(_me))
        return *stored;
    return UserProfile{.id = _me, .username = QString(), .displayName = QStringLiteral("?"), .bio = QString(),
                       .avatarPath = std::nullopt, .emojiStatus = QString()};
}

bool LocalDemoRepository::storageEncrypted() const
{
    return _workspace.db().encrypted();
}

// --- chats

QCoro::Task<QList<Chat>> LocalDemoRepository::listChats(bool archived)
{
    co_return co_await _workspace.reader().listChats(_store(), _me, archived);
}

QCoro::Task<std::optional<Chat>> LocalDemoRepository::getChat(QString chatId)
{
    co_return _store().getChat(chatId, _me);
}

QCoro::Task<Chat> LocalDemoRepository::openDirect(QString userId)
{
    co_return openDirectSync(userId);
}

Chat LocalDemoRepository::openDirectSync(const QString &userId)
{
    if (userId == _me)
        return _savedSync();
    if (!_store().getUser(userId))
        refuse("error_not_found");
    std::optional<QString> chatId = _store().directChatWith(_me, userId);
    if (!chatId) {
        const QString id = text::newUuid();
        const QDateTime now = _workspace.clock().now();
        _workspace.db().tx([&] {
            _store().upsertChat(id, ChatType::direct, QString(), _me, now, now);
            _store().addMember(id, _me);
            _store().addMember(id, userId);
        });
        _workspace.emit(ChatsChanged{});
        chatId = id;
    }
    return *_store().getChat(*chatId, _me);
}

QCoro::Task<Chat> LocalDemoRepository::openSaved()
{
    co_return _savedSync();
}

Chat LocalDemoRepository::_savedSync()
{
    // Only a one-member chat that I made myself, and of those the earliest: the one made with
    // the profile. A direct chat whose partner was deleted has one member too, but is not it.
    Statement rows = _workspace.db().cached(
        "SELECT c.id FROM chats c JOIN chat_members m ON m.chat_id = c.id AND m.user_id = ?1 "
        "WHERE c.type = 'direct' AND c.created_by = ?1 "
        "AND (SELECT count(*) FROM chat_members x WHERE x.chat_id = c.id) = 1 "
        "ORDER BY c.created_at, c.rowid LIMIT 1");
    rows.bind(_me);
    QString chatId;
    if (rows.next()) {
        chatId = rows.text(0);
        rows.reset();
    } else {
        chatId = text::newUuid();
        const QDateTime now = _workspace.clock().now();
        _workspace.db().tx([&] {
            _store().upsertChat(chatId, ChatType::direct, QString(), _me, now, now);
            _store().addMember(chatId, _me);
        });
    }
    return *_store().getChat(chatId, _me);
}

std::optional<QString> LocalDemoRepository::directChatWith(const QString &userId)
{
    return _store().directChatWith(_me, userId);
}

QCoro::Task<Chat> LocalDemoRepository::createGroup(QString title, QStringList memberIds)
{
    co_return createGroupSync(title, memberIds);
}

Chat LocalDemoRepository::createGroupSync(const QString &title, const QStringList &memberIds)
{
    const QString trimmed = validTitle(title);
    const QString id = text::newUuid();
    const QDateTime now = _workspace.clock().now();
    _workspace.db().tx([&] {
        _store().upsertChat(id, ChatType::group, trimmed, _me, now, now);
        _store().addMember(id, _me, {.role = kOwner});
        QSet<QString> seen{_me};
        for (const QString &userId : memberIds) {
            if (seen.contains(userId))
                continue;
            seen.insert(userId);
            if (_store().getUser(userId))
                _store().addMember(id, userId);
        }
    });
    _workspace.emit(ChatsChanged{});
    return *_store().getChat(id, _me);
}

QCoro::Task<void> LocalDemoRepository::renameGroup(QString chatId, QString title)
{
    _requireAdmin(chatId);
    const QString trimmed = validTitle(title);
    _store().setChatTitle(chatId, trimmed);
    _changed(chatId);
    co_return;
}

QCoro::Task<void> LocalDemoRepository::addMembers(QString chatId, QStringList userIds)
{
    const Chat chat = _requireAdmin(chatId);
    _workspace.db().tx([&] {
        for (const QString &userId : userIds) {
            // Listing the owner (the owner adding itself, a picker that keeps members) must not
            // demote it: the group would have nobody left to administer it.
            const std::optional<ChatMember> member = chat.member(userId);
            if (member && member->role == kOwner)
                continue;
            if (_store().getUser(userId))
                _store().addMember(chatId, userId);
        }
    });
    _changed(chatId);
    co_return;
}

QCoro::Task<void> LocalDemoRepository::removeMember(QString chatId, QString userId)
{
    const bool leaving = userId == _me;
    if (!leaving)
        _requireAdmin(chatId);
    const std::optional<Chat> chat = _store().getChat(chatId, _me);
    if (!chat || chat->type != ChatType::group)
        refuse("error_forbidden");
    const std::optional<ChatMember> target = chat->member(userId);
    if (!target)
        co_return;
    const bool wasOwner = target->role == kOwner;
    if (wasOwner && !leaving)
        refuse("error_forbidden");
    // One transaction, so that a failure cannot leave the group without its owner.
    _workspace.db().tx([&] {
        _store().removeMember(chatId, userId);
        Statement next = _workspace.db().cached(
            "SELECT user_id FROM chat_members WHERE chat_id = ? ORDER BY user_id LIMIT 1");
        next.bind(chatId);
        if (!next.next()) {
            _store().deleteChat(chatId);
            return;
        }
        const QString heir = next.text(0);
        next.reset();
        if (wasOwner)
            _store().addMember(chatId, heir, {.role = kOwner});
    });
    _changed(chatId);
}

QCoro::Task<void> LocalDemoRepository::setChatPrefs(QString chatId, ChatPrefsChange change)
{
    _requireMember(chatId);
    _store().setPrefs(_me, chatId, PrefsChange{.archived = change.archived, .muted = change.muted, .pinned = change.pinned});
    _workspace.emit(ChatsChanged{});
    co_return;
}

std::optional<QString> LocalDemoRepository::draft(const QString &chatId)
{
    return _store().draft(_me, chatId);
}

QCoro::Task<void> LocalDemoRepository::saveDraft(QString chatId, QString text)
{
    if (_store().saveDraft(_me, chatId, text))
        _workspace.emit(ChatsChanged{});
    co_return;
}

QCoro::Task<int> LocalDemoRepository::totalUnread()
{
    // A count over every unread message of every chat: tens of milliseconds on cold pages, so
    // on the reader's thread.
    const auto count = [me = _me](ChatStore &store) { return store.totalUnread(me); };
    co_return static_cast<int>(co_await _workspace.reader().read(count));
}

// --- users

QCoro::Task<std::optional<UserProfile>> LocalDemoRepository::getUser(QString userId)
{
    co_return _store().getUser(userId);
}

QCoro::Task<QList<UserProfile>> LocalDemoRepository::searchUsers(QString query)
{
    const QString q = text::trimmed(query).toLower();
    QList<UserProfile> found;
    for (const UserProfile &profile : _store().localProfiles()) {
        if (profile.id == _me)
            continue;
        if (q.isEmpty() || profile.displayName.toLower().contains(q) || profile.username.toLower().contains(q))
            found << profile;
    }
    co_return found;
}

QCoro::Task<QList<UserProfile>> LocalDemoRepository::contacts()
{
    // Everyone of a heavy history's chats, read again after every change of the chats: on the
    // reader's thread, never the UI thread's.
    const auto read = [me = _me](ChatStore &store) { return contactsOf(store, me); };
    co_return co_await _workspace.reader().read(read);
}

QCoro::Task<std::optional<Presence>> LocalDemoRepository::presence(QString)
{
    co_return std::nullopt;
}

QCoro::Task<void> LocalDemoRepository::loadPresence(QStringList)
{
    co_return;
}

QCoro::Task<void> LocalDemoRepository::updateProfile(ProfileChange change)
{
    const UserProfile current = me();
    std::optional<QString> displayName;
    if (change.displayName) {
        displayName = text::trimmed(*change.displayName);
        if (displayName->isEmpty() || displayName->size() > 64)
            refuse("error_invalid_name");
    }
    std::optional<QString> copied;
    if (change.avatarPath) {
        const QString target = QDir(_workspace.filesDir()).filePath(
            QStringLiteral("avatars/") + _me + u'-' + QString::number(_workspace.clock().nowMs())
            + avatarExtension(*change.avatarPath));
        const QPointer<LocalDemoRepository> self(this);
        const LifetimeGuard::Token life = _workspaceLife;
        co_await worker::run(copyAvatar, *change.avatarPath, target);
        _requireAlive(self, life);
        copied = target;
    }
    const UserProfile updated{
        .id = current.id,
        .username = current.username,
        .displayName = displayName.value_or(current.displayName),
        .bio = change.bio.value_or(current.bio),
        .avatarPath = std::nullopt,
        .emojiStatus = change.emojiStatus.value_or(current.emojiStatus),
    };
    const bool avatarChanges = copied || change.removeAvatar;
    _workspace.db().tx([&] {
        _store().upsertUser(updated, true);
        if (avatarChanges)
            _store().setAvatar(_me, copied);
    });
    // Only our own copies are ever deleted, whatever path the row holds.
    if (avatarChanges && current.avatarPath && current.avatarPath != copied
        && paths::staysInside(_workspace.filesDir(), *current.avatarPath))
        QFile::remove(*current.avatarPath);
    _workspace.emit(ChatsChanged{});
}

QCoro::Task<QList<AvatarInfo>> LocalDemoRepository::listAvatars(QString userId)
{
    const std::optional<UserProfile> user = _store().getUser(userId);
    if (!user || !user->avatarPath)
        co_return {};
    const QFileInfo file(*user->avatarPath);
    if (!file.exists())
        co_return {};
    co_return QList<AvatarInfo>{AvatarInfo{.id = QStringLiteral("local"), .createdAt = file.lastModified()}};
}

QCoro::Task<std::optional<QString>> LocalDemoRepository::avatarFile(QString userId, AvatarInfo)
{
    const std::optional<UserProfile> user = _store().getUser(userId);
    co_return user ? user->avatarPath : std::nullopt;
}

QCoro::Task<void> LocalDemoRepository::deleteAvatar(QString)
{
    // Built before the co_await: GCC 12 destroys a braced temporary inside one twice.
    ProfileChange change{.removeAvatar = true};
    co_await updateProfile(std::move(change));
}
