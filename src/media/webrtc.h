// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/json.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class QVideoSink;

// What a call needs of a WebRTC peer connection and of capture, as the call logic sees it. The
// GStreamer implementation lives beside this file; tests of the call logic use a fake. Every
// signal is delivered on the UI thread and every task resumes there.

namespace webrtc {

struct SessionDescription
{
    QString sdp;
    QString type; // "offer" or "answer"
    bool operator==(const SessionDescription &) const = default;
};

struct IceCandidate
{
    QString candidate;
    QString sdpMid;
    int sdpMLineIndex = 0;
    bool operator==(const IceCandidate &) const = default;
};

enum class PeerState { New, Connecting, Connected, Disconnected, Failed, Closed };
enum class IceState { New, Checking, Connected, Completed, Failed, Disconnected, Closed };
enum class TrackKind { Audio, Video };

// Capture constraints. Sizes and rate are ideals: the device may give less.
struct CaptureRequest
{
    bool audio = true;   // with echo cancelling, noise suppression and gain control
    bool video = false;
    int width = 0;       // 0: the device's own
    int height = 0;
    int frameRate = 0;
};

class MediaTrack
{
public:
    virtual ~MediaTrack() = default;
    virtual TrackKind kind() const = 0;
    virtual bool enabled() const = 0;
    // A disabled audio track sends silence, a disabled video track black frames.
    virtual void setEnabled(bool enabled) = 0;
    virtual QCoro::Task<void> stop() = 0;
    // The other camera, when there is one; nothing otherwise.
    virtual QCoro::Task<void> switchCamera() = 0;
};

class MediaStream
{
public:
    virtual ~MediaStream() = default;
    virtual QString label() const = 0;
    virtual QList<std::shared_ptr<MediaTrack>> tracks() const = 0;
    virtual void addTrack(std::shared_ptr<MediaTrack> track) = 0;
    // Releases the devices behind its tracks.
    virtual QCoro::Task<void> dispose() = 0;

    QList<std::shared_ptr<MediaTrack>> audioTracks() const { return _ofKind(TrackKind::Audio); }
    QList<std::shared_ptr<MediaTrack>> videoTracks() const { return _ofKind(TrackKind::Video); }

private:
    QList<std::shared_ptr<MediaTrack>> _ofKind(TrackKind kind) const
    {
        QList<std::shared_ptr<MediaTrack>> out;
        for (const auto &track : tracks()) {
            if (track->kind() == kind)
                out.append(track);
        }
        return out;
    }
};

// Shows the video of a stream in a QVideoSink (the QML VideoOutput's), the newest frame winning.
class VideoRenderer : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    virtual QCoro::Task<void> initialise() = 0;
    virtual void setStream(std::shared_ptr<MediaStream> stream) = 0; // null clears
    virtual std::shared_ptr<MediaStream> stream() const = 0;
    virtual void setVideoSink(QVideoSink *sink) = 0;
    virtual QCoro::Task<void> dispose() = 0;
};

class PeerConnection : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    virtual QCoro::Task<SessionDescription> createOffer() = 0;
    virtual QCoro::Task<SessionDescription> createAnswer() = 0;
    virtual QCoro::Task<void> setLocalDescription(SessionDescription description) = 0;
    virtual QCoro::Task<void> setRemoteDescription(SessionDescription description) = 0;
    virtual std::optional<SessionDescription> localDescription() const = 0;
    virtual std::optional<SessionDescription> remoteDescription() const = 0;
    virtual QCoro::Task<void> addIceCandidate(IceCandidate candidate) = 0;
    virtual void addTrack(std::shared_ptr<MediaTrack> track, std::shared_ptr<MediaStream> stream) = 0;
    // The peer's DTLS certificate as PEM once the connection is up; empty before.
    virtual QString remoteCertificatePem() const = 0;
    // RTP and RTCP packets received from the peer so far, over every stream; nothing when the
    // implementation cannot tell, and then a peer that went silent is not noticed.
    virtual QCoro::Task<std::optional<quint64>> receivedPacketCount() { co_return std::nullopt; }
    virtual void close() = 0;

Q_SIGNALS:
    // An empty candidate text marks the end of gathering.
    void localCandidate(const webrtc::IceCandidate &candidate);
    // streams may be empty: the track came without one.
    void remoteTrack(std::shared_ptr<webrtc::MediaTrack> track, QList<std::shared_ptr<webrtc::MediaStream>> streams);
    void peerStateChanged(webrtc::PeerState state);
    void iceStateChanged(webrtc::IceState state);
};

// Options that are not part of the server's configuration.
struct PeerOptions
{
    // The ICE agent's local addresses; empty: all of the machine's. Tests use 127.0.0.1.
    QStringList localAddresses;
    // The payload numbers our own offers give Opus and VP8; an answer takes the offer's.
    int opusPayloadType = 111;
    int vp8PayloadType = 96;
};

class Facility
{
public:
    virtual ~Facility() = default;
    // configuration: {"iceServers": [...as the server gave them], "sdpSemantics": "unified-plan"}.
    virtual QCoro::Task<std::unique_ptr<PeerConnection>> createPeerConnection(Json configuration, PeerOptions options) = 0;
    // Throws when a device cannot be opened or capture is denied.
    virtual QCoro::Task<std::shared_ptr<MediaStream>> capture(CaptureRequest request) = 0;
    virtual std::shared_ptr<MediaStream> emptyStream(QString label) = 0;
    virtual std::unique_ptr<VideoRenderer> createRenderer() = 0;
};

} // namespace webrtc
