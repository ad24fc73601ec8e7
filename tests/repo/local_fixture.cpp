// SPDX-License-Identifier: GPL-3.0-or-later
#include "local_fixture.h"

#include "core/event_subscription.h"
#include "repo/event_stream.h"
#include "temp_database.h"

#include <QCoreApplication>
#include <QTest>

#include <stdexcept>

// Runs repository tasks to their end from plain test code and keeps a workspace on disk that can
// be closed and opened again. An exception in a void task is caught inside the coroutine, carried
// out through the pointer and thrown again after waitFor returns; the bool merely gives waitFor a
// value. Events reach _seen through the listener, and events() empties it. Repositories are built
// on the workspace, so they go first on closing, and references from as() end with a reopen.
QCoro::Task<bool> fixture_detail::guardedVoid(QCoro::Task<void> task, std::exception_ptr *error)
{
    try {
        co_await std::move(task);
    } catch (...) {
        *error = std::current_exception();
    }
    co_return true;
}

void ok(QCoro::Task<void> task)
{
    std::exception_ptr error;
    QCoro::waitFor(fixture_detail::guardedVoid(std::move(task), &error));
    if (error)
        std::rethrow_exception(error);
}

LocalFixture::LocalFixture()
{
    if (!_dir.isValid())
        throw std::runtime_error("no temporary folder");
    open();
}

LocalFixture::~LocalFixture()
{
    _repos.clear();
    _listener.reset();
    // Null when open() threw during reopen(), which has already dropped the old workspace by then.
    if (_workspace)
        QCoro::waitFor(_workspace->close());
}

void LocalFixture::open()
{
    auto db = AppDatabase::open(LocalWorkspace::databasePath(_dir.path()), TempDatabase::key());
    _workspace = std::make_unique<LocalWorkspace>(std::move(db), LocalWorkspace::filesPath(_dir.path()), _clock);
    _listener = std::make_unique<QObject>();
    subscribe(_workspace->events(), &EventStream::event, _listener.get(),
              [this](const RepoEvent &event) { _seen << describe(event); });
}

LocalDemoRepository &LocalFixture::as(const UserProfile &profile)
{
    // One repository per profile id. References handed out earlier survive push_back, because only
    // the owning pointers move.
    for (const auto &repo : _repos) {
        if (repo->meId() == profile.id)
            return *repo;
    }
    _repos.push_back(std::make_unique<LocalDemoRepository>(*_workspace, profile.id));
    return *_repos.back();
}

QStringList LocalFixture::events()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    return std::exchange(_seen, {});
}

QStringList LocalFixture::snapshot()
{
    QStringList rows;
    for (const char *table : {"users", "chats", "chat_members", "chat_prefs", "messages", "attachments",
                              "reactions", "hidden_messages", "drafts"}) {
        // The fixed order by rowid makes two snapshots comparable as plain lists.
        Statement st = _workspace->db().prepare(QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(QLatin1String(table)));
        while (st.next()) {
            QStringList values;
            for (int i = 0; i < st.columnCount(); ++i)
                values << st.value(i).toString();
            rows << QLatin1String(table) + u':' + values.join(u'|');
        }
    }
    return rows;
}

void LocalFixture::reopen()
{
    _repos.clear();
    _listener.reset();
    QCoro::waitFor(_workspace->close());
    _workspace.reset();
    _seen.clear();
    open();
}
