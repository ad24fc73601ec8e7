// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/json.h"
#include "repo/online/api_client.h"
#include "repo/online/online_account.h"
#include "repo/online/tokens.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

struct LoginResult
{
    OnlineAccount account;
    Tokens tokens;
    // The server's user object as received.
    Json user;
};

struct LoginRequest
{
    QString server;
    QString username;
    QString password;
    QString deviceName;
    std::optional<QString> cloudPassword;
    QString displayName;
    bool registering = false;
};

class OnlineAuth
{
public:
    // Signs in, or registers, a new device. Errors pass through as they came: ApiException with
    // the server's code, NetworkException, or JsonTypeError for an answer missing its keys.
    static QCoro::Task<LoginResult> login(LoginRequest request, ApiClientOptions options = {});
    // The body, keys in the order the server expects.
    static Json body(const LoginRequest &request);
};
