// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/facility.h"
#include "media/gst_runtime.h"
#include "media/media_error.h"
#include "media/renderer.h"
#include "task_result.h"
#include "test_registry.h"

#include <QSignalSpy>
#include <QTest>
#include <QVideoFrame>
#include <QVideoFrameFormat>
#include <QVideoSink>

namespace {

// Sends frames of a synthetic capture through a renderer into a QVideoSink, and checks that a
// video source that cannot start makes the capture fail with a MediaError. centreLuma reads one
// brightness byte from the middle of a frame, or gives -1 if the frame cannot be mapped, which
// lets the test tell black from a picture. Both tests end by waiting for the count of live
// pipelines to reach zero.
int centreLuma(QVideoFrame frame)
{
    if (!frame.map(QVideoFrame::ReadOnly))
        return -1;
    // Plane 0 holds one brightness byte per pixel, and rows are bytesPerLine apart, which may
    // exceed the width. In a 320x180 frame this is row 90, byte 160.
    const int luma = frame.bits(0)[frame.bytesPerLine(0) * (frame.height() / 2) + frame.width() / 2];
    frame.unmap();
    return luma;
}

} // namespace

class TestRenderer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void framesOfATestSourceReachTheSink()
    {
        media::Facility facility(media::MediaSources::synthetic());
        webrtc::CaptureRequest request;
        request.audio = false;
        request.video = true;
        const auto stream = resultOf(facility.capture(request));
        QCOMPARE(stream->videoTracks().size(), 1);

        auto renderer = facility.createRenderer();
        resultOf(renderer->initialise());
        QVideoSink sink;
        renderer->setVideoSink(&sink);
        renderer->setStream(stream);
        QTRY_VERIFY(sink.videoFrame().isValid());
        QCOMPARE(sink.videoFrame().size(), QSize(320, 180));
        QCOMPARE(sink.videoFrame().pixelFormat(), QVideoFrameFormat::Format_YUV420P);

        // A disabled track shows black frames; enabled again, the picture comes back.
        stream->videoTracks().first()->setEnabled(false);
        // 16 is black in video-range YUV. The check is retried because frames from before the
        // switch may still be arriving.
        QTRY_COMPARE(centreLuma(sink.videoFrame()), 16);
        stream->videoTracks().first()->setEnabled(true);
        QTRY_VERIFY(centreLuma(sink.videoFrame()) != 16);

        // Cleared, the renderer stops; disposed, the camera is released.
        renderer->setStream(nullptr);
        QVERIFY(!renderer->stream());
        resultOf(renderer->dispose());
        resultOf(stream->dispose());
        QTRY_COMPARE(media::livePipelines(), 0);
    }

    void aSourceThatCannotStartIsAClearError()
    {
        media::MediaSources sources = media::MediaSources::synthetic();
        // The audio source keeps its synthetic setting, so the failure comes from the video side.
        sources.videoSource = QStringLiteral("no-such-element-here");
        media::Facility facility(sources);
        webrtc::CaptureRequest request;
        request.video = true;
        try {
            resultOf(facility.capture(request));
            QFAIL("capture succeeded");
        } catch (const MediaError &error) {
            QCOMPARE(error.code(), QStringLiteral("capture_failed"));
        }
        // The microphone opened first is closed again.
        QTRY_COMPARE(media::livePipelines(), 0);
    }
};

VARNEL_TEST(TestRenderer)
#include "test_renderer.moc"
