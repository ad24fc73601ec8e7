// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>

class QQuickWindow;

namespace bench {

// What a start-up probe tells the benchmark on standard output, one "name value" line each:
// "first_frame" and "interactive" as steady-clock nanoseconds (the clock is shared by all
// processes), then "rss" in bytes. The process quits after the last line.
class StartupReport : public QObject
{
public:
    explicit StartupReport(QQuickWindow *window);
    // The screen the user can work with is set up: the next frame that includes it counts.
    void markInteractive();

private:
    QQuickWindow *_window;
    bool _firstSeen = false;
    bool _interactiveAsked = false;
    bool _interactiveSynced = false;
};

} // namespace bench
