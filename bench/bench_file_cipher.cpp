// SPDX-License-Identifier: GPL-3.0-or-later
// An attachment-sized file through FileCipher, against one in-memory pass of the same cipher,
// with the memory the file path needs above what the process already holds.
#include "interleaved.h"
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

    void encrypt()
    {
        auto fields = QCoro::waitFor(FileCipher::encryptFile(source, sealed));
        key = fields.first;
        nonce = fields.second;
    }
    void decrypt()
    {
        if (key.isEmpty())
            encrypt();
        QCoro::waitFor(FileCipher::decryptFile(sealed, opened, key, nonce));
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
    measured(state, [] { files().encrypt(); });
}
BENCHMARK(encryptFile)->Name("fileCipher/encrypt")->Unit(benchmark::kMillisecond)->UseRealTime();

void decryptFile(benchmark::State &state)
{
    files().decrypt();
    measured(state, [] { files().decrypt(); });
}
BENCHMARK(decryptFile)->Name("fileCipher/decrypt")->Unit(benchmark::kMillisecond)->UseRealTime();

// The cipher alone over the same bytes already in memory, in the same 1 MiB pieces, each sealed
// with its own nonce and tag: what is left of the file path is reading, writing and framing.
class BareCipher
{
public:
    BareCipher()
    {
        QFile in(files().source);
        in.open(QIODevice::ReadOnly);
        _plain = in.readAll();
        // Written through once, so that first-touch page faults are not counted as cipher time:
        // filling it is not enough, the first pass still took ten times as long as later ones.
        _out = QByteArray(_plain.size(), '\0');
        pass();
    }

    qint64 size() const { return _plain.size(); }

    void pass()
    {
        const unsigned char key[32] = {1};
        unsigned char nonce[12] = {2};
        unsigned char tag[16];
        const auto *from = reinterpret_cast<const unsigned char *>(_plain.constData());
        auto *to = reinterpret_cast<unsigned char *>(_out.data());
        for (qint64 at = 0; at < _plain.size(); at += FileCipher::chunkSize) {
            const int piece = int(std::min<qint64>(FileCipher::chunkSize, _plain.size() - at));
            int length = 0;
            nonce[11] = static_cast<unsigned char>(at / FileCipher::chunkSize);
            EVP_EncryptInit_ex(_ctx.get(), EVP_chacha20_poly1305(), nullptr, key, nonce);
            EVP_EncryptUpdate(_ctx.get(), to + at, &length, from + at, piece);
            EVP_EncryptFinal_ex(_ctx.get(), to + at + length, &length);
            EVP_CIPHER_CTX_ctrl(_ctx.get(), EVP_CTRL_AEAD_GET_TAG, 16, tag);
            benchmark::DoNotOptimize(tag);
        }
    }

private:
    QByteArray _plain;
    QByteArray _out;
    std::unique_ptr<EVP_CIPHER_CTX, void (*)(EVP_CIPHER_CTX *)> _ctx{EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free};
};

void bareCipher(benchmark::State &state)
{
    BareCipher cipher;
    for (auto _ : state)
        cipher.pass();
    state.SetBytesProcessed(state.iterations() * cipher.size());
}
BENCHMARK(bareCipher)->Name("fileCipher/baseline")->Unit(benchmark::kMillisecond)->UseRealTime();

// The ratios to the bare cipher, each round running both, so that they hold on a loaded machine.
void encryptAgainstBare(benchmark::State &state)
{
    BareCipher cipher;
    bench::interleaved(state, [] { files().encrypt(); }, [&] { cipher.pass(); });
}
BENCHMARK(encryptAgainstBare)->Name("fileCipher/encrypt/interleaved")->Unit(benchmark::kMillisecond)
    ->UseManualTime()->Iterations(8);

void decryptAgainstBare(benchmark::State &state)
{
    files().decrypt();
    BareCipher cipher;
    bench::interleaved(state, [] { files().decrypt(); }, [&] { cipher.pass(); });
}
BENCHMARK(decryptAgainstBare)->Name("fileCipher/decrypt/interleaved")->Unit(benchmark::kMillisecond)
    ->UseManualTime()->Iterations(8);

} // namespace
