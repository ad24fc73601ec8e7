// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/time.h"
#include "data/chat_store.h"
#include "data/database.h"
#include "repo/local_repository.h"
#include "repo/local_workspace.h"
#include "async_test.h"

#include <QObject>
#include <QStringList>
#include <QTemporaryDir>

#include <exception>
#include <memory>
#include <optional>

// A clock that moves one millisecond every time it is read, so that every stored time is
// distinct and orders follow the order of the calls.
class TickingClock : public Clock
{
public:
    QDateTime now() const override
    {
        _ms += 1;
        return QDateTime::fromMSecsSinceEpoch(_ms, Qt::UTC).toLocalTime();
    }
    int64_t monotonicMs() const override { return _ms; }

private:
    mutable int64_t _ms = 1'700'000'000'000;
};

// A local workspace on a real keyed database in a temporary data folder, with a listener that
// records every event it is handed, as describe() writes it.
class LocalFixture
{
public:
    LocalFixture();
    ~LocalFixture();

    LocalWorkspace &ws() { return *_workspace; }
    ChatStore &store() { return _workspace->store(); }
    QString dataDir() const { return _dir.path(); }
    QString filesDir() const { return LocalWorkspace::filesPath(_dir.path()); }

    UserProfile profile(const QString &name) { return _workspace->createProfile(name); }
    LocalDemoRepository &as(const UserProfile &profile);

    // Lets the queued deliveries run, then hands over what arrived since the last call.
    QStringList events();
    // What arrived so far without letting anything run.
    QStringList delivered() const { return _seen; }

    // Every row of the data tables, as text: equal before and after means nothing was stored.
    QStringList snapshot();

    // Closes the workspace and opens the same files again, as a new start of local mode.
    void reopen();

private:
    void open();

    QTemporaryDir _dir;
    TickingClock _clock;
    std::unique_ptr<LocalWorkspace> _workspace;
    std::unique_ptr<QObject> _listener;
    std::vector<std::unique_ptr<LocalDemoRepository>> _repos;
    QStringList _seen;
};

namespace fixture_detail {
template<typename T>
QCoro::Task<std::optional<T>> guarded(QCoro::Task<T> task, std::exception_ptr *error)
{
    try {
        co_return co_await std::move(task);
    } catch (...) {
        *error = std::current_exception();
    }
    co_return std::nullopt;
}
QCoro::Task<bool> guardedVoid(QCoro::Task<void> task, std::exception_ptr *error);
} // namespace fixture_detail

// The result of a task that must succeed; its error, if any, is rethrown to fail the test.
template<typename T>
T ok(QCoro::Task<T> task)
{
    std::exception_ptr error;
    std::optional<T> result = QCoro::waitFor(fixture_detail::guarded(std::move(task), &error));
    if (error)
        std::rethrow_exception(error);
    return std::move(*result);
}
void ok(QCoro::Task<void> task);

inline QString refused(const char *code)
{
    return QStringLiteral("RepositoryException(") + QLatin1String(code) + u')';
}
