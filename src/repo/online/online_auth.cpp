// SPDX-License-Identifier: GPL-3.0-or-later
#include "repo/online/online_auth.h"

// Signs a device in, or registers a new one, with a single POST and builds the account and tokens
// from the answer. The registering flag picks both the path in login and the extra field in body,
// so the two agree. The client lives for this one call.
Json OnlineAuth::body(const LoginRequest &request)
{
    Json body = Json::object();
    body["username"] = json::fromQString(request.username.trimmed());
    // The password goes exactly as typed.
    body["password"] = json::fromQString(request.password);
    body["device_name"] = json::fromQString(request.deviceName);
    // The server knows this program as its Windows client, whatever it was built on.
    body["platform"] = "windows";
    if (request.registering)
        body["display_name"] = json::fromQString(request.displayName.trimmed());
    // An absent cloud password sends no key at all, while an empty one is sent as an empty string.
    if (request.cloudPassword)
        body["cloud_password"] = json::fromQString(*request.cloudPassword);
    return body;
}

QCoro::Task<LoginResult> OnlineAuth::login(LoginRequest request, ApiClientOptions options)
{
    auto client = std::make_unique<ApiClient>(request.server, std::move(options));
    const QString path = request.registering ? QStringLiteral("/api/v1/auth/register")
                                             : QStringLiteral("/api/v1/auth/login");
    Json answer;
    try {
        answer = co_await client->postPublic(path, body(request));
    } catch (...) {
        // Closed on failure as well, before the exception goes on unchanged to the caller.
        client->close();
        throw;
    }
    client->close();
    const Json &user = json::reqObject(answer, "user");
    const Json &device = json::reqObject(answer, "device");
    // The username is the server's spelling, not the typed one. No key is stored, so key() derives
    // it from these ids.
    OnlineAccount account(request.server, json::reqString(user, "id"), json::reqString(user, "username"),
                          json::reqString(device, "id"), json::reqInt(device, "device_number"));
    Tokens tokens{json::reqString(answer, "access_token"), json::reqString(answer, "refresh_token")};
    co_return LoginResult{std::move(account), std::move(tokens), user};
}
