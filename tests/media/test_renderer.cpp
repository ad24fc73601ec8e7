// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/facility.h"
#include "media/gst_runtime.h"
#include "media/media_error.h"
#include "media/renderer.h"
#include "media/sample_fanout.h"
#include "task_result.h"
#include "test_registry.h"

#include <QSignalSpy>
#include <QTest>
#include <QVideoFrame>
#include <QVideoFrameFormat>
#include <QVideoSink>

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

        // A disabled track shows nothing new; enabled again, frames come back.
        auto *shown = static_cast<media::Renderer *>(renderer.get());
        const auto samples = dynamic_cast<media::SampleSource &>(*stream->videoTracks().first()).samples();
        stream->videoTracks().first()->setEnabled(false);
        QCoreApplication::processEvents();
        const int before = shown->framesShown();
        const int arrived = samples->received();
        QTRY_VERIFY(samples->received() >= arrived + 5);
        QCoreApplication::processEvents();
        QVERIFY(shown->framesShown() <= before + 1); // one may have been on its way
        stream->videoTracks().first()->setEnabled(true);
        QTRY_VERIFY(shown->framesShown() > before + 1);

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
