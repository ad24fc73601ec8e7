// SPDX-License-Identifier: GPL-3.0-or-later
#include "fuzz_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QThreadPool>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace fuzz {

void ensureApplication()
{
    if (QCoreApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "varnel_fuzz";
    static char *argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv);
    // Idle workers end at once, and the pool is drained at exit: a worker thread still alive
    // then holds OpenSSL's per-thread state, which the leak check would report.
    QThreadPool::globalInstance()->setExpiryTimeout(0);
    std::atexit([] { QThreadPool::globalInstance()->waitForDone(); });
}

const QString &scratchDir()
{
    static const std::unique_ptr<QTemporaryDir> dir = [] {
        auto made = std::make_unique<QTemporaryDir>(QDir(QDir::tempPath()).filePath(QStringLiteral("vr_fuzz_XXXXXX")));
        check(made->isValid(), "cannot create a scratch folder");
        return made;
    }();
    static const QString path = dir->path();
    return path;
}

void fail(const char *what)
{
    std::fprintf(stderr, "property broken: %s\n", what);
    std::fflush(stderr);
    std::abort();
}

QByteArray Input::line()
{
    const qsizetype end = _bytes.indexOf('\n', _at);
    const qsizetype stop = end < 0 ? _bytes.size() : end;
    QByteArray piece = _bytes.mid(_at, stop - _at);
    _at = end < 0 ? _bytes.size() : end + 1;
    return piece;
}

uint8_t Input::byte()
{
    if (_at >= _bytes.size())
        return 0;
    return uint8_t(_bytes[_at++]);
}

} // namespace fuzz
