// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "data/chat_list_cache.h"
#include "data/models.h"
#include "data/shared_kind.h"
#include "data/slice_readers.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QVariantMap>

#include <cstdint>
#include <memory>
#include <optional>

class AppDatabase;
class Clock;
class Statement;

// The named options of ChatStore's upserts and preference changes.
struct ChatOptions
{
    bool e2ee = false;
    std::optional<int64_t> lastSeq; // absent: 0
};

struct MemberOptions
{
    QString role = QStringLiteral("member");
    int64_t lastReadSeq = 0;
    int64_t lastDeliveredSeq = 0;
};

// Flags left empty keep their value.
struct PrefsChange
{
    std::optional<bool> archived;
    std::optional<bool> muted;
    std::optional<bool> pinned;
};

// A message's sequence number with its creation time.
struct SeqAt
{
    int64_t seq = 0;
    QDateTime createdAt;
};

// The synchronous query layer over one AppDatabase: users, chats, memberships and receipts,
// per-viewer preferences and drafts, messages with their attachments and reactions.
//
// A viewer is the user id for whom data is read (my user id online, the current profile in
// local mode): preferences, drafts, unread counts, hidden messages and the status of own
// messages are per viewer. Everything returned is built fresh from the rows, except the chat
// list, which is kept between calls and mended chat by chat as rows change (ChatListCache);
// it always equals a fresh read. The store opens no transaction of its own: callers that
// change several rows together wrap the calls in AppDatabase::tx. Database failures reach the
// caller unchanged.
class ChatStore
{
public:
    // The database (and the clock) must outlive the store.
    explicit ChatStore(AppDatabase &db);
    ChatStore(AppDatabase &db, const Clock &clock);

    // --- users
    std::optional<UserProfile> getUser(const QString &userId);
    // Keeps created_at, keeps a stored avatar path when the profile has none, and never
    // turns a local profile back into an ordinary user.
    void upsertUser(const UserProfile &user, bool isLocalProfile = false);
    QList<UserProfile> localProfiles(); // oldest first
    std::optional<QString> avatarRemote(const QString &userId);
    // None for both clears the avatar.
    void setRemoteAvatar(const QString &userId, const std::optional<QString> &remoteAvatarId,
                         const std::optional<QString> &localPath);
    void setAvatar(const QString &userId, const std::optional<QString> &localPath);
    // Users with a row who share a chat with the viewer, by display name (ASCII case folded).
    QList<UserProfile> contacts(const QString &viewer);

    // --- chats
    std::optional<Chat> getChat(const QString &chatId, const QString &viewer);
    // Pinned first, then by the later of the last update and the draft time, newest first.
    QList<Chat> listChats(const QString &viewer, bool archived = false);
    // For a list read in full on another connection (StoreReader::listChats): whether the kept
    // list needs it and as of which change, every row of the viewer there, and keeping them here.
    std::optional<uint64_t> chatListWholeReadNeeded(const QString &viewer);
    QList<ChatListRow> chatListRows(const QString &viewer) { return _chatListRows(viewer); }
    // Returns the list no longer kept, to be freed elsewhere.
    std::shared_ptr<ChatListCache::ViewerList> adoptChatList(const QString &viewer,
                                                             std::shared_ptr<ChatListCache::ViewerList> list,
                                                             uint64_t serial);
    QList<Chat> keptChatList(const QString &viewer, bool archived);
    // Whole lists are read from now on in slices at once, over these connections and this
    // store's, all on one snapshot of the file; alone when that cannot be had.
    void readWholeListsWith(std::shared_ptr<SliceReaders> readers) { _sliceReaders = std::move(readers); }
    // A new chat, or: title and e2ee replaced, update time and last_seq raised, the rest kept.
    void upsertChat(const QString &chatId, ChatType type, const QString &title, const QString &createdBy,
                    const QDateTime &createdAt, const QDateTime &updatedAt, const ChatOptions &options = {});
    void touchChat(const QString &chatId, const QDateTime &time, int64_t seq); // never lowers
    int64_t nextSeq(const QString &chatId); // StateError when the chat does not exist
    int64_t maxSeq(const QString &chatId);
    void setChatTitle(const QString &chatId, const QString &title);
    // Members, preferences, messages, attachments and reactions go with it; drafts and
    // hidden-message rows stay.
    void deleteChat(const QString &chatId);
    // A direct chat with exactly these two members; none when both ids are the same.
    std::optional<QString> directChatWith(const QString &userA, const QString &userB);
    // Unread over the chats the viewer has neither muted nor archived.
    int64_t totalUnread(const QString &viewer);

    // --- memberships and receipts
    // A new membership, or: role replaced, sequence numbers raised; its place in the list kept.
    void addMember(const QString &chatId, const QString &userId, const MemberOptions &options = {});
    void removeMember(const QString &chatId, const QString &userId);
    // Removes every member not in the set; adds nobody.
    void retainMembers(const QString &chatId, const QSet<QString> &userIds);
    QStringList memberIds(const QString &chatId);
    bool isMember(const QString &chatId, const QString &userId);
    // Raises read to readSeq and delivered to max(delivered, readSeq); never lowers either.
    void setReceipt(const QString &chatId, const QString &userId, int64_t deliveredSeq,
                    std::optional<int64_t> readSeq = std::nullopt);

    // --- per-viewer preferences and drafts
    // Creates the viewer's row (all flags off) when missing, then sets the given flags.
    void setPrefs(const QString &owner, const QString &chatId, const PrefsChange &change);
    QString draft(const QString &owner, const QString &chatId); // empty when none
    // Stores the text untrimmed; a blank text deletes the draft. Whether anything changed.
    bool saveDraft(const QString &owner, const QString &chatId, const QString &text);

    // --- messages
    // Inserts the row (not its attachments or reactions). An existing row keeps its chat,
    // its sender and, when the new seq is 0, its seq; every other column is replaced.
    void insertMessage(const Message &message);
    std::optional<Message> getMessage(const QString &messageId, const QString &viewer); // deleted and hidden too
    bool messageExists(const QString &messageId);
    std::optional<QVariantMap> messageRow(const QString &messageId); // column name -> stored value
    void updateText(const QString &messageId, const QString &text, const QDateTime &editedAt);
    void setPinned(const QString &messageId, bool pinned);
    void setStatus(const QString &messageId, MessageStatus status, std::optional<int64_t> seq = std::nullopt);
    // A tombstone: no text, unpinned, attachments and reactions gone (files stay on disk).
    void markDeleted(const QString &messageId);
    void hideMessages(const QString &viewer, const QStringList &messageIds);

    // --- attachments and reactions
    QList<Attachment> attachmentsOf(const QString &messageId);
    // A new row, or only local_path and remote_id taken over where the new ones are known.
    void insertAttachment(const Attachment &attachment, int position);
    std::optional<Attachment> getAttachment(const QString &attachmentId);
    void setAttachmentLocalPath(const QString &attachmentId, const QString &localPath);
    // What an upload gives back, stored together so a retried send carries the same key.
    void setAttachmentRemote(const QString &attachmentId, const QString &remoteId,
                             const std::optional<QString> &encKey, const std::optional<QString> &encNonce);
    QList<Reaction> reactionsOf(const QString &messageId); // in insertion order
    // Adds the reaction (true) or removes it when present (false).
    bool toggleReaction(const QString &messageId, const QString &userId, const QString &emoji);
    void replaceReactions(const QString &messageId, const QList<Reaction> &reactions);

    // --- queries
    // One page of visible messages, oldest first. Unsequenced messages count as the newest;
    // pass the seq of the oldest loaded message as beforeSeq for the page before it.
    QList<Message> listMessages(const QString &chatId, const QString &viewer, std::optional<int64_t> beforeSeq,
                                int limit);
    // Pinned, not deleted (hidden ones included), highest seq first.
    QList<Message> pinnedMessages(const QString &chatId, const QString &viewer);
    // Visible messages of one kind, newest first, at most 300.
    QList<Message> sharedMessages(const QString &viewer, const QString &chatId, SharedKind kind);
    // Messages of the viewer's chats containing the query (case folded, taken literally),
    // not deleted (hidden ones included), newest first, at most 100. Blank: none.
    QList<Message> searchMessages(const QString &viewer, const QString &query,
                                  const std::optional<QString> &chatId = std::nullopt);
    // The distinct local days with visible messages, ascending.
    QList<QDate> messageDays(const QString &chatId, const QString &viewer);
    std::optional<QString> firstMessageOn(const QString &chatId, const QString &viewer, const QDateTime &day);
    // How many messages, newest first, reach back to the first sequenced one since the day;
    // none when no sequenced message was created since then.
    std::optional<int64_t> countSince(const QString &chatId, const QString &viewer, const QDateTime &day);
    // The lowest sequenced message, deleted and hidden ones included.
    std::optional<SeqAt> oldest(const QString &chatId);

private:
    UserProfile _user(const Statement &row, int first) const;
    QList<ChatMember> _members(const QString &chatId);
    // A row of VARNEL_CHAT_SELECT.
    Chat _chat(const Statement &row, const QString &viewer, QList<ChatMember> members);
    ChatListRow _listed(const Statement &row, const QString &viewer, QList<ChatMember> members);
    // One chat as the viewer's list shows it; none when the viewer is not a member.
    std::optional<ChatListRow> _chatListRow(const QString &chatId, const QString &viewer,
                                            std::optional<QList<ChatMember>> members = std::nullopt);
    // All the viewer's chats, archived ones too, in no order.
    QList<ChatListRow> _chatListRows(const QString &viewer);
    // What the slices of one whole read share (chat_store_list_read.cpp).
    struct WholeListRead;
    QList<ChatListRow> _chatListRowsIn(const QString &viewer, int slices, const SliceReaders::Each &each);
    // The span-th part of each table, read on this store's connection: users, memberships
    // (each user's profile built once and shared), the viewer's chats.
    void _readUsers(WholeListRead &read, int span);
    void _readMembers(WholeListRead &read, int span);
    void _readChatRows(WholeListRead &read, int span);
    // The members of each chat as the last whole list read built them, by the chat's rowid (one
    // used again by a new chat finds members that compare unequal, or equal and as good).
    QHash<int64_t, QList<ChatMember>> _listedMembers;
    Message _message(const Statement &row, const QString &viewer, const QList<ChatMember> &members);
    // Without attachments and reactions; its columns start at `first`.
    Message _messageRow(const Statement &row, int first, const QString &viewer, const QList<ChatMember> &members);
    QList<Message> _messages(Statement &rows, const QString &viewer, const QList<ChatMember> &members);
    QList<Message> _searchMessages(const QString &viewer, const QString &query, const std::optional<QString> &chatId);
    // Search's rows, each chat's members read once.
    QList<Message> _searchResults(Statement &rows, const QString &viewer);
    // The oldest message that search's first pass reads (of one chat or of all): its creation
    // time, from which the pass reads, and its rowid.
    struct RecentEdge
    {
        int64_t createdAt;
        int64_t rowid;
    };
    // None when the pass reads them all: unbounded, or the history is shorter.
    std::optional<RecentEdge> _recentEdge(const std::optional<QString> &chatId, bool bounded);
    // Search's second pass inside one chat with the index: the `wanted` newest matches of the
    // MATCH query among the chat's messages older than the first pass's edge.
    QList<Message> _searchOlderInChat(const QString &viewer, const QString &chatId, const QString &pattern,
                                      const QString &match, const RecentEdge &edge, int wanted, int foundInWindow);
    int64_t _nowMs() const;

    AppDatabase &_db;
    const Clock &_clock;
    ChatListCache _chatList;
    std::shared_ptr<SliceReaders> _sliceReaders;
};
