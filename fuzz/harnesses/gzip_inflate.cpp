// SPDX-License-Identifier: GPL-3.0-or-later
// Inflating a gzip stream from outside: damaged, cut or padded streams are refused, and what is
// accepted compresses back to a stream that inflates to the same bytes.
#include "fuzz_support.h"

#include "core/gzip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = fuzz::bytes(data, size);
    const std::optional<QByteArray> plain = gzip::decompress(bytes);
    if (plain) {
        fuzz::check(gzip::decompress(gzip::compress(*plain)) == plain, "round trip of an inflated stream");
        fuzz::check(!gzip::decompress(bytes + '\0'), "a byte after the member is accepted");
        fuzz::check(bytes.isEmpty() || !gzip::decompress(bytes.chopped(1)), "a cut member is accepted");
    }
    // The input as plain data: the streaming compressor gives the same bytes in pieces.
    QByteArray pieced;
    {
        gzip::Compressor compressor(pieced);
        const qsizetype half = bytes.size() / 2;
        compressor.add(bytes.constData(), half);
        compressor.add(bytes.constData() + half, bytes.size() - half);
        compressor.finish();
    }
    fuzz::check(pieced == gzip::compress(bytes), "streamed and whole compression differ");
    fuzz::check(gzip::decompress(pieced) == bytes, "round trip of any bytes");
    return 0;
}
