// SPDX-License-Identifier: GPL-3.0-or-later
#include "media_samples.h"
#include "test_registry.h"

#include "ui/media_play/media_player.h"
#include "ui/media_play/media_thread.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVideoFrame>
#include <QVideoSink>

namespace {

constexpr int playTimeoutMs = 20000;

std::unique_ptr<MediaPlayer> playing(const QString &path, QVideoSink *sink = nullptr)
{
    std::unique_ptr<MediaPlayer> player = MediaPlayer::create();
    player->setVideoSink(sink);
    player->load(path);
    if (!QTest::qWaitFor([&] { return player->status() == MediaPlayer::Status::ready; }, playTimeoutMs))
        return {};
    player->play();
    if (!QTest::qWaitFor([&] { return player->position() > 0; }, playTimeoutMs))
        return {};
    return player;
}

} // namespace

// The players live on a thread of their own: the picture still reaches a sink of the UI
// thread, and the thread ends cleanly with players still on it, inside and at the end of a
// process.
class TestMediaThread : public QObject
{
    Q_OBJECT

    QTemporaryDir _dir;
    QString _clip;

private Q_SLOTS:
    void initTestCase()
    {
        _clip = media_samples::video(_dir.path());
        QVERIFY(QFileInfo(_clip).size() > 0);
    }

    void framesReachASinkOfTheUiThread()
    {
        auto sink = std::make_unique<QVideoSink>();
        QSignalSpy frames(sink.get(), &QVideoSink::videoFrameChanged);
        std::unique_ptr<MediaPlayer> player = MediaPlayer::create();
        player->setVideoSink(sink.get());
        player->load(_clip);
        QTRY_COMPARE_WITH_TIMEOUT(player->status(), MediaPlayer::Status::ready, playTimeoutMs);
        // Opened and paused, it shows its first picture.
        player->pause();
        QTRY_VERIFY_WITH_TIMEOUT(sink->videoFrame().isValid(), playTimeoutMs);
        QCOMPARE(sink->videoFrame().size(), QSize(320, 240));
        QCOMPARE(sink->thread(), QThread::currentThread());

        player->play();
        QTRY_VERIFY_WITH_TIMEOUT(frames.size() > 10, playTimeoutMs);
        // The sink can go while the picture still plays; the rest goes nowhere.
        sink.reset();
        QTest::qWait(300);
        QVERIFY(player->isPlaying());
        player->setVideoSink(nullptr);
        player->pause();
        QTRY_VERIFY(!player->isPlaying());
    }

    void stoppingTheThreadTakesItsPlayersWithIt()
    {
        QVideoSink sink;
        std::unique_ptr<MediaPlayer> left = playing(_clip, &sink);
        QVERIFY(left);
        QElapsedTimer stopping;
        stopping.start();
        media_thread::stop();
        QVERIFY(stopping.elapsed() < 3000);
        QVERIFY(!media_thread::running());
        // What is left on the UI side asks nothing of the thread any more, and goes quietly.
        left->pause();
        left->seek(0);
        left->setVideoSink(nullptr);
        left.reset();

        // The next player starts the thread again.
        std::unique_ptr<MediaPlayer> next = playing(_clip, &sink);
        QVERIFY(next);
        QVERIFY(media_thread::running());
        std::unique_ptr<MediaPlayer> late = MediaPlayer::create();
        next.reset();
        late.reset();
    }

    void theProcessEndsWithAPlayerStillPlaying()
    {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("-class"), QStringLiteral("TestPlayerLeftAtExit")});
        QVERIFY(child.waitForFinished(60000));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
    }
};

// Leaves a player playing on the media thread when the process ends, as a program quitting
// in the middle of a note does. TestMediaThread runs it in a process of its own.
class TestPlayerLeftAtExit : public QObject
{
    Q_OBJECT

    QTemporaryDir _dir;

private Q_SLOTS:
    void leavesAPlayerPlaying()
    {
        QVideoSink *sink = new QVideoSink(this);
        std::unique_ptr<MediaPlayer> player = playing(media_samples::video(_dir.path()), sink);
        QVERIFY(player);
        (void)player.release(); // on purpose: the end of the process meets it
    }
};

VARNEL_TEST(TestMediaThread)
VARNEL_TEST(TestPlayerLeftAtExit)
#include "test_media_thread.moc"
