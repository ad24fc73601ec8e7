// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/lifetime_guard.h"
#include "repo/messenger_repository.h"

#include <QPointer>

class ChatStore;
class LocalWorkspace;

// One local profile's view of the shared workspace. It acts as that profile on the
// workspace's store, checks membership and group roles itself, and announces every change
// on the workspace's one event stream. Making one has no side effects; several may exist at
// once over one workspace, which must outlive them.
class LocalDemoRepository : public MessengerRepository
{
    Q_OBJECT

public:
    LocalDemoRepository(LocalWorkspace &workspace, QString profileId, QObject *parent = nullptr);

    LocalWorkspace &workspace() const { return _workspace; }

    // State
    EventStream *events() const override;
    ConnectionStatus connection() const override { return ConnectionStatus::offline; }
    bool isOnline() const override { return false; }
    UserProfile me() const override;
    QString meId() const override { return _me; }
    bool storageEncrypted() const override;
    int64_t maxUploadBytes() const override { return 2147483648LL; }

    // Chats
    QCoro::Task<QList<Chat>> listChats(bool archived = false) override;
    QCoro::Task<std::optional<Chat>> getChat(QString chatId) override;
    QCoro::Task<Chat> openDirect(QString userId) override;
    QCoro::Task<Chat> openSaved() override;
    std::optional<QString> directChatWith(const QString &userId) override;
    QCoro::Task<Chat> createGroup(QString title, QStringList memberIds) override;
    QCoro::Task<void> renameGroup(QString chatId, QString title) override;
    QCoro::Task<void> addMembers(QString chatId, QStringList userIds) override;
    QCoro::Task<void> removeMember(QString chatId, QString userId) override;
    QCoro::Task<void> setChatPrefs(QString chatId, ChatPrefsChange change) override;
    QCoro::Task<void> markRead(QString chatId) override;
    std::optional<QString> draft(const QString &chatId) override;
    QCoro::Task<void> saveDraft(QString chatId, QString text) override;
    QCoro::Task<int> totalUnread() override;

    // The synchronous forms the demo seed builds on.
    Chat openDirectSync(const QString &userId);
    Chat createGroupSync(const QString &title, const QStringList &memberIds);
    Message sendTextSync(const QString &chatId, const QString &text,
                         const std::optional<QString> &replyToId = std::nullopt);

    // Messages
    QCoro::Task<QList<Message>> loadMessages(QString chatId, int limit,
                                             std::optional<int64_t> beforeSeq = std::nullopt) override;
    QCoro::Task<std::optional<Message>> getMessage(QString messageId) override;
    QCoro::Task<void> sendText(QString chatId, QString text, std::optional<QString> replyToId) override;
    QCoro::Task<void> sendFiles(QString chatId, QList<PickedFile> files, SendFilesOptions options = {}) override;
    QCoro::Task<void> forward(QString messageId, QString toChatId) override;
    QCoro::Task<void> editMessage(QString messageId, QString text) override;
    QCoro::Task<void> deleteMessage(QString messageId) override;
    QCoro::Task<void> deleteForMe(QStringList messageIds) override;
    QCoro::Task<void> retry(QString messageId) override;
    QCoro::Task<void> toggleReaction(QString messageId, QString emoji) override;
    QCoro::Task<void> setPinned(QString messageId, bool pinned) override;
    QCoro::Task<QList<Message>> pinnedMessages(QString chatId) override;
    QCoro::Task<QList<Message>> searchMessages(QString query, std::optional<QString> chatId = std::nullopt) override;
    QCoro::Task<QList<Message>> sharedMessages(QString chatId, SharedKind kind) override;
    QCoro::Task<QSet<QDate>> messageDays(QString chatId) override;
    QCoro::Task<std::optional<QString>> firstMessageOn(QString chatId, QDate day) override;
    QCoro::Task<std::optional<int>> countSince(QString chatId, QDateTime since) override;
    QCoro::Task<QString> attachmentPath(Attachment attachment) override;
    QCoro::Task<std::optional<LinkPreview>> linkPreview(QString url) override;

    // Users
    QCoro::Task<std::optional<UserProfile>> getUser(QString userId) override;
    QCoro::Task<QList<UserProfile>> searchUsers(QString query) override;
    QCoro::Task<QList<UserProfile>> contacts() override;
    QCoro::Task<std::optional<Presence>> presence(QString userId) override;
    std::optional<Presence> cachedPresence(const QString &) override { return std::nullopt; }
    QCoro::Task<void> loadPresence(QStringList userIds) override;
    void notifyTyping(const QString &) override { }
    QCoro::Task<void> updateProfile(ProfileChange change) override;
    QCoro::Task<QList<AvatarInfo>> listAvatars(QString userId) override;
    QCoro::Task<std::optional<QString>> avatarFile(QString userId, AvatarInfo info) override;
    QCoro::Task<void> deleteAvatar(QString avatarId) override;

private:
    ChatStore &_store() const;
    void _requireMember(const QString &chatId);
    // The chat as I see it, when it is a group that I administer.
    Chat _requireAdmin(const QString &chatId);
    Chat _savedSync();
    // After an await: StateError when this repository or its workspace went away meanwhile.
    static void _requireAlive(const QPointer<LocalDemoRepository> &self, const LifetimeGuard::Token &workspaceLife);
    static QString _validText(const QString &text);
    // Call inside a transaction.
    Message _newMessage(const QString &chatId, const std::optional<QString> &text, const QString &kind,
                        const std::optional<QString> &replyToId, const std::optional<QString> &forwardedFrom);
    void _changed(const QString &chatId);

    LocalWorkspace &_workspace;
    QString _me;
    LifetimeGuard::Token _workspaceLife;
};
