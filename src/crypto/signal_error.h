// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/errors.h"

#include <QString>

// A failure of the protocol library (a negative status code), or one of its refusals raised by
// our own checks. The code is a stable name per status, e.g. "UntrustedIdentityException".
class SignalProtocolError : public VarnelError
{
public:
    explicit SignalProtocolError(int status, QString message = {});
    int status() const { return _status; }
    QString message() const { return _message; }
    QString code() const override;
    // The name, then ": " and the message when there is one.
    QString text() const override;

private:
    int _status;
    QString _message;
};

// The stable name of a library status code.
QString signalErrorName(int status);
// Passes a non-negative status through; throws SignalProtocolError for a negative one.
int signalCheck(int status);
