// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>

#include <optional>

// gzip streams (RFC 1952), not the zlib format of qCompress.
namespace gzip {

QByteArray compress(const QByteArray &data, int level = 6);
// nullopt unless the input is exactly one complete, intact gzip member.
std::optional<QByteArray> decompress(const QByteArray &data);

} // namespace gzip
