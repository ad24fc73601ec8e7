// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/completion.h"
#include "media/webrtc.h"

#include <QPointer>

#include <memory>
#include <optional>

// A WebRTC facility in memory. Descriptions are small SDP texts with one m-line per added track
// and the fingerprint of the connection's own (random) certificate; peer connections of one
// FakeNetwork find each other by those fingerprints and connect once both have both
// descriptions and candidates. It checks what a real stack refuses (candidates before the
// remote description, descriptions in the wrong signalling state) by throwing.
namespace fake_webrtc {

class FakeNetwork;

class FakeTrack : public webrtc::MediaTrack
{
public:
    explicit FakeTrack(webrtc::TrackKind kind) : _kind(kind) { }
    webrtc::TrackKind kind() const override { return _kind; }
    bool enabled() const override { return _enabled; }
    void setEnabled(bool enabled) override { _enabled = enabled; }
    QCoro::Task<void> stop() override;
    QCoro::Task<void> switchCamera() override;
    bool stopped = false;
    int cameraSwitches = 0;

private:
    webrtc::TrackKind _kind;
    bool _enabled = true;
};

class FakeStream : public webrtc::MediaStream
{
public:
    explicit FakeStream(QString label) : _label(std::move(label)) { }
    QString label() const override { return _label; }
    QList<std::shared_ptr<webrtc::MediaTrack>> tracks() const override { return _tracks; }
    void addTrack(std::shared_ptr<webrtc::MediaTrack> track) override { _tracks.append(std::move(track)); }
    QCoro::Task<void> dispose() override;
    bool disposed = false;

private:
    QString _label;
    QList<std::shared_ptr<webrtc::MediaTrack>> _tracks;
};

class FakeRenderer : public webrtc::VideoRenderer
{
    Q_OBJECT

public:
    QCoro::Task<void> initialise() override;
    void setStream(std::shared_ptr<webrtc::MediaStream> stream) override { _stream = std::move(stream); }
    std::shared_ptr<webrtc::MediaStream> stream() const override { return _stream; }
    void setVideoSink(QVideoSink *) override { }
    QCoro::Task<void> dispose() override;
    bool initialised = false;
    bool disposed = false;

private:
    std::shared_ptr<webrtc::MediaStream> _stream;
};

class FakePeerConnection : public webrtc::PeerConnection
{
    Q_OBJECT

public:
    FakePeerConnection(FakeNetwork *network, Json configuration);
    ~FakePeerConnection() override;

    QCoro::Task<webrtc::SessionDescription> createOffer() override;
    QCoro::Task<webrtc::SessionDescription> createAnswer() override;
    QCoro::Task<void> setLocalDescription(webrtc::SessionDescription description) override;
    QCoro::Task<void> setRemoteDescription(webrtc::SessionDescription description) override;
    std::optional<webrtc::SessionDescription> localDescription() const override { return _local; }
    std::optional<webrtc::SessionDescription> remoteDescription() const override { return _remote; }
    QCoro::Task<void> addIceCandidate(webrtc::IceCandidate candidate) override;
    void addTrack(std::shared_ptr<webrtc::MediaTrack> track, std::shared_ptr<webrtc::MediaStream> stream) override;
    QString remoteCertificatePem() const override;
    QCoro::Task<std::optional<quint64>> receivedPacketCount() override;
    void close() override;

    // Up at once, as far as this side goes (ICE, then the peer connection).
    void forceConnected();
    void fail();

    const Json configuration;
    QString certificatePem;
    QString fingerprint;
    // What the far end presents in the handshake when not its own certificate.
    std::optional<QString> presentedPem;
    std::optional<quint64> packetCount;
    quint64 packetsPerSample = 0; // what arrives between two samples
    QList<webrtc::IceCandidate> addedCandidates;
    QList<webrtc::TrackKind> addedTracks;
    QStringList log; // "local offer", "remote answer", "candidate 0"
    bool closed = false;
    bool connected = false;
    // Remote tracks come with the peer's stream, or without one.
    bool remoteTracksWithStream = true;
    // Set: a remote description waits for it before it is applied, the way a busy stack holds
    // it; closing the connection fails the wait.
    std::shared_ptr<Completion<void>> descriptionGate;
    FakePeerConnection *peer() const;
    void checkConnected();

private:
    QString _describe(const QString &type) const;

    QPointer<FakeNetwork> _network;
    std::optional<webrtc::SessionDescription> _local;
    std::optional<webrtc::SessionDescription> _remote;
    QString _state = QStringLiteral("stable");
    bool _gathered = false;
    int _remoteVideoTracks = 0;
    int _remoteAudioTracks = 0;
    std::shared_ptr<FakeStream> _remoteStream = std::make_shared<FakeStream>(QStringLiteral("peer"));
};

class FakeNetwork : public QObject
{
    Q_OBJECT

public:
    QList<QPointer<FakePeerConnection>> connections;
    FakePeerConnection *byFingerprint(const QString &fingerprint) const;
    int nextPort = 50000;
};

class FakeFacility : public webrtc::Facility
{
public:
    explicit FakeFacility(FakeNetwork &network) : _network(network) { }

    QCoro::Task<std::unique_ptr<webrtc::PeerConnection>> createPeerConnection(Json configuration,
                                                                                webrtc::PeerOptions options) override;
    QCoro::Task<std::shared_ptr<webrtc::MediaStream>> capture(webrtc::CaptureRequest request) override;
    std::shared_ptr<webrtc::MediaStream> emptyStream(QString label) override;
    std::unique_ptr<webrtc::VideoRenderer> createRenderer() override;

    // Tracks captured and not yet stopped: devices still open.
    int openTracks() const;
    FakePeerConnection *lastConnection() const { return connections.isEmpty() ? nullptr : connections.last().data(); }

    QList<webrtc::CaptureRequest> captures;
    QList<QPointer<FakePeerConnection>> connections;
    QList<webrtc::PeerOptions> options;
    bool failCapture = false;
    bool failCamera = false;
    // Set: capture (or the peer connection) waits until the test opens it.
    std::shared_ptr<Completion<void>> captureGate;
    std::shared_ptr<Completion<void>> connectionGate;

private:
    FakeNetwork &_network;
    QList<std::shared_ptr<FakeTrack>> _captured;
};

} // namespace fake_webrtc
