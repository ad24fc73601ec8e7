// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <benchmark/benchmark.h>

namespace bench {

// Runs a probe beside the benchmark binary and makes its "name value" lines the benchmark's
// counters; false, with the benchmark marked failed, when the probe did not end well.
inline bool runProbe(benchmark::State &state, const QString &name, const QStringList &arguments)
{
    QProcess probe;
    probe.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    probe.start(QDir(QCoreApplication::applicationDirPath()).filePath(name), arguments);
    if (!probe.waitForFinished(300'000) || probe.exitCode() != 0) {
        state.SkipWithError("the probe failed (is there a display?)");
        return false;
    }
    for (const QByteArray &line : probe.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() == 2)
            state.counters[parts[0].toStdString()] = parts[1].toDouble();
    }
    return true;
}

} // namespace bench
