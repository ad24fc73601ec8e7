// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/completion.h"
#include "core/errors.h"
#include "repo/local_repository.h"

#include <QHash>
#include <QSet>
#include <QStringList>

#include <memory>

// A local profile's repository for the message search: a query can be held until the test
// releases it or made to fail, chats and users can be hidden from the look-ups, and every
// query and look-up is recorded.
class SearchScreenRepository : public LocalDemoRepository
{
public:
    using LocalDemoRepository::LocalDemoRepository;

    QStringList queries;
    QStringList chatLookups;
    QStringList userLookups;
    QSet<QString> hiddenChats;
    QSet<QString> hiddenUsers;
    QSet<QString> failing;

    // The next search for the query waits until release(query).
    void hold(const QString &query) { _held.insert(query, std::make_shared<Completion<void>>()); }
    void release(const QString &query)
    {
        if (auto gate = _held.take(query))
            gate->setValue();
    }

    QCoro::Task<QList<Message>> searchMessages(QString query, std::optional<QString> chatId) override
    {
        queries << query;
        if (const std::shared_ptr<Completion<void>> gate = _held.value(query))
            co_await gate->ready();
        if (failing.contains(query))
            throw RepositoryException(QStringLiteral("error_network"));
        QCoro::Task<QList<Message>> found = LocalDemoRepository::searchMessages(query, chatId);
        co_return co_await std::move(found);
    }
    QCoro::Task<std::optional<Chat>> getChat(QString chatId) override
    {
        chatLookups << chatId;
        if (hiddenChats.contains(chatId))
            co_return std::nullopt;
        QCoro::Task<std::optional<Chat>> got = LocalDemoRepository::getChat(chatId);
        co_return co_await std::move(got);
    }
    QCoro::Task<std::optional<UserProfile>> getUser(QString userId) override
    {
        userLookups << userId;
        if (hiddenUsers.contains(userId))
            co_return std::nullopt;
        QCoro::Task<std::optional<UserProfile>> got = LocalDemoRepository::getUser(userId);
        co_return co_await std::move(got);
    }

private:
    QHash<QString, std::shared_ptr<Completion<void>>> _held;
};
