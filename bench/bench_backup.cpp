// SPDX-License-Identifier: GPL-3.0-or-later
// The backup file made from a workspace with many messages and large attachments and restored
// into another, against compressing and sealing the same document bytes alone.
#include "workspace.h"

#include "core/crypto.h"
#include "core/gzip.h"
#include "core/time.h"
#include "data/backup.h"
#include "data/chat_store.h"
#include "data/database.h"

#include <QDir>
#include <QFile>

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>

namespace {

// Creating, restoring and the key derivation in the baseline all use this one password; a
// different one in any of them would no longer fit the file.
const QString kPassword = QStringLiteral("correct horse battery");
constexpr int kChats = 100;
// Files on disk belong to the first kFiles messages, counted across chats, and each gets an equal
// share of backupFileBytes by integer division.
constexpr int kFiles = 100;
constexpr int kUsers = 50;

// Incompressible, like the photos and videos that make up most attachment bytes.
QByteArray noise(int64_t size, uint64_t seed)
{
    // The buffer can stay uninitialised because the loop below overwrites every byte.
    QByteArray bytes(size, Qt::Uninitialized);
    // An xorshift state of zero stays zero for good, so the lowest bit is forced on.
    uint64_t x = seed | 1;
    for (int64_t i = 0; i < size; i += 8) {
        x ^= x << 13, x ^= x >> 7, x ^= x << 17;
        // The last copy is cut to what remains: for 20 bytes, the step at i = 16 writes 4.
        std::memcpy(bytes.data() + i, &x, size_t(std::min<int64_t>(8, size - i)));
    }
    return bytes;
}

// Members are initialised in declaration order before the constructor body runs, so both databases
// are open by the time the body fills the source. The target gets no rows here.
struct Workspaces
{
    Workspaces()
    {
        const bench::Scale &s = bench::scale();
        const QString filesDir = dir + QStringLiteral("/files");
        QDir().mkpath(filesDir);
        ManualClock clock;
        ChatStore store(*source, clock);
        // The fixed seed gives the same texts and senders on each run, which keeps the figures
        // comparable.
        std::mt19937_64 rng(0xbac'2026);
        const char *const words[] = {"see", "you", "at", "the", "station", "nine", "train", "thanks",
                                     "привет", "завтра", "café", "photo", "later", "meeting"};
        // One transaction holds the whole fill, so the many inserts don't each pay for a commit.
        source->tx([&] {
            for (int u = 0; u < kUsers; ++u) {
                // Members and senders below build their ids with the same five-digit padding, so
                // they match these rows.
                const QString id = QStringLiteral("u%1").arg(u, 5, 10, QLatin1Char('0'));
                store.upsertUser(UserProfile{.id = id, .username = id, .displayName = QStringLiteral("Person %1").arg(u)},
                                 u == 0);
            }
            const int64_t start = 1'700'000'000'000LL;
            for (int c = 0; c < kChats; ++c) {
                // Integer division drops any remainder: 1050 messages over 100 chats would give 10
                // each.
                const int count = s.backupMessages / kChats;
                // The last-activity time and lastSeq agree with the final message inserted below,
                // whose seq is count.
                store.upsertChat(bench::chatId(c), ChatType::group, QStringLiteral("Group %1").arg(c), bench::me,
                                 timeutil::fromMs(start), timeutil::fromMs(start + count * 60'000LL),
                                 ChatOptions{.lastSeq = count});
                // Membership wraps round the user list: chat 48 gets users 48, 49, 0, 1 and 2.
                for (int m = 0; m < 5; ++m)
                    store.addMember(bench::chatId(c), QStringLiteral("u%1").arg((c + m) % kUsers, 5, 10, QLatin1Char('0')));
                for (int seq = 1; seq <= count; ++seq) {
                    // A running number across all chats keeps message and attachment ids unique:
                    // with count 1000, chat 2's first message is 2000.
                    const int n = c * count + seq - 1;
                    QString text;
                    // Each text has 3 to 14 words; the space after the last one is trimmed on
                    // insert.
                    for (int w = 0, words_ = int(3 + rng() % 12); w < words_; ++w)
                        text += QString::fromUtf8(words[rng() % std::size(words)]) + u' ';
                    const QString id = QStringLiteral("m%1").arg(n, 7, 10, QLatin1Char('0'));
                    store.insertMessage(Message{.id = id,
                                                .chatId = bench::chatId(c),
                                                .seq = seq,
                                                .senderId = QStringLiteral("u%1").arg(int(rng() % kUsers), 5, 10,
                                                                                     QLatin1Char('0')),
                                                .text = text.trimmed(),
                                                .createdAt = timeutil::fromMs(start + seq * 60'000LL)});
                    if (n % 20 == 0)
                        store.toggleReaction(id, bench::me, QStringLiteral("👍"));
                    // The files hang off the first messages; a few more rows point at nothing on disk.
                    if (n < kFiles || n % 500 == 0) {
                        const QString path = QStringLiteral("%1/a%2.bin").arg(filesDir).arg(n);
                        if (n < kFiles) {
                            QFile file(path);
                            file.open(QIODevice::WriteOnly);
                            file.write(noise(s.backupFileBytes / kFiles, uint64_t(n) + 1));
                        }
                        store.insertAttachment(Attachment{.id = QStringLiteral("a%1").arg(n), .messageId = id,
                                                          .name = QStringLiteral("photo-%1.jpg").arg(n),
                                                          .mime = QStringLiteral("image/jpeg"),
                                                          .size = s.backupFileBytes / kFiles,
                                                          .localPath = path},
                                               0);
                    }
                }
            }
        });
    }

    // Must stay declared before the databases and restoredFiles, whose initialisers read it.
    QString dir = bench::scratchDir(QStringLiteral("backup"));
    std::unique_ptr<AppDatabase> source =
        AppDatabase::open(dir + QStringLiteral("/source.db"), bench::databaseKey());
    std::unique_ptr<AppDatabase> target =
        AppDatabase::open(dir + QStringLiteral("/target.db"), bench::databaseKey());
    QString restoredFiles = dir + QStringLiteral("/restored");
};

Workspaces &workspaces()
{
    // Built on the first call and shared by both benchmarks, which ask for it before their timed
    // loops, so the fill is not measured.
    static Workspaces made;
    return made;
}

void createRestore(benchmark::State &state)
{
    Workspaces &w = workspaces();
    int64_t size = 0;
    for (auto _ : state) {
        const QByteArray file = QCoro::waitFor(Backup::create(*w.source, kPassword));
        size = file.size();
        // Each pass restores into the same target, so only the first one finds it without rows.
        QCoro::waitFor(Backup::restore(*w.target, file, kPassword, w.restoredFiles));
    }
    state.counters["file_MiB"] = double(size) / double(1 << 20);
}
// Wall time is measured because CPU time covers the calling thread alone and would miss work
// awaited elsewhere.
BENCHMARK(createRestore)->Name("backup/createRestore")->Unit(benchmark::kMillisecond)->UseRealTime();

// The same document bytes compressed and sealed, then opened and unpacked again: what a backup
// can not do without. Key derivation, the tables, the JSON text and the files are what is left.
void sealOnly(benchmark::State &state)
{
    Workspaces &w = workspaces();
    const QByteArray file = QCoro::waitFor(Backup::create(*w.source, kPassword));
    // The offsets follow the layout Backup::create writes: salt at 5 to 20, nonce at 21 to 32,
    // then the ciphertext, with a 16-byte tag at the end. A 1000-byte file thus has 951 bytes of
    // ciphertext, from 33 to 983. A change of that layout must be repeated here.
    const QByteArray salt = file.mid(5, 16);
    const QByteArray nonce = file.mid(21, 12);
    const auto plain = crypto::aes256GcmDecrypt(Backup::_key(kPassword, salt), nonce,
                                                file.mid(33, file.size() - 33 - 16), file.right(16));
    const QByteArray document = *gzip::decompress(*plain, Backup::maxDocumentSize);
    // AES-256 takes a 32-byte key; a random one serves, since the loop opens only what it sealed
    // itself.
    const QByteArray key = crypto::randomBytes(32);
    for (auto _ : state) {
        const crypto::Sealed sealed = crypto::aes256GcmEncrypt(key, nonce, gzip::compress(document, 6));
        const auto opened = crypto::aes256GcmDecrypt(key, nonce, sealed.ciphertext, sealed.tag);
        // Using the unpacked size keeps the compiler from dropping the round trip.
        benchmark::DoNotOptimize(gzip::decompress(*opened, Backup::maxDocumentSize)->size());
    }
    // This is the size before compression, whereas file_MiB above counts the finished backup.
    state.counters["document_MiB"] = double(document.size()) / double(1 << 20);
}
BENCHMARK(sealOnly)->Name("backup/baseline")->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
