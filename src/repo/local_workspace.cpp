// SPDX-License-Identifier: GPL-3.0-or-later
#include "repo/local_workspace.h"

#include "core/errors.h"
#include "core/text.h"
#include "core/time.h"
#include "data/chat_store.h"
#include "data/database.h"
#include "data/store_reader.h"
#include "repo/event_stream.h"

#include <QCoro/QCoroTask>
#include <QDir>

// Builds the parts that all local profiles share, and creates and removes profiles as users in
// that one database. Each profile change is a single transaction, followed by a ChatsChanged event
// once it is stored. close() ends the sharing in a fixed order, starting with the guard that tells
// waiting coroutines the workspace is no longer open.
QString LocalWorkspace::databasePath(const QString &dataDir)
{
    return QDir(dataDir).filePath(QStringLiteral("local/local_demo.db"));
}

QString LocalWorkspace::filesPath(const QString &dataDir)
{
    return QDir(dataDir).filePath(QStringLiteral("local/files"));
}

LocalWorkspace::LocalWorkspace(std::unique_ptr<AppDatabase> db, QString filesDir)
    : LocalWorkspace(std::move(db), std::move(filesDir), Clock::system())
{
}

// Members are initialised in the order the header declares them, not the order written here. _db
// must stay first there, as the store and the reader are built from it. The clock is kept by
// reference and must outlive the workspace.
LocalWorkspace::LocalWorkspace(std::unique_ptr<AppDatabase> db, QString filesDir, const Clock &clock)
    : _db(std::move(db)),
      _store(std::make_unique<ChatStore>(*_db, clock)),
      _filesDir(std::move(filesDir)),
      _clock(clock),
      _events(std::make_unique<EventStream>()),
      _reader(std::make_unique<StoreReader>(_db->attacher()))
{
}

// Defaulted here because the header only forward-declares the owned types, and unique_ptr needs
// them complete to delete them.
LocalWorkspace::~LocalWorkspace() = default;

QList<UserProfile> LocalWorkspace::profiles()
{
    return _store->localProfiles();
}

UserProfile LocalWorkspace::createProfile(const QString &name, const std::optional<QString> &username)
{
    const QString displayName = text::trimmed(name);
    if (displayName.isEmpty() || displayName.size() > 64)
        throw RepositoryException(QStringLiteral("error_invalid_name"));
    const QString id = text::newUuid();
    // Without a user name one is made from the id: an id starting with 3f9a12 gives user_3f9a12.
    const UserProfile profile{
        .id = id,
        .username = username.value_or(QStringLiteral("user_") + id.left(6)).toLower(),
        .displayName = displayName,
        .bio = QString(),
        .avatarPath = std::nullopt,
        .emojiStatus = QString(),
    };
    const QDateTime now = _clock.now();
    // One transaction, so a profile never exists without its saved-messages chat, a direct chat
    // whose only member is the profile itself.
    _db->tx([&] {
        _store->upsertUser(profile, true);
        const QString savedId = text::newUuid();
        _store->upsertChat(savedId, ChatType::direct, QString(), id, now, now);
        _store->addMember(savedId, id);
    });
    emit(ChatsChanged{});
    return profile;
}

void LocalWorkspace::deleteProfile(const QString &profileId)
{
    _db->tx([&] {
        // The ids are read to the end before any member is removed, so the SELECT does not walk
        // over rows that the loop below is deleting.
        QStringList chatIds;
        Statement rows = _db->cached("SELECT chat_id FROM chat_members WHERE user_id = ?");
        rows.bind(profileId);
        while (rows.next())
            chatIds << rows.text(0);
        // A group the profile owned keeps no owner: nobody is appointed in its place.
        for (const QString &chatId : chatIds) {
            _store->removeMember(chatId, profileId);
            if (_store->memberIds(chatId).isEmpty())
                _store->deleteChat(chatId);
        }
        _db->cached("UPDATE users SET is_local_profile = 0 WHERE id = ?").bind(profileId).run();
    });
    emit(ChatsChanged{});
}

void LocalWorkspace::emit(const RepoEvent &event)
{
    _events->emitEvent(event);
}

// The guard is retired first so that a coroutine resuming during the shutdown already sees the
// workspace as closed. The reader stops before the database it reads from.
QCoro::Task<void> LocalWorkspace::close()
{
    // Events already queued still reach their listeners; what they then ask of the closed
    // database fails with StateError instead of touching a freed connection.
    _guard.retire();
    _events->close();
    _reader->close();
    _db->close();
    co_return;
}
