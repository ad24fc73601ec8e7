// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/lifetime_guard.h"
#include "data/models.h"
#include "repo/repo_event.h"

#include <QCoroFwd>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

class AppDatabase;
class ChatStore;
class Clock;
class EventStream;
class StoreReader;

// What all local profiles share: the one database with its store, the folder of copied
// attachments and avatars, and one event stream. Each LocalDemoRepository is one profile's
// view of it. Everything runs on the UI thread and, except close(), synchronously.
class LocalWorkspace
{
public:
    // The name of the database key in the key vault.
    static QString keyName() { return QStringLiteral("local"); }
    // "<data>/local/local_demo.db" and "<data>/local/files".
    static QString databasePath(const QString &dataDir);
    static QString filesPath(const QString &dataDir);

    // Takes over the opened database. The files folder is made on first write, not here.
    LocalWorkspace(std::unique_ptr<AppDatabase> db, QString filesDir);
    LocalWorkspace(std::unique_ptr<AppDatabase> db, QString filesDir, const Clock &clock);
    ~LocalWorkspace();
    LocalWorkspace(const LocalWorkspace &) = delete;
    LocalWorkspace &operator=(const LocalWorkspace &) = delete;

    AppDatabase &db() const { return *_db; }
    ChatStore &store() const { return *_store; }
    // The same data read on a worker, for reads too long for the UI thread.
    StoreReader &reader() const { return *_reader; }
    const QString &filesDir() const { return _filesDir; }
    const Clock &clock() const { return _clock; }
    EventStream *events() const { return _events.get(); }

    // The local profiles, oldest first.
    QList<UserProfile> profiles();
    // A new profile with its saved-messages chat. "error_invalid_name" for a trimmed name that
    // is empty or over 64 UTF-16 units. The user name is lower-cased, given or not.
    UserProfile createProfile(const QString &name, const std::optional<QString> &username = std::nullopt);
    // The profile leaves every chat (chats left empty are deleted) and stops being a profile;
    // its user row stays so that old messages keep their sender's name.
    void deleteProfile(const QString &profileId);
    // Fills an empty workspace with three profiles, their chats and messages; does nothing when
    // any profile exists. Each step commits on its own. Returns the profiles.
    QList<UserProfile> seedDemo();

    // Puts the event on the shared stream; dropped once the stream is closed.
    void emit(const RepoEvent &event);
    // Closes the stream, then the reader (interrupting its read), then the database. The workspace is not used again afterwards.
    QCoro::Task<void> close();

    // Tells a repository's coroutine, after an await, whether the workspace is still open.
    LifetimeGuard::Token lifeToken() const { return _guard.token(); }

private:
    std::unique_ptr<AppDatabase> _db;
    std::unique_ptr<ChatStore> _store;
    QString _filesDir;
    const Clock &_clock;
    std::unique_ptr<EventStream> _events;
    LifetimeGuard _guard;
    // Declared last: its worker stops before anything it might still read is gone.
    std::unique_ptr<StoreReader> _reader;
};
