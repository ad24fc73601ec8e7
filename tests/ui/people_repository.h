// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/completion.h"
#include "core/errors.h"
#include "repo/local_repository.h"

#include <QHash>
#include <QStringList>

#include <memory>

// A local profile's repository whose user search a test answers by hand (held answers arrive
// when released, in any order), that can pretend to be an online account with presences, and
// whose direct chats, groups and searches can be made to fail. Every question is recorded.
class PeopleRepository : public LocalDemoRepository
{
public:
    using LocalDemoRepository::LocalDemoRepository;

    bool pretendOnline = false;
    // Queries whose answers wait for release(query).
    QStringList heldQueries;
    // Canned answers by query; other queries go to the local search.
    QHash<QString, QList<UserProfile>> answers;
    QStringList failingQueries;
    bool openDirectFails = false;
    // openDirect waits for releaseOpenDirect() (then fails or not as openDirectFails says).
    bool holdOpenDirect = false;
    bool createGroupFails = false;
    QHash<QString, Presence> presences;

    QStringList searched;
    QList<std::pair<QString, QStringList>> groupsCreated;

    bool isOnline() const override { return pretendOnline; }

    QCoro::Task<QList<UserProfile>> searchUsers(QString query) override
    {
        searched << query;
        if (heldQueries.contains(query)) {
            auto held = std::make_shared<Completion<void>>();
            _held.insert(query, held);
            co_await held->ready();
        }
        if (failingQueries.contains(query))
            throw RepositoryException(QStringLiteral("error_network"));
        if (answers.contains(query))
            co_return answers.value(query);
        QCoro::Task<QList<UserProfile>> local = LocalDemoRepository::searchUsers(query);
        co_return co_await std::move(local);
    }
    void release(const QString &query)
    {
        if (auto held = _held.take(query))
            held->setValue();
    }

    QCoro::Task<Chat> openDirect(QString userId) override
    {
        if (holdOpenDirect) {
            _heldDirect = std::make_shared<Completion<void>>();
            const std::shared_ptr<Completion<void>> held = _heldDirect;
            co_await held->ready();
        }
        if (openDirectFails)
            throw RepositoryException(QStringLiteral("error_offline"));
        QCoro::Task<Chat> local = LocalDemoRepository::openDirect(userId);
        co_return co_await std::move(local);
    }
    QCoro::Task<Chat> createGroup(QString title, QStringList memberIds) override
    {
        groupsCreated.append({title, memberIds});
        if (createGroupFails)
            throw RepositoryException(QStringLiteral("error_invalid_title"));
        QCoro::Task<Chat> local = LocalDemoRepository::createGroup(title, memberIds);
        co_return co_await std::move(local);
    }
    void releaseOpenDirect()
    {
        if (auto held = std::exchange(_heldDirect, nullptr))
            held->setValue();
    }
    std::optional<Presence> cachedPresence(const QString &userId) override
    {
        if (presences.contains(userId))
            return presences.value(userId);
        return std::nullopt;
    }

private:
    QHash<QString, std::shared_ptr<Completion<void>>> _held;
    std::shared_ptr<Completion<void>> _heldDirect;
};
