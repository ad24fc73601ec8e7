// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/http_message.h"

// Finds request headers and builds answers. json() goes through bytes(), which adds a Content-Type
// header only when it is given a non-empty one.
QByteArray HttpRequest::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers) {
        // With a repeated header the first one sent wins.
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

HttpResponse HttpResponse::json(int status, const QByteArray &body)
{
    return bytes(status, body, "application/json");
}

HttpResponse HttpResponse::bytes(int status, const QByteArray &body, const QByteArray &contentType)
{
    HttpResponse response;
    response.status = status;
    response.body = body;
    if (!contentType.isEmpty())
        response.headers.append({"Content-Type", contentType});
    return response;
}
