// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/errors.h"
#include "data/models.h"

#include <QSet>

// Decides which chats a folder shows and carries the folder to and from JSON. A chat enters by its
// type or by its listed id, and the unread rule then narrows the result. fromJson reads the same
// keys toJson writes, so the two must change together.
bool ChatFolder::matches(const Chat &chat) const
{
    const bool byType = (direct && chat.type == ChatType::direct) || (groups && chat.type == ChatType::group);
    // A folder with no type and no ids takes every chat. With groups on and one direct chat
    // listed, that chat passes by id and other direct chats fail.
    if (!byType && (direct || groups || !chatIds.isEmpty()) && !chatIds.contains(chat.id))
        return false;
    return !unreadOnly || chat.unread != 0;
}

Json ChatFolder::toJson() const
{
    Json chats = Json::array();
    for (const QString &chatId : chatIds)
        chats.push_back(json::fromQString(chatId));
    Json object = Json::object();
    object["id"] = json::fromQString(id);
    object["name"] = json::fromQString(name);
    object["direct"] = direct;
    object["groups"] = groups;
    object["unread_only"] = unreadOnly;
    object["chats"] = std::move(chats);
    return object;
}

ChatFolder ChatFolder::fromJson(const Json &object)
{
    if (!object.is_object())
        throw JsonTypeError(QStringLiteral("folder"));
    ChatFolder folder{
        .id = json::reqString(object, "id"),
        .name = json::optString(object, "name").value_or(QString()),
        .direct = json::isExactlyTrue(object, "direct"),
        .groups = json::isExactlyTrue(object, "groups"),
        .unreadOnly = json::isExactlyTrue(object, "unread_only"),
    };
    const Json &chats = json::member(object, "chats");
    // Null leaves the folder without listed chats; any other non-array throws.
    if (chats.is_null())
        return folder;
    if (!chats.is_array())
        throw JsonTypeError(QStringLiteral("chats"));
    QSet<QString> seen; // beside the list: a search of it per id would be quadratic
    for (const Json &chatId : chats) {
        if (!chatId.is_string())
            throw JsonTypeError(QStringLiteral("chats"));
        QString value = json::toQString(chatId);
        // The first occurrence keeps its place: a, b, a becomes a, b.
        if (!seen.contains(value)) {
            seen.insert(value);
            folder.chatIds.append(std::move(value));
        }
    }
    return folder;
}
