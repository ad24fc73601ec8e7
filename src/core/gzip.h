// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>

#include <memory>
#include <optional>

// gzip streams (RFC 1952), not the zlib format of qCompress.
namespace gzip {

// Deflate writes at most 258 bytes for every two bits it reads (about 1032 per byte): no
// intact stream inflates beyond this many times its size.
inline constexpr qsizetype maxRatio = 1032;

QByteArray compress(const QByteArray &data, int level = 6);
// nullopt unless the input is exactly one complete, intact gzip member that inflates to at
// most maxSize bytes. A stream is refused as soon as it passes that size, and at once when its
// trailer says it would: the memory is never taken.
std::optional<QByteArray> decompress(const QByteArray &data, qsizetype maxSize);

// One gzip stream made from pieces, appended to out as it comes: the same bytes as compress()
// over the pieces joined, without ever holding them joined.
class Compressor
{
public:
    explicit Compressor(QByteArray &out, int level = 6);
    ~Compressor();
    Compressor(const Compressor &) = delete;
    Compressor &operator=(const Compressor &) = delete;

    void add(const char *data, qsizetype size);
    void add(const QByteArray &data) { add(data.constData(), data.size()); }
    // Writes the end of the stream; nothing may be added after it.
    void finish();

private:
    void run(const char *data, qsizetype size, bool last);

    struct State;
    std::unique_ptr<State> _state;
    QByteArray &_out;
};

} // namespace gzip
