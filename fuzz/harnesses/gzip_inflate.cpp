// SPDX-License-Identifier: GPL-3.0-or-later
// Inflating a gzip stream from outside: damaged, cut or padded streams are refused, and what is
// accepted compresses back to a stream that inflates to the same bytes.
#include "fuzz_support.h"

#include "core/gzip.h"

namespace {
// Far above any input the fuzzer makes, far below what the machine holds.
constexpr qsizetype ceiling = qsizetype(64) << 20;
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = fuzz::bytes(data, size);
    const std::optional<QByteArray> plain = gzip::decompress(bytes, ceiling);
    if (plain) {
        fuzz::check(gzip::decompress(gzip::compress(*plain), ceiling) == plain, "round trip of an inflated stream");
        fuzz::check(!gzip::decompress(bytes + '\0', ceiling), "a byte after the member is accepted");
        fuzz::check(bytes.isEmpty() || !gzip::decompress(bytes.chopped(1), ceiling), "a cut member is accepted");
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
    fuzz::check(gzip::decompress(pieced, ceiling) == bytes, "round trip of any bytes");
    return 0;
}
