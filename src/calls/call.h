// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "calls/call_environment.h"
#include "calls/call_state.h"
#include "core/json.h"
#include "core/serial_queue.h"
#include "data/models.h"
#include "media/webrtc.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QObject>

#include <memory>
#include <optional>

class CallSignalling;
class CallTimer;

// One call, from the first frame to its end; never started again. The signalling half is driven
// by the CallManager, the media half runs over the WebRTC facility. Every property notifies on
// its own signal, so the overlay rebuilds only what changed.
class Call : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString callId READ callId CONSTANT)
    Q_PROPERTY(bool outgoing READ outgoing CONSTANT)
    Q_PROPERTY(QString peerId READ peerId CONSTANT)
    Q_PROPERTY(QString peerName READ peerName CONSTANT)
    Q_PROPERTY(QString peerAvatar READ peerAvatar CONSTANT)
    Q_PROPERTY(bool video READ video NOTIFY videoChanged)
    Q_PROPERTY(bool remoteVideo READ remoteVideo NOTIFY remoteVideoChanged)
    Q_PROPERTY(calls::CallState state READ state NOTIFY stateChanged)
    Q_PROPERTY(calls::CallEnd reason READ reason NOTIFY reasonChanged)
    Q_PROPERTY(QDateTime startedAt READ startedAt NOTIFY startedAtChanged)
    Q_PROPERTY(bool muted READ muted NOTIFY mutedChanged)
    Q_PROPERTY(QString emoji READ emoji NOTIFY emojiChanged)
    Q_PROPERTY(bool viewsReady READ viewsReady NOTIFY viewsReadyChanged)
    Q_PROPERTY(webrtc::VideoRenderer *localRenderer READ localRenderer CONSTANT)
    Q_PROPERTY(webrtc::VideoRenderer *remoteRenderer READ remoteRenderer CONSTANT)
    Q_PROPERTY(bool localShown READ localShown NOTIFY localShownChanged)
    Q_PROPERTY(bool remoteShown READ remoteShown NOTIFY remoteShownChanged)

public:
    static constexpr int outgoingRingMs = 45'000;
    static constexpr int incomingRingMs = 60'000;
    // Nothing from the peer (no RTP, no RTCP) for this long ends an active call.
    static constexpr int silentPeerMs = 15'000;
    static constexpr int silenceCheckMs = 1'000;
    // A renegotiation offer without an answer for this long is dropped.
    static constexpr int reofferAnswerMs = 15'000;

    Call(QString callId, bool outgoing, UserProfile peer, std::shared_ptr<CallSignalling> signalling,
         CallState state, bool video, CallEnvironment environment, QObject *parent = nullptr);
    ~Call() override;

    QString callId() const { return _callId; }
    bool outgoing() const { return _outgoing; }
    const UserProfile &peer() const { return _peer; }
    QString peerId() const { return _peer.id; }
    QString peerName() const { return _peer.displayName; }
    QString peerAvatar() const { return _peer.avatarPath.value_or(QString()); }
    CallSignalling *signalling() const { return _signalling.get(); }
    bool video() const { return _video; }
    bool remoteVideo() const { return _remoteVideo; }
    CallState state() const { return _state; }
    CallEnd reason() const { return _reason; }
    bool ended() const { return _state == CallState::Ended; }
    QDateTime startedAt() const { return _startedAt; }
    bool muted() const { return _muted; }
    QString emoji() const { return _emoji; }
    const std::optional<QString> &remoteDevice() const { return _remoteDevice; }
    const Json &offer() const { return _offer; }
    bool viewsReady() const { return _viewsReady; }
    webrtc::VideoRenderer *localRenderer() const { return _localRenderer.get(); }
    webrtc::VideoRenderer *remoteRenderer() const { return _remoteRenderer.get(); }
    bool localShown() const;
    bool remoteShown() const;
    webrtc::PeerConnection *peerConnection() const { return _peerConnection.get(); }
    std::shared_ptr<webrtc::MediaStream> localStream() const { return _localStream; }
    bool remoteSet() const { return _remoteSet; }

    // Zero until active, then the running time on the monotonic clock.
    Q_INVOKABLE qint64 durationMs() const;

    // The overlay's buttons. The video and camera ones run on by themselves.
    Q_INVOKABLE void toggleMute();
    Q_INVOKABLE void pressVideo();
    Q_INVOKABLE void pressSwitchCamera();
    QCoro::Task<void> toggleVideo();
    QCoro::Task<void> switchCamera();

    // What the CallManager drives.
    void setIncomingOffer(std::optional<QString> fromDevice, Json offer);
    void setRemoteVideo(bool remoteVideo);
    void startRingTimer(int ms);
    void end(CallEnd reason);
    // {"op", "call_id", "to", "to_device" (once known), "data" (when given)}; lost when the
    // socket is down.
    void send(const char *op, std::optional<Json> data = std::nullopt);
    QCoro::Task<void> startOutgoing();
    QCoro::Task<void> acceptIncoming();
    QCoro::Task<void> onAnswer(Json data, QString fromDevice);
    QCoro::Task<void> onReoffer(Json data);
    QCoro::Task<void> onReanswer(Json data);
    QCoro::Task<void> onIce(Json data);
    QCoro::Task<void> dispose();

Q_SIGNALS:
    void videoChanged();
    void remoteVideoChanged();
    void stateChanged();
    void reasonChanged();
    void startedAtChanged();
    void mutedChanged();
    void emojiChanged();
    void viewsReadyChanged();
    void localShownChanged();
    void remoteShownChanged();
    void remoteDeviceChanged();
    // To the manager: the connection is up and checked; it failed; the ring timer ran out.
    void becameActive();
    void connectionFailed();
    void ringTimedOut();

private:
    struct PeerConnectionDeleter
    {
        void operator()(webrtc::PeerConnection *connection) const;
    };
    using PeerConnectionPtr = std::unique_ptr<webrtc::PeerConnection, PeerConnectionDeleter>;

    QCoro::Task<void> _initViews();
    // False when the call ended meanwhile: what it acquired is released again.
    QCoro::Task<bool> _setUp();
    void _installHandlers(webrtc::PeerConnection &connection);
    void _onLocalCandidate(const webrtc::IceCandidate &candidate);
    void _onRemoteTrack(std::shared_ptr<webrtc::MediaTrack> track, QList<std::shared_ptr<webrtc::MediaStream>> streams);
    void _connected(bool certificateDue);
    bool _certificateMatches(const QString &pem) const;
    // The fingerprints the first remote description named; a later one must name the same.
    bool _keepsFingerprints(const QString &sdp);
    QCoro::Task<void> _setRemote(webrtc::SessionDescription description);
    // A new offer or answer, set as the local description; nothing when the call ended meanwhile.
    enum class Negotiation { Offer, Answer };
    QCoro::Task<std::optional<webrtc::SessionDescription>> _describeLocally(Negotiation kind);
    QCoro::Task<void> _flushRemoteIce();
    bool _withinMediaSections(const webrtc::IceCandidate &candidate) const;
    // The steps of a renegotiation, each run in _negotiation.
    QCoro::Task<bool> _addCamera(std::shared_ptr<webrtc::MediaStream> camera);
    QCoro::Task<void> _offerAgain();
    // After the first answer: a camera added before it needs an offer of its own.
    QCoro::Task<void> _offerLateCamera();
    QCoro::Task<void> _answerReoffer(Json data);
    QCoro::Task<void> _applyReanswer(Json data);
    void _dropUnansweredReoffer();
    // The peer's renegotiation offer or answer; nothing when unreadable or when it changes the
    // fingerprint (the call fails then).
    std::optional<webrtc::SessionDescription> _renegotiationDescription(const Json &data, const char *type);
    void _sendMedia();
    void _computeEmoji();
    void _checkSilence();
    QCoro::Task<void> _sampleSilence();
    Json _descriptionData(const webrtc::SessionDescription &description, bool renegotiate) const;
    void _showLocal(std::shared_ptr<webrtc::MediaStream> stream);
    void _showRemote(std::shared_ptr<webrtc::MediaStream> stream);
    void _setState(CallState state);
    void _setVideo(bool video);
    static QCoro::Task<void> _release(std::shared_ptr<webrtc::MediaStream> stream);

    const QString _callId;
    const bool _outgoing;
    const UserProfile _peer;
    const std::shared_ptr<CallSignalling> _signalling;
    const CallEnvironment _environment;
    bool _video;
    bool _remoteVideo;
    CallState _state;
    CallEnd _reason = CallEnd::None;
    QDateTime _startedAt;
    int64_t _startedMonoMs = 0;
    bool _muted = false;
    QString _emoji;
    std::optional<QString> _remoteDevice;
    Json _offer = Json::object();
    PeerConnectionPtr _peerConnection;
    std::shared_ptr<webrtc::MediaStream> _localStream;
    std::shared_ptr<webrtc::MediaStream> _remoteStream;
    std::shared_ptr<webrtc::MediaStream> _cameraStream; // the camera opened by a later video toggle
    std::unique_ptr<webrtc::VideoRenderer> _localRenderer;
    std::unique_ptr<webrtc::VideoRenderer> _remoteRenderer;
    bool _viewsReady = false;
    QList<Json> _pendingLocalIce;
    QList<webrtc::IceCandidate> _pendingRemoteIce;
    int _remoteCandidates = 0;
    bool _remoteSet = false;
    QStringList _remoteFingerprints;
    std::unique_ptr<CallTimer> _ringTimer;
    std::unique_ptr<CallTimer> _silenceTimer;
    std::optional<quint64> _lastPacketCount;
    int64_t _lastHeardMonoMs = 0;
    // Renegotiation: our re-offer, out and held back from the local description until its
    // answer comes; while it is out, the caller ignores the callee's.
    std::optional<webrtc::SessionDescription> _heldReoffer;
    std::unique_ptr<CallTimer> _reofferTimer;
    bool _cameraOpening = false;
    // The camera went on before the first answer: its offer goes once the answer is in.
    bool _reofferOnceAnswered = false;
    SerialQueue _negotiation;
};
