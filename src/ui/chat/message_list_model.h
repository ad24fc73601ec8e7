// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "data/models.h"

#include <QAbstractListModel>
#include <QDate>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

class Clock;

// What the rows of one window are computed against besides the messages themselves.
struct MessageListContext
{
    QString meId;
    bool isGroup = false;
    const QHash<QString, UserProfile> *users = nullptr;
    const QHash<QString, Message> *refs = nullptr;
};

// The loaded window of a chat, newest message at row 0 (the list is drawn bottom-up, so older
// pages come in at the far end). Every reload is applied as changes keyed by message id:
// removals, moves, inserts and changed rows, never a reset after the first fill, so delegates
// keep their state and the list keeps its place. The maps QML reads are built once per changed
// message and kept.
class MessageListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by ChatViewState")

public:
    enum Role {
        MessageRole = Qt::UserRole + 1,
        MessageIdRole,
        IsMineRole,
        ShowNameRole,
        SenderRole,
        ReplyToRole,
        ReplyNameRole,
        ForwardedNameRole,
        FirstInRunRole,
        LastInRunRole,
        NewDayRole,
        DayLabelRole,
        CreatedAtRole,
        HighlightedRole,
        IsDeletedRole,
        CanTapReplyRole,
    };
    Q_ENUM(Role)

    explicit MessageListModel(QObject *parent = nullptr);

    // Day labels follow this clock's today; the system's until set.
    void setClock(const Clock *clock) { _clock = clock; }

    // Makes the rows those of window (oldest first, as the repository lists it).
    void apply(const QList<Message> &window, const MessageListContext &context);
    // Adds a page older than every row shown (oldest first) at the far end: only the page and
    // the oldest row shown, whose day chip and run start now depend on it, are looked at.
    void appendOlder(const QList<Message> &page, const MessageListContext &context);
    void setHighlightId(const QString &id);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // -1 when the message is not in the window.
    Q_INVOKABLE int rowOf(const QString &messageId) const;
    Q_INVOKABLE QString idAt(int row) const;
    const Message &messageAt(int row) const { return _rows.at(row).message; }

private:
    struct Row
    {
        Message message;
        bool isMine = false;
        bool showName = false;
        bool firstInRun = false;
        bool lastInRun = false;
        bool newDay = false;
        // createdAt as the local date and in ms since the epoch: each costs a time-zone lookup,
        // so they are kept for the next apply.
        QDate day;
        int64_t createdMs = 0;
        QString dayLabel;
        std::optional<UserProfile> sender;
        std::optional<Message> replyTo;
        QString replyName;
        QString forwardedName;
        // Built when first read, dropped when what they show changes.
        mutable QVariant messageMap;
        mutable QVariant senderMap;
        mutable QVariant replyMap;
    };

    void _indexRows();
    void _buildRows(const QList<Message> &window, const MessageListContext &context);
    void _removeUnwanted();
    void _update(int row, Row &&fresh);

    const Clock *_clock = nullptr;
    QList<Row> _rows;
    // The rows of the window being applied. Kept between applies: a window of thousands of rows
    // is megabytes, and fresh memory for it on every page costs more than the diff itself.
    QList<Row> _fresh;
    // During an apply: the row of each id before it, and for each of those rows whether the
    // window still has it.
    QHash<QString, int> _rowOfId;
    QList<bool> _kept;
    QString _highlightId;
};
