// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/gzip.h"

#include "core/errors.h"

#include <zlib.h>

#include <algorithm>
#include <limits>

namespace {

// 15 window bits plus 16 select the gzip wrapper.
constexpr int gzipWindowBits = 15 + 16;
constexpr qsizetype step = 1 << 16;

// zlib counts in uInt: feed large buffers in pieces.
uInt piece(qsizetype remaining)
{
    return uInt(std::min<qsizetype>(remaining, std::numeric_limits<uInt>::max() / 2));
}

} // namespace

QByteArray gzip::compress(const QByteArray &data, int level)
{
    z_stream stream {};
    if (deflateInit2(&stream, level, Z_DEFLATED, gzipWindowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw StateError(QStringLiteral("deflateInit2 failed"));
    QByteArray out;
    qsizetype consumed = 0;
    int status = Z_OK;
    do {
        stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData() + consumed));
        stream.avail_in = piece(data.size() - consumed);
        const uInt offered = stream.avail_in;
        const bool lastPiece = consumed + offered == data.size();
        do {
            const qsizetype before = out.size();
            out.resize(before + step);
            stream.next_out = reinterpret_cast<Bytef *>(out.data() + before);
            stream.avail_out = uInt(step);
            status = deflate(&stream, lastPiece ? Z_FINISH : Z_NO_FLUSH);
            out.resize(before + step - stream.avail_out);
            if (status == Z_STREAM_ERROR) {
                deflateEnd(&stream);
                throw StateError(QStringLiteral("deflate failed"));
            }
        } while (stream.avail_out == 0 || (lastPiece && status != Z_STREAM_END));
        consumed += offered - stream.avail_in;
    } while (status != Z_STREAM_END);
    deflateEnd(&stream);
    return out;
}

std::optional<QByteArray> gzip::decompress(const QByteArray &data)
{
    z_stream stream {};
    if (inflateInit2(&stream, gzipWindowBits) != Z_OK)
        throw StateError(QStringLiteral("inflateInit2 failed"));
    QByteArray out;
    qsizetype consumed = 0;
    int status = Z_OK;
    while (status != Z_STREAM_END) {
        stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData() + consumed));
        stream.avail_in = piece(data.size() - consumed);
        const uInt offered = stream.avail_in;
        const qsizetype before = out.size();
        out.resize(before + step);
        stream.next_out = reinterpret_cast<Bytef *>(out.data() + before);
        stream.avail_out = uInt(step);
        status = inflate(&stream, Z_NO_FLUSH);
        out.resize(before + step - stream.avail_out);
        consumed += offered - stream.avail_in;
        const bool stuck = status == Z_BUF_ERROR && consumed == data.size();
        if ((status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) || stuck) {
            inflateEnd(&stream);
            return std::nullopt; // damaged, or cut before its end
        }
    }
    inflateEnd(&stream);
    if (consumed != data.size())
        return std::nullopt; // bytes after the member
    return out;
}
