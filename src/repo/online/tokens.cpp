// SPDX-License-Identifier: GPL-3.0-or-later
#include "repo/online/tokens.h"

// Turns a token pair into a JSON object and back; reading checks both members before a pair
// exists.
Json Tokens::toJson() const
{
    Json json = Json::object();
    json["access"] = json::fromQString(access);
    json["refresh"] = json::fromQString(refresh);
    return json;
}

Tokens Tokens::fromJson(const Json &json)
{
    return Tokens{json::reqString(json, "access"), json::reqString(json, "refresh")};
}
