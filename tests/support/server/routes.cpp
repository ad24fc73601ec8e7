// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/routes.h"

namespace routes {

// Holds what the route handlers share: text conversion, JSON answers, the route table and path
// matching. The table is built once, on the first call of all(), by each add function appending
// its routes.
std::string s(const QString &text)
{
    return text.toStdString();
}

HttpResponse ok(const Json &object)
{
    return HttpResponse::json(200, QByteArray::fromStdString(object.dump()));
}

HttpResponse error(const ServerError &e)
{
    const Json body{{"error", Json{{"code", s(e.code)}, {"details", e.details}}}};
    return HttpResponse::json(e.status, QByteArray::fromStdString(body.dump()));
}

const std::vector<Route> &all()
{
    static const std::vector<Route> table = [] {
        std::vector<Route> out;
        addAuthRoutes(out);
        addChatRoutes(out);
        addMessageRoutes(out);
        addAccountRoutes(out);
        addServiceRoutes(out);
        return out;
    }();
    return table;
}

bool match(const QString &pattern, const QString &path, QStringList &params)
{
    const QStringList want = pattern.split(QLatin1Char('/'));
    const QStringList have = path.split(QLatin1Char('/'));
    // Empty parts are kept by split(), so a trailing slash makes one segment more and does not
    // match.
    if (want.size() != have.size())
        return false;
    QStringList found;
    for (qsizetype i = 0; i < want.size(); ++i) {
        if (want[i] == QLatin1String("{}")) {
            if (have[i].isEmpty())
                return false;
            found.append(have[i]);
        } else if (want[i] != have[i]) {
            return false;
        }
    }
    // Written only on a full match: "/chats/{}/messages" against "/chats/7/messages" gives one
    // entry, "7".
    params = found;
    return true;
}

} // namespace routes
