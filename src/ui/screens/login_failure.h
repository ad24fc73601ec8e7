// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <exception>

// What the login screen shows for a failed sign-in or registration.
struct LoginFailure
{
    // The translation key of the message; empty when none is shown.
    QString key;
    // The server wants the account's cloud password (asked for, or refused as wrong).
    bool cloudStep = false;
    // The cloud password's hint from the server, during the cloud step.
    QString cloudHint;

    static LoginFailure of(const std::exception_ptr &failure);
};
