// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "data/models.h"
#include "server/server_state.h"
#include "server/test_server.h"

#include <QString>

// Files the test server holds for one chat, and the attachments that name them, as a peer's
// message would; each one plain (no file key), so the bytes arrive as served.
class ServedFiles
{
public:
    ServedFiles(TestServer &server, QString chatId, QString uploaderId)
        : _server(server), _chatId(std::move(chatId)), _uploaderId(std::move(uploaderId))
    {
    }

    // `size` is what the attachment claims; the bytes' own size by default.
    Attachment serve(const QByteArray &bytes, const QString &name, const QString &mime, int64_t size = -1)
    {
        const QString remoteId = QStringLiteral("f-%1").arg(++_served);
        _server.state().files[remoteId] = ServerFile{remoteId, _chatId, _uploaderId, name, mime.toUtf8(), bytes};
        return Attachment{.id = QStringLiteral("a-%1").arg(_served), .messageId = QStringLiteral("m-1"), .name = name,
                          .mime = mime, .size = size >= 0 ? size : bytes.size(), .remoteId = remoteId};
    }
    int downloadsOf(const Attachment &attachment) const
    {
        return int(_server.requestsTo("GET", QStringLiteral("/api/v1/files/") + attachment.remoteId.value_or(QString())).size());
    }

private:
    TestServer &_server;
    QString _chatId;
    QString _uploaderId;
    int _served = 0;
};
