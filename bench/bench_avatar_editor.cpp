// SPDX-License-Identifier: GPL-3.0-or-later
// The avatar editor's heavy steps: a 24-megapixel JPEG decoded to the editor's picture (on the
// worker; the UI thread only waits), one gesture frame's drawing of that picture into the crop
// square, and the 512 px export (render, PNG and write, also on the worker).
#include "ui/test_avatar_editor_samples.h"
#include "workspace.h"

#include "ui/settings/avatar_editor_crop.h"
#include "ui/settings/avatar_editor_image.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>

namespace {

// A 3:2 JPEG of that many megapixels.
QString photo(double megapixels)
{
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("photo_%1.jpg").arg(megapixels));
    if (QFile::exists(path))
        return path;
    const int height = int(std::lround(std::sqrt(megapixels * 1e6 / 1.5)));
    return avatar_samples::writeFile(path, avatar_samples::encoded(avatar_samples::photo(int(std::lround(height * 1.5)), height), "jpeg", 90));
}

double megapixels()
{
    return std::strcmp(bench::scale().name, "tiny") == 0 ? 1.0 : 24.0;
}

void decodeLargePhoto(benchmark::State &state)
{
    const QString path = photo(megapixels());
    for (auto _ : state) {
        const QImage picture = avatar_image::decode(path);
        benchmark::DoNotOptimize(picture.constBits());
        if (picture.isNull())
            state.SkipWithError("not decoded");
    }
    state.counters["megapixels"] = megapixels();
}
BENCHMARK(decodeLargePhoto)->Name("avatar_editor/decode24mp")->Unit(benchmark::kMillisecond)->UseRealTime();

// What the UI thread draws per gesture step: the decoded picture at the crop into a 488 square.
void gestureFrame(benchmark::State &state)
{
    const QImage picture = avatar_image::decode(photo(megapixels()));
    AvatarCrop crop(picture.width(), picture.height());
    crop.layout(488);
    crop.setSlider(0.3);
    QImage frame(488, 488, QImage::Format_ARGB32_Premultiplied);
    double dx = 1;
    for (auto _ : state) {
        crop.gestureStart(QPointF(244, 244));
        crop.gestureUpdate(QPointF(244 + dx, 244), 1);
        dx = -dx;
        QPainter painter(&frame);
        painter.fillRect(frame.rect(), Qt::black);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(crop.offset(), QSizeF(crop.imageWidth() * crop.scale(), crop.imageHeight() * crop.scale())),
                          picture);
        painter.end();
        benchmark::DoNotOptimize(frame.constBits());
    }
}
BENCHMARK(gestureFrame)->Name("avatar_editor/gestureFrame")->Unit(benchmark::kMillisecond)->UseRealTime();

void export512(benchmark::State &state)
{
    const QImage picture = avatar_image::decode(photo(megapixels()));
    AvatarCrop crop(picture.width(), picture.height());
    crop.layout(488);
    QStringList written;
    for (auto _ : state) {
        written.append(avatar_image::renderAndWrite(picture, crop.sourceSquare(), crop.outputSide()));
    }
    state.counters["side"] = crop.outputSide();
    for (const QString &path : written)
        QDir(QFileInfo(path).absolutePath()).removeRecursively();
}
BENCHMARK(export512)->Name("avatar_editor/export512")->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
