// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

class AppDatabase;
class ChatStore;
class E2ee;
struct RemoteMessage;

// Stores server messages in an account's cache: opens the envelope addressed to this device,
// writes the message with its attachments and reactions, and moves the chat's last activity on.
// Synchronous; the message's chat must be stored already.
class MessageIngest
{
public:
    MessageIngest(AppDatabase &db, ChatStore &store, E2ee &e2ee, QString me, int64_t myDevice);

    // What storing one message did.
    struct Outcome
    {
        bool fresh = false; // a new row of someone else's message: a delivery receipt is due
    };

    // One message in a transaction of its own.
    Outcome one(const RemoteMessage &message);
    // Messages oldest first in one transaction: one write to disk for the page, not several per
    // message (each decryption updates the session). A message that fails leaves nothing behind,
    // has no outcome (nullopt) and the rest still go in.
    std::vector<std::optional<Outcome>> page(const QList<RemoteMessage> &oldestFirst);

private:
    // The newest activity a batch brought to each chat, written once after its messages.
    struct Activity
    {
        int64_t ms = std::numeric_limits<int64_t>::min();
        int64_t seq = std::numeric_limits<int64_t>::min();
    };
    using ChatActivity = QHash<QString, Activity>;

    Outcome store(const RemoteMessage &m, ChatActivity &activity);
    std::vector<std::optional<Outcome>> pageAtOnce(const QList<RemoteMessage> &oldestFirst);
    std::vector<std::optional<Outcome>> pageOneByOne(const QList<RemoteMessage> &oldestFirst);
    static void raise(ChatActivity &activity, const QString &chatId, int64_t ms, int64_t seq);
    void touch(const ChatActivity &activity);

    AppDatabase &_db;
    ChatStore &_store;
    E2ee &_e2ee;
    QString _me;
    int64_t _myDevice;
};
