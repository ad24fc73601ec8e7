// SPDX-License-Identifier: GPL-3.0-or-later
// The frame times of a chat window (message list and composer, as the chat screen lays them out)
// while voice and round notes do their work, as "name value" lines on standard output: frames,
// worst_ms, p99_ms, median_ms, over_16ms, and per mode:
//   record  holds the record button for three seconds (synthetic microphone), lets go and
//           waits for the sent note's row: rows;
//   play    taps the play buttons of five voice notes in turn, each playing for a second and a
//           half: tap_to_sound_ms (best, median, worst) from the tap to the player's position
//           first moving, which on a machine without an audio device is the sink's clock
//           running on the first buffer it took;
//   scroll  scrolls a chat of 50 round notes (640x480 H.264 + AAC, through the real player,
//           each showing its first frame) from the newest to the oldest by one frame of the
//           fastest flick: rows, step_px.
// Argument: the mode.
#include "core/time.h"
#include "data/database.h"
#include "media/media_sources.h"
#include "repo/local_repository.h"
#include "repo/local_workspace.h"
#include "ui/chat/chat_view_state.h"
#include "ui/chat/view_timer.h"
#include "ui/engine_setup.h"
#include "ui/media_play/media_player.h"
#include "ui/notes_ui/note_devices.h"
#include "ui/notes_ui/voice_attachment_state.h"

#include "frame_times.h"
#include "media_samples.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <cstdio>
#include <vector>

Q_IMPORT_QML_PLUGIN(Varnel_UiPlugin)

using namespace Qt::StringLiterals;

namespace {

constexpr int voiceNotes = 5;
constexpr int roundNotes = 50;

QString voiceFile(const QDir &dir)
{
    const QString path = dir.filePath(u"voice.m4a"_s);
    media_samples::run(u"audiotestsrc num-buffers=130 samplesperbuffer=1024 ! audio/x-raw,rate=44100,channels=1 "
                       "! audioconvert ! avenc_aac bitrate=64000 ! mp4mux ! filesink location=\"%1\""_s.arg(path));
    return path;
}

// Two seconds at the size and rate the round recorder records.
QString roundFile(const QDir &dir)
{
    const QString path = dir.filePath(u"round.mp4"_s);
    media_samples::run(u"mp4mux name=mux ! filesink location=\"%1\" "
                       "videotestsrc num-buffers=60 pattern=ball ! video/x-raw,width=640,height=480,framerate=30/1 "
                       "! videoconvert ! openh264enc ! h264parse ! mux. "
                       "audiotestsrc num-buffers=86 samplesperbuffer=1024 ! audio/x-raw,rate=44100,channels=1 "
                       "! audioconvert ! avenc_aac ! mux."_s.arg(path));
    return path;
}

PickedFile picked(const QString &path, const QString &name, const QString &mime)
{
    return {.path = path, .name = name, .size = QFileInfo(path).size(), .mime = mime};
}

void mouse(QQuickWindow *window, QEvent::Type type, QPointF at)
{
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, window->mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &event);
}

QPointF centreOf(const QQuickItem *item)
{
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
}

void tap(QQuickWindow *window, const QQuickItem *item)
{
    mouse(window, QEvent::MouseButtonPress, centreOf(item));
    mouse(window, QEvent::MouseButtonRelease, centreOf(item));
}

// Every item of the window with this object name, in the order of the visual tree.
void collect(QQuickItem *item, const QString &name, std::vector<QQuickItem *> &found)
{
    if (item->objectName() == name)
        found.push_back(item);
    for (QQuickItem *child : item->childItems())
        collect(child, name, found);
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    useProbeRendering();
    QGuiApplication app(argc, argv);
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : u"scroll"_s;
    if (mode != u"record"_s && mode != u"play"_s && mode != u"scroll"_s)
        return 2;
    // Recordings go to a scratch folder, never the system's temporary folder.
    QTemporaryDir scratch;
    qputenv("TMPDIR", QFile::encodeName(scratch.path()));
    note_devices::use(media::MediaSources::synthetic(440, 640, 480, 30));

    const QDir dir(scratch.path());
    LocalWorkspace workspace(AppDatabase::open(dir.filePath(u"ws.db"_s), u"5e"_s.repeated(32)),
                             dir.filePath(u"files"_s));
    const QList<UserProfile> people = workspace.seedDemo();
    LocalDemoRepository asAlice(workspace, people[0].id), asBoris(workspace, people[1].id);
    const QString chatId = asAlice.openDirectSync(people[1].id).id;
    if (mode == u"play"_s) {
        const QString sound = voiceFile(dir);
        for (int i = 0; i < voiceNotes; ++i)
            QCoro::waitFor(asBoris.sendFiles(chatId, {picked(sound, u"voice_3000_.m4a"_s, u"audio/mp4"_s)}));
    } else if (mode == u"scroll"_s) {
        const QString round = roundFile(dir);
        for (int i = 0; i < roundNotes; ++i) {
            LocalDemoRepository &from = i % 2 ? asAlice : asBoris;
            QCoro::waitFor(from.sendFiles(chatId, {picked(round, u"round_2000.mp4"_s, u"video/mp4"_s)}));
        }
    }

    ChatViewState chat(asAlice, chatId, nullptr, Clock::system(), ViewTimerFactory::qt());
    chat.start();
    while (chat.loading())
        QCoreApplication::processEvents();
    while (chat.hasMore())
        QCoro::waitFor(chat.loadOlder());

    QQmlEngine engine;
    setUpEngine(engine);
    engine.rootContext()->setContextProperty(u"probedChat"_s, &chat);
    QQmlComponent component(&engine);
    std::unique_ptr<QObject> root;
    QQuickWindow *window = createProbeWindow(component, root, R"(
import QtQuick
import QtQuick.Layouts
import Varnel.Ui
Window {
    width: 480
    height: 800
    visible: true
    AttachmentFiles { id: files; repository: probedChat.repository }
    LinkPreviews { id: previews; repository: probedChat.repository }
    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        ChatMessageList {
            Layout.fillWidth: true
            Layout.fillHeight: true
            chat: probedChat
            files: files
            previews: previews
        }
        Composer {
            Layout.fillWidth: true
            chat: probedChat
        }
    }
}
)",
                                             u"qrc:/notes_frame_probe.qml"_s);
    if (!window)
        return 3;
    engine.setIncubationController(window->incubationController());
    auto *list = window->findChild<QQuickItem *>(u"messageList"_s);
    auto *recordButton = window->findChild<QQuickItem *>(u"recordGesture"_s);
    if (!list || !recordButton)
        return 4;

    QElapsedTimer clock;
    std::vector<double> frames;
    if (mode == u"record"_s) {
        const int rowsBefore = chat.messageCount();
        enum class Stage { press, holding, sending, sent } stage = Stage::press;
        frames = timeFrames(window, [&] {
            switch (stage) {
            case Stage::press:
                mouse(window, QEvent::MouseButtonPress, centreOf(recordButton));
                clock.start();
                stage = Stage::holding;
                return true;
            case Stage::holding:
                if (clock.elapsed() >= 3300) {
                    mouse(window, QEvent::MouseButtonRelease, centreOf(recordButton));
                    clock.start();
                    stage = Stage::sending;
                }
                return true;
            case Stage::sending:
                if (chat.messageCount() > rowsBefore) {
                    clock.start();
                    stage = Stage::sent;
                }
                return clock.elapsed() < 10'000;
            case Stage::sent:
                // Half a second more, for what follows the new row on screen.
                return clock.elapsed() < 500;
            }
            return false;
        });
        if (stage != Stage::sent)
            return 6;
        std::printf("rows %d\n", chat.messageCount());
    } else if (mode == u"play"_s) {
        std::vector<double> tapToSound;
        // Where the time goes: making the player, the tap to the file being open, to the player
        // playing.
        std::vector<double> makeMs, openMs, playingMs;
        MediaPlayer *player = nullptr;
        int note = -1;
        bool sounding = false;
        QElapsedTimer sinceTap;
        QElapsedTimer sinceSound;
        // The position is also read every millisecond between frames, so that a frame's length
        // does not count in the latency.
        QTimer poll;
        poll.setInterval(1);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (note >= 0 && !sounding && player && player->position() > 0) {
                sounding = true;
                sinceSound.start();
                tapToSound.push_back(double(sinceTap.nsecsElapsed()) / 1e6);
            }
        });
        poll.start();
        std::vector<QQuickItem *> voices;
        frames = timeFrames(window, [&] {
            if (note >= 0) {
                if (!sounding)
                    return sinceTap.elapsed() < 10'000;
                if (sinceSound.elapsed() < 1500)
                    return true;
                tap(window, voices[size_t(note)]->findChild<QQuickItem *>(u"voiceButton"_s)); // pause it
            } else {
                collect(window->contentItem(), u"voiceNote"_s, voices);
            }
            if (++note >= std::min<int>(int(voices.size()), voiceNotes))
                return false;
            // The bubble's own state plays through the real player; the probe keeps a look at it.
            auto *state = qobject_cast<VoiceAttachmentState *>(voices[size_t(note)]->property("voiceState").value<QObject *>());
            if (!state)
                return false;
            player = nullptr;
            state->setPlayerFactory([&] {
                QElapsedTimer making;
                making.start();
                std::unique_ptr<MediaPlayer> made = MediaPlayer::create();
                makeMs.push_back(double(making.nsecsElapsed()) / 1e6);
                player = made.get();
                QObject::connect(player, &MediaPlayer::statusChanged, player, [&] {
                    if (player && player->status() == MediaPlayer::Status::ready)
                        openMs.push_back(double(sinceTap.nsecsElapsed()) / 1e6);
                });
                QObject::connect(player, &MediaPlayer::playingChanged, player, [&] {
                    if (player && player->isPlaying())
                        playingMs.push_back(double(sinceTap.nsecsElapsed()) / 1e6);
                });
                return made;
            });
            sounding = false;
            sinceTap.start();
            tap(window, voices[size_t(note)]->findChild<QQuickItem *>(u"voiceButton"_s));
            return true;
        });
        if (int(tapToSound.size()) != voiceNotes || openMs.empty() || playingMs.empty())
            return 6;
        std::printf("make_player_median_ms %.1f\ntap_to_open_median_ms %.1f\ntap_to_playing_median_ms %.1f\n",
                    median(makeMs), median(openMs), median(playingMs));
        std::printf("tap_to_sound_best_ms %.1f\ntap_to_sound_median_ms %.1f\ntap_to_sound_worst_ms %.1f\n",
                    *std::min_element(tapToSound.begin(), tapToSound.end()), median(tapToSound),
                    *std::max_element(tapToSound.begin(), tapToSound.end()));
    } else {
        const double step = flickStep(list);
        frames = timeFrames(window, [list, step] {
            const double top = list->property("originY").toDouble() - list->property("topMargin").toDouble();
            const double y = list->property("contentY").toDouble();
            if (y <= top + 0.5)
                return false;
            list->setProperty("contentY", std::max(top, y - step));
            return true;
        });
        std::printf("rows %d\nstep_px %.1f\n", chat.messageCount(), step);
    }
    if (frames.empty())
        return 5;
    printFrameTimes(frames);
    return 0;
}
