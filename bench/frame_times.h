// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQuickWindow>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

// The frame times of a probe: after ten frames to settle, `step` moves the view once per frame
// and the time from that step to the frame's swap is one sample, until `step` says it is done.
inline std::vector<double> timeFrames(QQuickWindow *window, const std::function<bool()> &step)
{
    std::vector<double> frames;
    QElapsedTimer sinceStep;
    int settled = 0;
    QObject::connect(window, &QQuickWindow::frameSwapped, window, [&] {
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
    return frames;
}

// "frames", "worst_ms", "p99_ms", "median_ms" and "over_16ms" lines on standard output.
inline void printFrameTimes(std::vector<double> frames)
{
    std::sort(frames.begin(), frames.end());
    const double p99 = frames[std::min(frames.size() - 1, size_t(double(frames.size()) * 0.99))];
    const auto over = std::count_if(frames.begin(), frames.end(), [](double ms) { return ms >= 16; });
    std::printf("frames %zu\nworst_ms %.3f\np99_ms %.3f\nmedian_ms %.3f\nover_16ms %zu\n", frames.size(),
                frames.back(), p99, frames[frames.size() / 2], size_t(over));
}
