// SPDX-License-Identifier: GPL-3.0-or-later
// Server information, files, link previews, the update manifest and packages, the ICE servers.
#include "server/routes.h"

#include <QUrl>

namespace routes {

namespace {

// Serves files, link previews, updates and call settings out of the server state, without fetching
// anything from outside. A file belongs to the chat named at upload, and both upload and download
// demand membership of that chat through memberChat. The upload returns a fresh id, which later
// serves for downloading or as an attachment id in a message. Previews, the manifest and packages
// are looked up ready-made and give 404 when absent.
HttpResponse uploadFile(RouteContext &c)
{
    const QString chatId = c.request.query.queryItemValue(QStringLiteral("chat_id"), QUrl::FullyDecoded);
    const QString name = c.request.query.queryItemValue(QStringLiteral("name"), QUrl::FullyDecoded);
    // When both parameters are missing, the error names chat_id.
    if (chatId.isEmpty() || name.isEmpty())
        throw ServerError{400, QStringLiteral("bad_request"), Json{{"field", chatId.isEmpty() ? "chat_id" : "name"}}};
    c.state.memberChat(chatId, c.session.userId);
    // The limit is inclusive, so a complete body of exactly maxUploadBytes passes. The error
    // carries the limit so that the client can tell what would fit.
    if (c.request.bodyTruncated || c.request.bodySize > c.state.maxUploadBytes)
        throw ServerError{413, QStringLiteral("too_large"), Json{{"max_upload_bytes", c.state.maxUploadBytes}}};
    QByteArray mime = c.request.header("Content-Type");
    if (mime.isEmpty())
        mime = "application/octet-stream";
    ServerFile file{ServerState::newId(), chatId, c.session.userId, name, mime, c.request.body};
    // Built before the file is moved into the map, because it reads the size of the bytes.
    const Json answer{{"id", s(file.id)}, {"name", s(name)}, {"mime", mime.toStdString()}, {"size", file.bytes.size()}};
    c.state.files[file.id] = std::move(file);
    return ok(answer);
}

HttpResponse downloadFile(RouteContext &c)
{
    const auto it = c.state.files.find(c.params[0]);
    if (it == c.state.files.end())
        throw ServerError{404, QStringLiteral("not_found")};
    // Membership is checked at download time, so someone removed from the chat can no longer fetch
    // its files.
    c.state.memberChat(it->second.chatId, c.session.userId);
    return HttpResponse::bytes(200, it->second.bytes, it->second.mime);
}

HttpResponse linkPreview(RouteContext &c)
{
    const QString url = c.request.query.queryItemValue(QStringLiteral("url"), QUrl::FullyDecoded);
    // The decoded address must equal a stored key exactly; no normalising is done here.
    const auto it = c.state.linkPreviews.find(url);
    if (it == c.state.linkPreviews.end())
        throw ServerError{404, QStringLiteral("not_found")};
    return ok(it->second);
}

HttpResponse latestUpdate(RouteContext &c)
{
    if (!c.state.updateManifest)
        throw ServerError{404, QStringLiteral("not_found")};
    return ok(*c.state.updateManifest);
}

HttpResponse package(RouteContext &c)
{
    const auto it = c.state.packages.find(c.params[0]);
    if (it == c.state.packages.end())
        throw ServerError{404, QStringLiteral("not_found")};
    HttpResponse response;
    // A package with a redirect target answers 302 with the new location and never gets as far as
    // attaching its content.
    if (!it->second->redirectTo.isEmpty()) {
        response.status = 302;
        response.headers.append(qMakePair(QByteArray("Location"), it->second->redirectTo.toUtf8()));
        return response;
    }
    response.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/octet-stream")));
    // The response takes the package pointer and not the content, leaving the sending to whoever
    // handles streamed responses.
    response.streamed = it->second;
    return response;
}

} // namespace

void addServiceRoutes(std::vector<Route> &out)
{
    out.push_back({"GET", QStringLiteral("/api/v1/info"), true, false, [](RouteContext &c) {
                       return ok(Json{{"max_upload_bytes", c.state.maxUploadBytes}});
                   }});
    // The upload is the one route in this table with the second flag set.
    out.push_back({"POST", QStringLiteral("/api/v1/files"), true, true, uploadFile});
    out.push_back({"GET", QStringLiteral("/api/v1/files/{}"), true, false, downloadFile});
    out.push_back({"GET", QStringLiteral("/api/v1/link-preview"), true, false, linkPreview});
    out.push_back({"GET", QStringLiteral("/api/v1/updates/latest"), true, false, latestUpdate});
    // Needs no session: the handler reads nothing but the path parameter.
    out.push_back({"GET", QStringLiteral("/packages/{}"), false, false, package});
    out.push_back({"GET", QStringLiteral("/api/v1/calls/ice"), true, false, [](RouteContext &c) {
                       return ok(Json{{"ice_servers", c.state.iceServers}});
                   }});
}

} // namespace routes
