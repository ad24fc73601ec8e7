// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/chat_change_feed.h"

#include "data/database.h"

#include <sqlite3.h>

namespace {

constexpr const char *kClientDataName = "varnel_chat_change_feed";

// Every write a chat list can show reports the chat it touches: these tables name it in a
// column, or (a message's children) through their message, where `R` stands for the row.
struct Watched
{
    const char *table;
    const char *chatOfRow;
};
constexpr Watched kWatched[] = {
    {"chats", "R.id"},
    {"chat_members", "R.chat_id"},
    {"chat_prefs", "R.chat_id"},
    {"drafts", "R.chat_id"},
    {"messages", "R.chat_id"},
    {"attachments", "(SELECT chat_id FROM main.messages WHERE id = R.message_id)"},
    {"reactions", "(SELECT chat_id FROM main.messages WHERE id = R.message_id)"},
    {"hidden_messages", "(SELECT chat_id FROM main.messages WHERE id = R.message_id)"},
};

// A user's shown fields reach every chat the user is in.
constexpr const char *kUserTriggers = R"sql(
CREATE TEMP TRIGGER IF NOT EXISTS feed_users_insert AFTER INSERT ON main.users
  BEGIN SELECT varnel_chat_changed(chat_id) FROM main.chat_members WHERE user_id = NEW.id; END;
CREATE TEMP TRIGGER IF NOT EXISTS feed_users_update AFTER UPDATE ON main.users
  WHEN OLD.id IS NOT NEW.id OR OLD.username IS NOT NEW.username OR OLD.display_name IS NOT NEW.display_name
    OR OLD.bio IS NOT NEW.bio OR OLD.avatar_path IS NOT NEW.avatar_path OR OLD.emoji_status IS NOT NEW.emoji_status
  BEGIN SELECT varnel_chat_changed(chat_id) FROM main.chat_members WHERE user_id IN (OLD.id, NEW.id); END;
CREATE TEMP TRIGGER IF NOT EXISTS feed_users_delete AFTER DELETE ON main.users
  BEGIN SELECT varnel_chat_changed(chat_id) FROM main.chat_members WHERE user_id = OLD.id; END;
)sql";

QByteArray triggerScript()
{
    QByteArray script = kUserTriggers;
    for (const Watched &w : kWatched) {
        const QByteArray table = w.table;
        const QByteArray chatOf = w.chatOfRow;
        const QByteArray oldChat = QByteArray(chatOf).replace("R.", "OLD.");
        const QByteArray newChat = QByteArray(chatOf).replace("R.", "NEW.");
        const auto trigger = [&](const char *event, const QByteArray &chats) {
            script += "CREATE TEMP TRIGGER IF NOT EXISTS feed_" + table + '_' + QByteArray(event).toLower() + " AFTER "
                + event + " ON main." + table + " BEGIN SELECT varnel_chat_changed(" + chats + "); END;\n";
        };
        trigger("INSERT", newChat);
        trigger("UPDATE", oldChat + ", " + newChat);
        trigger("DELETE", oldChat);
    }
    return script;
}

void reportChats(sqlite3_context *context, int count, sqlite3_value **values)
{
    auto *feed = static_cast<ChatChangeFeed *>(sqlite3_user_data(context));
    for (int i = 0; i < count; ++i) {
        if (sqlite3_value_type(values[i]) == SQLITE_NULL)
            continue;
        // A number stored as an id reads as its text, as the store reads it. No text at all
        // (the library out of memory) names no chat: then every chat counts as changed.
        const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(values[i]));
        if (!text) {
            feed->everythingChanged();
            continue;
        }
        feed->chatChanged(QByteArray(text, sqlite3_value_bytes(values[i])));
    }
    sqlite3_result_null(context);
}

void destroyFeed(void *feed)
{
    delete static_cast<ChatChangeFeed *>(feed);
}

} // namespace

ChatChangeFeed *ChatChangeFeed::of(AppDatabase &db)
{
    sqlite3 *handle = db.db();
    if (!handle || !sqlite3_get_autocommit(handle))
        return nullptr;
    if (auto *feed = static_cast<ChatChangeFeed *>(sqlite3_get_clientdata(handle, kClientDataName)))
        return feed->_ready ? feed : nullptr;
    auto *feed = new ChatChangeFeed;
    // The connection owns the feed from here on, and frees it when it closes.
    if (sqlite3_set_clientdata(handle, kClientDataName, feed, destroyFeed) != SQLITE_OK) {
        delete feed;
        return nullptr;
    }
    const int rc = sqlite3_create_function_v2(handle, "varnel_chat_changed", -1, SQLITE_UTF8, feed, reportChats,
                                              nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_set_clientdata(handle, kClientDataName, nullptr, nullptr);
        return nullptr;
    }
    // Should a trigger fail to be made, the function stays, so that those already made keep
    // working, and the feed is never used.
    db.exec(triggerScript().constData());
    feed->_ready = true;
    return feed;
}

void ChatChangeFeed::poll(AppDatabase &db)
{
    Statement row = db.cached("PRAGMA data_version");
    row.next();
    const int64_t version = row.int64(0);
    row.reset();
    if (_dataVersion && *_dataVersion != version)
        everythingChanged();
    _dataVersion = version;
}

std::optional<QStringList> ChatChangeFeed::changedSince(uint64_t since) const
{
    if (_everything > since)
        return std::nullopt;
    QStringList out;
    if (_serial == since)
        return out;
    for (auto it = _chats.cbegin(); it != _chats.cend(); ++it) {
        if (it.value() > since)
            out.append(QString::fromUtf8(it.key()));
    }
    return out;
}

void ChatChangeFeed::chatChanged(const QByteArray &chatId)
{
    _chats.insert(chatId, ++_serial);
}

void ChatChangeFeed::everythingChanged()
{
    _everything = ++_serial;
}
