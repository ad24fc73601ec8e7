// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/errors.h"

// A call that cannot go on: "bad_offer", "no_camera".
class CallException : public CodedError
{
public:
    using CodedError::CodedError;

protected:
    QString name() const override { return QStringLiteral("CallException"); }
};
