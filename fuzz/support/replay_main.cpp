// SPDX-License-Identifier: GPL-3.0-or-later
// Runs a harness once over each given file, or over every file in each given folder: the
// corpora and past crash inputs, replayed by the test suite without fuzzing. A file ending in
// ".gz" is inflated first, so that a huge crafted input stays small in the repository.
#include "fuzz_support.h"

#include "core/gzip.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cstdio>
#include <sys/resource.h>

// An input that makes the program take this much memory is a fault, not a slow test: the
// replay stops with an allocation failure instead of taking the machine's memory.
#define REPLAY_MEMORY_LIMIT_MB 1024
#define REPLAY_TEXT(x) #x
#define REPLAY_NUMBER_TEXT(x) REPLAY_TEXT(x)

#if defined(__SANITIZE_ADDRESS__)
// Under AddressSanitizer the address space holds the shadow: limit the resident memory instead.
// Called before the sanitizer runs, so it may build nothing.
extern "C" const char *__asan_default_options()
{
    return "hard_rss_limit_mb=" REPLAY_NUMBER_TEXT(REPLAY_MEMORY_LIMIT_MB);
}
#else
namespace {

const bool memoryLimited = [] {
    const rlim_t limit = rlim_t(REPLAY_MEMORY_LIMIT_MB) << 20;
    const struct rlimit data{limit, limit};
    return setrlimit(RLIMIT_DATA, &data) == 0;
}();

} // namespace
#endif

namespace {

bool replay(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
        return false;
    }
    QByteArray bytes = file.readAll();
    if (path.endsWith(QLatin1String(".gz"))) {
        const std::optional<QByteArray> inflated = gzip::decompress(bytes, qsizetype(REPLAY_MEMORY_LIMIT_MB / 4) << 20);
        if (!inflated) {
            std::fprintf(stderr, "not a gzip file: %s\n", qPrintable(path));
            return false;
        }
        bytes = *inflated;
    }
    std::fprintf(stderr, "replay %s (%lld bytes)\n", qPrintable(path), static_cast<long long>(bytes.size()));
    // A copy of exactly its size, as libFuzzer hands it, so reading past the end is caught.
    QByteArray exact(bytes.constData(), bytes.size());
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(exact.constData()), size_t(exact.size()));
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    int replayed = 0;
    for (int i = 1; i < argc; ++i) {
        const QString path = QString::fromLocal8Bit(argv[i]);
        QStringList files;
        if (QFileInfo(path).isDir()) {
            const QDir dir(path);
            for (const QString &name : dir.entryList(QDir::Files, QDir::Name))
                files << dir.filePath(name);
        } else {
            files << path;
        }
        for (const QString &file : files) {
            if (!replay(file))
                return 1;
            ++replayed;
        }
    }
    std::fprintf(stderr, "%d inputs replayed\n", replayed);
    return 0;
}
