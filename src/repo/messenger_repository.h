// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "data/models.h"
#include "data/shared_kind.h"
#include "repo/connection_status.h"
#include "repo/picked_file.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <qcoro/qcorotask.h>

// Defines the interface through which screens read and change chats, messages and users, with
// small structs for the optional arguments. Operations that may have to wait return a QCoro task
// and take their arguments by value, because a reference could dangle once the coroutine suspends.
// The ones with a plain return type answer at once and can take references. A caller awaits the
// task for its result or exception and listens on events() to learn what to reload.
class EventStream;

// The per-chat flags of setChatPrefs; an absent flag keeps its value.
struct ChatPrefsChange
{
    // Optional and not plain bool, because false is a request of its own: muting a chat must not
    // also take it out of the archive.
    std::optional<bool> archived;
    std::optional<bool> muted;
    std::optional<bool> pinned;
};

// The optional parts of sendFiles.
struct SendFilesOptions
{
    // The local profile trims it and treats a blank one as no caption.
    std::optional<QString> caption;
    std::optional<QString> replyToId;
};

// The changes of updateProfile; an absent field keeps its value.
struct ProfileChange
{
    std::optional<QString> displayName;
    // An empty string is a value and asks for an empty text; only nullopt means no change.
    std::optional<QString> bio;
    std::optional<QString> emojiStatus;
    std::optional<QString> avatarPath;
    // Needed beside avatarPath, where an absent path already means no change and so cannot ask for
    // removal.
    bool removeAvatar = false;
};

// The one data-access contract of the screens. Two classes implement it: the local profile
// view (LocalDemoRepository) and one online account (OnlineRepository); code that needs an
// online-only member uses qobject_cast<OnlineRepository *>. Expected failures are thrown as
// RepositoryException; changes are announced on events(), never by return values.
class MessengerRepository : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    ~MessengerRepository() override = default;

    // State
    virtual EventStream *events() const = 0;
    virtual ConnectionStatus connection() const = 0;
    virtual bool isOnline() const = 0;
    virtual UserProfile me() const = 0;
    virtual QString meId() const = 0;
    virtual bool storageEncrypted() const = 0;
    virtual int64_t maxUploadBytes() const = 0;

    // Chats
    virtual QCoro::Task<QList<Chat>> listChats(bool archived = false) = 0;
    virtual QCoro::Task<std::optional<Chat>> getChat(QString chatId) = 0;
    virtual QCoro::Task<Chat> openDirect(QString userId) = 0;
    virtual QCoro::Task<Chat> openSaved() = 0;
    virtual std::optional<QString> directChatWith(const QString &userId) = 0;
    virtual QCoro::Task<Chat> createGroup(QString title, QStringList memberIds) = 0;
    virtual QCoro::Task<void> renameGroup(QString chatId, QString title) = 0;
    virtual QCoro::Task<void> addMembers(QString chatId, QStringList userIds) = 0;
    virtual QCoro::Task<void> removeMember(QString chatId, QString userId) = 0;
    virtual QCoro::Task<void> setChatPrefs(QString chatId, ChatPrefsChange change) = 0;
    // For a local profile this covers everything up to the newest message, and does nothing when
    // the profile is not a member.
    virtual QCoro::Task<void> markRead(QString chatId) = 0;
    virtual std::optional<QString> draft(const QString &chatId) = 0;
    virtual QCoro::Task<void> saveDraft(QString chatId, QString text) = 0;
    virtual QCoro::Task<int> totalUnread() = 0;

    // Messages
    virtual QCoro::Task<QList<Message>> loadMessages(QString chatId, int limit,
                                                     std::optional<int64_t> beforeSeq = std::nullopt) = 0;
    virtual QCoro::Task<std::optional<Message>> getMessage(QString messageId) = 0;
    // The task carries no message back; a screen finds the new one by reloading after the event.
    virtual QCoro::Task<void> sendText(QString chatId, QString text, std::optional<QString> replyToId) = 0;
    // With a local profile an empty list of files sends nothing, whatever the options hold.
    virtual QCoro::Task<void> sendFiles(QString chatId, QList<PickedFile> files, SendFilesOptions options = {}) = 0;
    // The local profile credits the first author, even over several forwards, and lets the copy
    // share the attachment files.
    virtual QCoro::Task<void> forward(QString messageId, QString toChatId) = 0;
    virtual QCoro::Task<void> editMessage(QString messageId, QString text) = 0;
    // Deletes for the whole chat, whereas deleteForMe only hides messages from the calling user.
    virtual QCoro::Task<void> deleteMessage(QString messageId) = 0;
    // Takes a list so that many messages can go in one call; the local profile does not refuse ids
    // it cannot find.
    virtual QCoro::Task<void> deleteForMe(QStringList messageIds) = 0;
    // Has no effect for a local profile, whose messages are never left unsent.
    virtual QCoro::Task<void> retry(QString messageId) = 0;
    virtual QCoro::Task<void> toggleReaction(QString messageId, QString emoji) = 0;
    virtual QCoro::Task<void> setPinned(QString messageId, bool pinned) = 0;
    virtual QCoro::Task<QList<Message>> pinnedMessages(QString chatId) = 0;
    virtual QCoro::Task<QList<Message>> searchMessages(QString query, std::optional<QString> chatId = std::nullopt) = 0;
    virtual QCoro::Task<QList<Message>> sharedMessages(QString chatId, SharedKind kind) = 0;
    virtual QCoro::Task<QSet<QDate>> messageDays(QString chatId) = 0;
    // The local profile takes the day in the machine's time zone.
    virtual QCoro::Task<std::optional<QString>> firstMessageOn(QString chatId, QDate day) = 0;
    // An absent result means that there is no count, which is different from zero.
    virtual QCoro::Task<std::optional<int>> countSince(QString chatId, QDateTime since) = 0;
    // The local profile throws error_file_missing when the attachment has no local path or the
    // file is gone.
    virtual QCoro::Task<QString> attachmentPath(Attachment attachment) = 0;
    // An absent preview is a normal answer, not a failure; a local profile always gives it.
    virtual QCoro::Task<std::optional<LinkPreview>> linkPreview(QString url) = 0;

    // Users
    virtual QCoro::Task<std::optional<UserProfile>> getUser(QString userId) = 0;
    virtual QCoro::Task<QList<UserProfile>> searchUsers(QString query) = 0;
    virtual QCoro::Task<QList<UserProfile>> contacts() = 0;
    virtual QCoro::Task<std::optional<Presence>> presence(QString userId) = 0;
    // Returns no task, so it can only answer from what is already at hand, while presence() may
    // wait.
    virtual std::optional<Presence> cachedPresence(const QString &userId) = 0;
    virtual QCoro::Task<void> loadPresence(QStringList userIds) = 0;
    virtual void notifyTyping(const QString &chatId) = 0;
    virtual QCoro::Task<void> updateProfile(ProfileChange change) = 0;
    virtual QCoro::Task<QList<AvatarInfo>> listAvatars(QString userId) = 0;
    virtual QCoro::Task<std::optional<QString>> avatarFile(QString userId, AvatarInfo info) = 0;
    virtual QCoro::Task<void> deleteAvatar(QString avatarId) = 0;
};
