// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>

#include <cstdint>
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
    // message (each decryption updates the session). Each message sits in a savepoint, so one
    // that fails leaves nothing behind, has no outcome (nullopt) and the rest still go in.
    std::vector<std::optional<Outcome>> page(const QList<RemoteMessage> &oldestFirst);

private:
    Outcome store(const RemoteMessage &m);

    AppDatabase &_db;
    ChatStore &_store;
    E2ee &_e2ee;
    QString _me;
    int64_t _myDevice;
};
