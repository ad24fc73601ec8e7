// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "data/models.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

// May the viewer delete the message for everyone: their own always; someone else's only in a
// group where the viewer is an admin or the owner. Nothing while the chat is not loaded.
bool canDeleteForAll(const std::optional<Chat> &chat, const Message &message, const QString &meId);

// What the delete dialog shows for these messages. The saved-messages chat always deletes for
// everyone and asks nothing more; elsewhere the box is offered only when every message may go
// for everyone.
struct DeletePlan
{
    QString title;
    QString text;
    bool checkboxVisible = false;
    QString checkboxLabel;
    bool forEveryoneDefault = false;

    QVariantMap toMap() const;
};

DeletePlan planDelete(const Chat &chat, const QList<Message> &messages, const QString &meId);
