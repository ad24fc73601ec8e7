// SPDX-License-Identifier: GPL-3.0-or-later
// An attachment-sized file through FileCipher, against one in-memory pass of the same cipher,
// with the memory the file path needs above what the process already holds.
#include "peak_memory.h"
#include "workspace.h"

#include "crypto/file_cipher.h"

#include <QFile>

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <algorithm>
#include <memory>

namespace {

struct Files
{
    Files()
    {
        const int64_t bytes = bench::scale().fileBytes;
        QFile out(source);
        out.open(QIODevice::WriteOnly);
        QByteArray block(1 << 20, Qt::Uninitialized);
        uint64_t x = 0x9e3779b97f4a7c15ULL;
        for (int64_t written = 0; written < bytes; written += block.size()) {
            for (int i = 0; i < block.size(); i += 8) {
                x ^= x << 13, x ^= x >> 7, x ^= x << 17;
                std::memcpy(block.data() + i, &x, 8);
            }
            out.write(block.constData(), std::min<int64_t>(block.size(), bytes - written));
        }
    }

    QString dir = bench::scratchDir(QStringLiteral("file-cipher"));
    QString source = dir + QStringLiteral("/plain.bin");
    QString sealed = dir + QStringLiteral("/sealed.bin");
    QString opened = dir + QStringLiteral("/opened.bin");
    QString key;
    QString nonce;
};

Files &files()
{
    static Files made;
    return made;
}

// Runs the work and reports the largest rise of the resident set over the iterations.
template <typename Work>
void measured(benchmark::State &state, Work work)
{
    int64_t extra = 0;
    for (auto _ : state) {
        state.PauseTiming();
        bench::resetPeakRss();
        const int64_t before = bench::currentRss();
        state.ResumeTiming();
        work();
        state.PauseTiming();
        extra = std::max(extra, bench::peakRss() - before);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * bench::scale().fileBytes);
    state.counters["peak_extra_MiB"] = double(extra) / double(1 << 20);
}

void encryptFile(benchmark::State &state)
{
    Files &f = files();
    measured(state, [&] {
        auto fields = QCoro::waitFor(FileCipher::encryptFile(f.source, f.sealed));
        f.key = fields.first;
        f.nonce = fields.second;
    });
}
BENCHMARK(encryptFile)->Name("fileCipher/encrypt")->Unit(benchmark::kMillisecond)->UseRealTime();

void decryptFile(benchmark::State &state)
{
    Files &f = files();
    if (f.key.isEmpty()) {
        auto fields = QCoro::waitFor(FileCipher::encryptFile(f.source, f.sealed));
        f.key = fields.first;
        f.nonce = fields.second;
    }
    measured(state, [&] { QCoro::waitFor(FileCipher::decryptFile(f.sealed, f.opened, f.key, f.nonce)); });
}
BENCHMARK(decryptFile)->Name("fileCipher/decrypt")->Unit(benchmark::kMillisecond)->UseRealTime();

// The cipher alone over the same bytes already in memory, in the same 1 MiB pieces, each sealed
// with its own nonce and tag: what is left of the file path is reading, writing and framing.
void bareCipher(benchmark::State &state)
{
    QFile in(files().source);
    in.open(QIODevice::ReadOnly);
    const QByteArray plain = in.readAll();
    // Filled once so that first-touch page faults are not counted as cipher time.
    QByteArray out(plain.size(), '\0');
    const unsigned char key[32] = {1};
    unsigned char nonce[12] = {2};
    unsigned char tag[16];
    std::unique_ptr<EVP_CIPHER_CTX, void (*)(EVP_CIPHER_CTX *)> ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    const auto *from = reinterpret_cast<const unsigned char *>(plain.constData());
    auto *to = reinterpret_cast<unsigned char *>(out.data());
    for (auto _ : state) {
        for (qint64 at = 0; at < plain.size(); at += FileCipher::chunkSize) {
            const int piece = int(std::min<qint64>(FileCipher::chunkSize, plain.size() - at));
            int length = 0;
            nonce[11] = static_cast<unsigned char>(at / FileCipher::chunkSize);
            EVP_EncryptInit_ex(ctx.get(), EVP_chacha20_poly1305(), nullptr, key, nonce);
            EVP_EncryptUpdate(ctx.get(), to + at, &length, from + at, piece);
            EVP_EncryptFinal_ex(ctx.get(), to + at + length, &length);
            EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_AEAD_GET_TAG, 16, tag);
            benchmark::DoNotOptimize(tag);
        }
    }
    state.SetBytesProcessed(state.iterations() * plain.size());
}
BENCHMARK(bareCipher)->Name("fileCipher/baseline")->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
