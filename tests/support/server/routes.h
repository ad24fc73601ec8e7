// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/json.h"
#include "server/http_message.h"
#include "server/server_state.h"

#include <QStringList>

#include <functional>
#include <vector>

// What a route handler gets: the world, the request, the path parameters ("{}" segments in
// order), the asking device and the decoded JSON body (null when there is none).
struct RouteContext
{
    ServerState &state;
    const HttpRequest &request;
    QStringList params;
    ServerSession session;
    Json body;
};

struct Route
{
    QByteArray method;
    QString pattern; // "/api/v1/chats/{}/messages"
    bool auth = true;
    bool rawBody = false; // the body is not JSON (uploads)
    std::function<HttpResponse(RouteContext &)> handler;
};

namespace routes {

HttpResponse ok(const Json &object = Json::object());
HttpResponse error(const ServerError &e);
std::string s(const QString &text);

void addAuthRoutes(std::vector<Route> &out);
void addChatRoutes(std::vector<Route> &out);
void addMessageRoutes(std::vector<Route> &out);
void addAccountRoutes(std::vector<Route> &out);
void addServiceRoutes(std::vector<Route> &out);

// Every route, in matching order.
const std::vector<Route> &all();
// Matches a path against a pattern, collecting the "{}" segments.
bool match(const QString &pattern, const QString &path, QStringList &params);

} // namespace routes
