// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "data/models.h"
#include "repo/connection_status.h"

#include <QMetaType>
#include <QString>

#include <optional>
#include <variant>

// The events of a repository. Screens query again after ChatsChanged and MessagesChanged
// rather than expecting results in the events.
struct ChatsChanged { };
struct MessagesChanged { QString chatId; };
struct RepoError { QString code; };        // a translation key
struct UploadProgress { };
// One attachment's download: bytes so far and, when the server said, of how many.
struct DownloadProgress { QString attachmentId; qint64 received = 0; std::optional<qint64> total; };
struct ConnectionChanged { ConnectionStatus status = ConnectionStatus::offline; };
struct PresenceChanged { QString userId; }; // empty after a bulk load
struct TypingEvent { QString chatId; QString userId; };
struct IncomingMessage { Message message; };
struct SessionRevoked { };

using RepoEvent = std::variant<ChatsChanged, MessagesChanged, RepoError, UploadProgress, DownloadProgress,
                               ConnectionChanged, PresenceChanged, TypingEvent, IncomingMessage, SessionRevoked>;

// A short text of an event for tests and asserts: "ChatsChanged", "MessagesChanged(c1)",
// "RepoError(error_send_failed)", "TypingEvent(c1,u2)", "IncomingMessage(m1)".
QString describe(const RepoEvent &event);

Q_DECLARE_METATYPE(RepoEvent)
