// SPDX-License-Identifier: GPL-3.0-or-later
#include "startup_report.h"

#include "peak_memory.h"

#include <QCoreApplication>
#include <QQuickWindow>
#include <QTimer>

#include <chrono>
#include <cstdio>

namespace {

long long steadyNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

bench::StartupReport::StartupReport(QQuickWindow *window)
    : _window(window)
{
    // Both signals may come from the render thread: note the time there, print on ours.
    connect(window, &QQuickWindow::afterSynchronizing, this, [this] {
        // A frame counts as interactive only when it synchronizes after markInteractive. One that
        // had already synchronized when the mark came can still swap later, and must not end the
        // measurement.
        if (_interactiveAsked)
            _interactiveSynced = true;
    }, Qt::DirectConnection);
    connect(window, &QQuickWindow::frameSwapped, this, [this] {
        const long long now = steadyNs();
        if (!_firstSeen) {
            _firstSeen = true;
            std::printf("first_frame %lld\n", now);
        }
        if (_interactiveSynced) {
            _interactiveSynced = false;
            _interactiveAsked = false;
            std::printf("interactive %lld\n", now);
            // Queued, so that the memory reading and the quit run in the event loop of this
            // object's thread, even when the swap was signalled from another one.
            QMetaObject::invokeMethod(this, [] {
                std::printf("rss %lld\n", static_cast<long long>(bench::currentRss()));
                std::fflush(stdout);
                QCoreApplication::quit();
            }, Qt::QueuedConnection);
        }
        std::fflush(stdout);
    }, Qt::DirectConnection);
}

void bench::StartupReport::markInteractive()
{
    _interactiveAsked = true;
    // The flag is set before the frame is asked for, so that frame's synchronizing sees it.
    // Without the request an idle window might draw nothing more and the interactive line would
    // never come.
    _window->update();
}
