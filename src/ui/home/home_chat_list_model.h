// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "data/models.h"
#include "ui/format/chat_avatar.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

class Clock;
class MessengerRepository;

// Which of the chats a list shows. An unfiltered list (the rail) shows every chat.
struct ChatListFilter
{
    bool filtered = true;
    QString query;    // as typed; lower-cased here, never trimmed
    QString folderId = QStringLiteral("all");
    QList<ChatFolder> tabs;

    bool operator==(const ChatListFilter &other) const;
};

// The chats of the home list, one row per chat, keyed by chat id. Every change is applied as
// removals, moves, inserts and changed rows, never a reset, so delegates, the selection and
// the scroll position hold across reloads. Filters (folder, search) are applied over the one
// list of chats; a row is recomputed only when its chat, its selection, typing or presence
// moved.
class HomeChatListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by HomeState")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        ChatIdRole = Qt::UserRole + 1,
        ChatRole,          // the record as a map (message_values keys; members as users)
        TitleRole,         // the row's title: the peer's name or chatTitle
        AvatarRole,        // ChatAvatar
        IsGroupRole,
        IsSavedRole,
        E2eeRole,
        MutedRole,
        PinnedRole,
        UnreadRole,
        BadgeTextRole,     // "999+" above 999, "" at 0
        RailBadgeTextRole, // "99+" above 99, "" at 0
        PreviewPiecesRole, // [{text, role: "base"|"accent"|"error"}]
        PreviewTextRole,   // the pieces as one plain line
        TimeTextRole,      // formatChatTime of the last message, "" without one
        TickRole,          // "none", "clock", "single", "double", "doubleRead", "error"
        HasDraftRole,
        DraftRole,
        TypingRole,
        OnlineRole,
        SelectedRole,
        MenuEntriesRole,   // [{key, label}]
    };
    Q_ENUM(Role)

    explicit HomeChatListModel(QObject *parent = nullptr);
    ~HomeChatListModel() override;

    // What rows are computed against.
    void setMeId(const QString &meId);
    void setClock(const Clock *clock) { _clock = clock; }
    // The peer's cached presence; null: nobody is online.
    void setPresenceLookup(std::function<bool(const QString &userId)> online);
    // Where the row menu's actions go; their failures go to the UI host's snack bar.
    void setRepository(MessengerRepository *repository);

    // The chats of the current mode in the repository's order, diffed into the rows.
    void setChats(const QList<Chat> &chats);
    // One chat's fresh record: its row changes and moves to its place in the order, or comes in
    // or goes when it now passes or fails the filter or left the mode (archived flag).
    void updateChat(const Chat &chat, bool archivedMode);
    void removeChat(const QString &chatId);
    void setFilter(const ChatListFilter &filter);
    void setSelectedId(const QString &chatId);
    void setTyping(const QString &chatId, bool typing);
    // Presence moved: the online role is read again for every row.
    void refreshPresence();

    const QList<Chat> &allChats() const { return _all; }
    const Chat *chat(const QString &chatId) const;
    const ChatListFilter &filter() const { return _filter; }
    int count() const { return int(_rows.size()); }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // -1 when the chat is not listed.
    Q_INVOKABLE int rowOf(const QString &chatId) const;
    Q_INVOKABLE QString idAt(int row) const;
    // Every role of the row by its role name; empty out of range.
    Q_INVOKABLE QVariantMap get(int row) const;
    // [{key, label}] of the chat's row menu as it is now.
    Q_INVOKABLE QVariantList menuEntries(const QString &chatId) const;
    // "pin", "archive", "mute" or "read" with the chat as listed now.
    Q_INVOKABLE void runAction(const QString &chatId, const QString &key);
    // The preview pieces as one escaped StyledText line in the given colours.
    Q_INVOKABLE QString styledPreview(const QVariantList &pieces, const QString &accentColor,
                                      const QString &errorColor) const;

Q_SIGNALS:
    void countChanged();

private:
    struct Row
    {
        Chat chat;
        QString title;
        ChatAvatar avatar;
        bool isSaved = false;
        QVariantList pieces;
        QString previewText;
        QString timeText;
        QString tick;
        bool typing = false;
        bool online = false;
        bool selected = false;
        // Built when first read, dropped when the chat changes.
        mutable QVariant chatMap;
    };

    bool _passes(const Chat &chat) const;
    bool _peerOnline(const Chat &chat) const;
    Row _makeRow(const Chat &chat) const;
    // Diffs the chats that pass the filter, in their order, into the rows.
    void _applyListed();
    void _refresh(int row, const Chat &chat);
    int _allIndexOf(const QString &chatId) const;
    void _announceCount(int before);

    QString _meId;
    const Clock *_clock = nullptr;
    std::function<bool(const QString &)> _online;
    QPointer<MessengerRepository> _repo;
    QList<Chat> _all;
    ChatListFilter _filter;
    QString _selectedId;
    QSet<QString> _typing;
    QList<Row> _rows;
};
