// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/json.h"

#include <QString>

// The access and refresh token pair of one signed-in account.
struct Tokens
{
    QString access;
    QString refresh;

    // {"access", "refresh"}: the form kept in the secure storage.
    Json toJson() const;
    // Both keys required, both texts; JsonTypeError otherwise.
    static Tokens fromJson(const Json &json);

    bool operator==(const Tokens &) const = default;
};
