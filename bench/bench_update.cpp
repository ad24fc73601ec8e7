// SPDX-License-Identifier: GPL-3.0-or-later
// An update package of 100 MB (1 MB at the tiny size) downloaded, hashed and checked from the
// test server, which runs on a thread of its own so that its sending is not counted. Counters:
// the longest time the UI thread went without turning its event loop while the download ran
// (longest_stall_ms; every frame waits for that), the number of those turns over 16 ms, and the
// resident memory the download added at its peak (rss_added_mb).
#include "peak_memory.h"
#include "workspace.h"

#include "server/package_serving.h"
#include "server/test_server.h"
#include "updates/updater.h"

#include <QCoroTask>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <string_view>

namespace {

qint64 packageSize()
{
    return std::string_view(bench::scale().name) == "tiny" ? 1 << 20 : 100 << 20;
}

// The test server on its own thread and event loop, serving one generated package.
class ServerThread : public QThread
{
public:
    explicit ServerThread(qint64 size) : _size(size) { }
    ~ServerThread() override
    {
        quit();
        wait();
    }

    // The server's address once it listens.
    QString listen()
    {
        std::future<QString> address = _address.get_future();
        QThread::start();
        return address.get();
    }
    QString digest() const { return _package.sha256(); }

protected:
    void run() override
    {
        _package.generatedSize = _size;
        {
            TestServer server;
            server.setUpdatePackage(QStringLiteral("Varnel-bench.zip"), _package);
            _address.set_value(server.baseUrl());
            exec();
        }
    }

private:
    qint64 _size;
    PackageServing _package;
    std::promise<QString> _address;
};

// The gaps between turns of the UI thread's event loop: a zero timer runs once per turn.
class StallProbe
{
public:
    StallProbe()
    {
        _tick.setInterval(0);
        QObject::connect(&_tick, &QTimer::timeout, [this] {
            const double ms = double(_sinceTurn.nsecsElapsed()) / 1e6;
            _longest = std::max(_longest, ms);
            if (ms >= 16)
                ++_over16;
            _sinceTurn.start();
        });
        _sinceTurn.start();
        _tick.start();
    }

    double longestMs() const { return _longest; }
    int over16() const { return _over16; }

private:
    QTimer _tick;
    QElapsedTimer _sinceTurn;
    double _longest = 0;
    int _over16 = 0;
};

void download(benchmark::State &state)
{
    const qint64 size = packageSize();
    ServerThread server(size);
    const QUrl url(server.listen() + QStringLiteral("/packages/Varnel-bench.zip"));
    UpdaterEnvironment environment;
    environment.temporaryFolder = bench::scratchDir(QStringLiteral("update"));
    environment.tls = TestServer::clientSslConfiguration();
    Updater updater(environment);

    // Hashing the generated body takes the UI thread a while: it is done before any probe runs.
    const QString digest = server.digest();
    double longest = 0;
    int over16 = 0;
    int64_t added = 0;
    for (auto _ : state) {
        const int64_t before = bench::currentRss();
        bench::resetPeakRss();
        StallProbe probe;
        const QString path = QCoro::waitFor(updater.download(url, size, QStringLiteral("Varnel-bench.zip"), digest,
                                                             {}, std::make_shared<DownloadCancel>()));
        longest = std::max(longest, probe.longestMs());
        over16 += probe.over16();
        added = std::max(added, bench::peakRss() - before);
        state.PauseTiming();
        QFile::remove(path);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * size);
    state.counters["longest_stall_ms"] = longest;
    state.counters["stalls_over_16ms"] = over16;
    state.counters["rss_added_mb"] = double(added) / (1 << 20);
}
BENCHMARK(download)->Name("update/download_100mb")->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace
