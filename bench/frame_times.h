// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSurfaceFormat>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

// One thread and no wait for the display's refresh, so a frame's time is its own work. Called
// before the application is made.
inline void useProbeRendering()
{
    qputenv("QSG_RENDER_LOOP", "basic");
    // Without a refresh to pace it, the window waits 5 ms after every update request before it
    // draws; that wait is idle time, not the frame's work, and a window paced by the display
    // has no such wait.
    qputenv("QT_QPA_UPDATE_IDLE_TIME", "0");
    QSurfaceFormat format = QSurfaceFormat::defaultFormat();
    format.setSwapInterval(0);
    QSurfaceFormat::setDefaultFormat(format);
}

// The probe's window made from its QML text into `root`; null, with the errors on standard
// error, when the text makes no window.
inline QQuickWindow *createProbeWindow(QQmlComponent &component, std::unique_ptr<QObject> &root, const QByteArray &qml,
                                       const QString &url)
{
    component.setData(qml, QUrl(url));
    root.reset(component.create());
    auto *window = qobject_cast<QQuickWindow *>(root.get());
    if (!window)
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
    return window;
}

// The frame times of a probe: after ten frames to settle, `step` moves the view once per frame
// and the time from that step to the frame's swap is one sample, until `step` says it is done.
inline std::vector<double> timeFrames(QQuickWindow *window, const std::function<bool()> &step)
{
    std::vector<double> frames;
    QElapsedTimer sinceStep;
    int settled = 0;
    const QMetaObject::Connection connection = QObject::connect(window, &QQuickWindow::frameSwapped, window, [&] {
        if (settled < 10) {
            ++settled;
            window->update();
            return;
        }
        if (sinceStep.isValid())
            frames.push_back(double(sinceStep.nsecsElapsed()) / 1e6);
        sinceStep.start();
        if (!step()) {
            QCoreApplication::quit();
            return;
        }
        window->update();
    });
    window->update();
    QGuiApplication::exec();
    // The window outlives this call in probes that time several steps.
    QObject::disconnect(connection);
    return frames;
}

// The fastest a flick moves a view, one frame's worth at 60 frames a second.
inline double flickStep(const QQuickItem *view)
{
    return view->property("maximumFlickVelocity").toDouble() / 60;
}

// The frame times of moving a flickable view down by one flick step a frame, to its end.
inline std::vector<double> timeFlickToEnd(QQuickWindow *window, QQuickItem *view)
{
    const double step = flickStep(view);
    return timeFrames(window, [view, step] {
        const double end = view->property("originY").toDouble() + view->property("contentHeight").toDouble()
                         - view->height();
        const double y = view->property("contentY").toDouble();
        if (y >= end - 0.5)
            return false;
        view->setProperty("contentY", std::min(end, y + step));
        return true;
    });
}

// "<prefix>frames", "<prefix>worst_ms", "<prefix>p99_ms", "<prefix>median_ms" and
// "<prefix>over_16ms" lines on standard output, for a probe that reports several runs.
inline void printFrameTimes(const char *prefix, std::vector<double> frames)
{
    std::sort(frames.begin(), frames.end());
    const double p99 = frames[std::min(frames.size() - 1, size_t(double(frames.size()) * 0.99))];
    const auto over = std::count_if(frames.begin(), frames.end(), [](double ms) { return ms >= 16; });
    std::printf("%sframes %zu\n%sworst_ms %.3f\n%sp99_ms %.3f\n%smedian_ms %.3f\n%sover_16ms %zu\n", prefix,
                frames.size(), prefix, frames.back(), prefix, p99, prefix, frames[frames.size() / 2], prefix,
                size_t(over));
}

// "frames", "worst_ms", "p99_ms", "median_ms" and "over_16ms" lines on standard output.
inline void printFrameTimes(std::vector<double> frames)
{
    printFrameTimes("", std::move(frames));
}
