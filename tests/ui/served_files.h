// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "data/chat_store.h"
#include "data/models.h"
#include "online/online_repository_fixture.h"
#include "server/server_state.h"
#include "server/test_server.h"

#include <QString>
#include <QTest>

#include <memory>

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

// Alice and Bob in a group on the test server; Bob's repository fetches the files Alice's
// messages name. A test class derives from it (after QObject) and calls startGroup() in init()
// and stopGroup() in cleanup().
class GroupWithFiles : protected TwoDevices
{
protected:
    void startGroup()
    {
        startDevices();
        group = server->createGroup(alice->account(), QStringLiteral("team"), {bob->account()});
        QTRY_VERIFY(bob->repo().store().getChat(group, bob->account().userId).has_value());
        served = std::make_unique<ServedFiles>(*server, group, alice->account().userId);
    }
    void stopGroup()
    {
        served.reset();
        stopDevices();
    }
    Attachment serve(const QByteArray &bytes, const QString &name, const QString &mime, int64_t size = -1)
    {
        return served->serve(bytes, name, mime, size);
    }
    int downloadsOf(const Attachment &attachment) const { return served->downloadsOf(attachment); }

    QString group;
    std::unique_ptr<ServedFiles> served;
};
