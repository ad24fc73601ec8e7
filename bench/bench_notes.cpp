// SPDX-License-Identifier: GPL-3.0-or-later
// Voice and round notes in a chat window: the frame times while a voice note records, while
// voice notes play (with the time from the tap on a play button to the sound), and while a chat
// of 50 round notes scrolls. Each runs the frame probe in a process of its own, with a window:
// run under xvfb-run.
#include <QCoreApplication>
#include <QDir>
#include <QProcess>

#include <benchmark/benchmark.h>

namespace {

void frames(benchmark::State &state, const char *mode)
{
    for (auto _ : state) {
        QProcess probe;
        probe.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        probe.start(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("notes_frame_probe")),
                    {QString::fromLatin1(mode)});
        if (!probe.waitForFinished(300'000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0) {
            state.SkipWithError("the probe failed (is there a display?)");
            return;
        }
        for (const QByteArray &line : probe.readAllStandardOutput().split('\n')) {
            const QList<QByteArray> parts = line.split(' ');
            if (parts.size() == 2)
                state.counters[parts[0].toStdString()] = parts[1].toDouble();
        }
    }
}
BENCHMARK_CAPTURE(frames, record, "record")->Name("notes/frames/recording")->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK_CAPTURE(frames, play, "play")->Name("notes/frames/playing")->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK_CAPTURE(frames, scroll, "scroll")->Name("notes/frames/scrolling_round_notes")->Unit(benchmark::kSecond)->Iterations(1);

} // namespace
