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

struct gzip::Compressor::State
{
    z_stream stream {};
    bool finished = false;
};

gzip::Compressor::Compressor(QByteArray &out, int level) : _state(std::make_unique<State>()), _out(out)
{
    if (deflateInit2(&_state->stream, level, Z_DEFLATED, gzipWindowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw StateError(QStringLiteral("deflateInit2 failed"));
}

gzip::Compressor::~Compressor()
{
    deflateEnd(&_state->stream);
}

void gzip::Compressor::add(const char *data, qsizetype size)
{
    if (_state->finished)
        throw StateError(QStringLiteral("gzip stream already finished"));
    run(data, size, false);
}

void gzip::Compressor::finish()
{
    if (_state->finished)
        throw StateError(QStringLiteral("gzip stream already finished"));
    run(nullptr, 0, true);
    _state->finished = true;
}

void gzip::Compressor::run(const char *data, qsizetype size, bool last)
{
    z_stream &stream = _state->stream;
    qsizetype consumed = 0;
    int status = Z_OK;
    do {
        stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data + consumed));
        stream.avail_in = piece(size - consumed);
        const uInt offered = stream.avail_in;
        const bool finishing = last && consumed + offered == size;
        do {
            const qsizetype before = _out.size();
            _out.resize(before + step);
            stream.next_out = reinterpret_cast<Bytef *>(_out.data() + before);
            stream.avail_out = uInt(step);
            status = deflate(&stream, finishing ? Z_FINISH : Z_NO_FLUSH);
            _out.resize(before + step - stream.avail_out);
            if (status == Z_STREAM_ERROR)
                throw StateError(QStringLiteral("deflate failed"));
        } while (stream.avail_out == 0 || (finishing && status != Z_STREAM_END));
        consumed += offered - stream.avail_in;
    } while (consumed < size);
}

QByteArray gzip::compress(const QByteArray &data, int level)
{
    QByteArray out;
    Compressor compressor(out, level);
    compressor.add(data);
    compressor.finish();
    return out;
}

std::optional<QByteArray> gzip::decompress(const QByteArray &data, qsizetype maxSize)
{
    // The trailer ends the input; it holds the length mod 2^32.
    constexpr qsizetype trailerSize = 8;
    constexpr qsizetype wrap = qsizetype(1) << 32;
    if (data.size() < 10 + trailerSize)
        return std::nullopt;
    qsizetype bound = data.size() > maxSize / maxRatio ? maxSize : data.size() * maxRatio;
    const auto *end = reinterpret_cast<const uchar *>(data.constData() + data.size());
    const qsizetype claimed = qsizetype(end[-4]) | qsizetype(end[-3]) << 8 | qsizetype(end[-2]) << 16
                              | qsizetype(end[-1]) << 24;
    // Below 4 GiB the claim is the length itself, or the stream is damaged: either way nothing
    // longer is taken.
    if (bound < wrap) {
        if (claimed > bound)
            return std::nullopt;
        bound = claimed;
    }

    z_stream stream {};
    if (inflateInit2(&stream, gzipWindowBits) != Z_OK)
        throw StateError(QStringLiteral("inflateInit2 failed"));
    QByteArray out;
    // Room for the claimed length up front spares the copies of a growing buffer. Only a hint,
    // and bounded, since a damaged stream may claim anything.
    out.reserve(std::min({claimed, data.size() * 16, bound}) + 1);
    qsizetype consumed = 0;
    int status = Z_OK;
    while (status != Z_STREAM_END) {
        stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData() + consumed));
        stream.avail_in = piece(data.size() - consumed);
        const uInt offered = stream.avail_in;
        const qsizetype before = out.size();
        // One byte beyond the bound shows a stream that would pass it.
        const qsizetype room = std::min(step, bound + 1 - before);
        out.resize(before + room);
        stream.next_out = reinterpret_cast<Bytef *>(out.data() + before);
        stream.avail_out = uInt(room);
        status = inflate(&stream, Z_NO_FLUSH);
        out.resize(before + room - stream.avail_out);
        consumed += offered - stream.avail_in;
        const bool stuck = status == Z_BUF_ERROR && consumed == data.size();
        if ((status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) || stuck || out.size() > bound) {
            inflateEnd(&stream);
            return std::nullopt; // damaged, cut before its end, or too long
        }
    }
    inflateEnd(&stream);
    if (consumed != data.size())
        return std::nullopt; // bytes after the member
    return out;
}
