// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <cstdint>

#include <signal_protocol_types.h>

// A peer device as the protocol addresses it: the user id and the user's device number.
struct SignalAddress
{
    QString name;
    int32_t device = 0;

    // The library's name is not NUL-terminated: it is read by its length.
    static SignalAddress from(const signal_protocol_address &address)
    {
        return {QString::fromUtf8(address.name, qsizetype(address.name_len)), address.device_id};
    }
    bool operator==(const SignalAddress &) const = default;
};
