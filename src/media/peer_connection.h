// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/json.h"
#include "media/media_sources.h"
#include "media/sdp_codecs.h"
#include "media/webrtc.h"

#include <memory>

typedef struct _GstElement GstElement;
typedef struct _GstMessage GstMessage;

namespace media {

namespace detail {
struct PeerShared;
}
class PendingPromises;
class SampleFanout;
class UiMailbox;

// A peer connection over webrtcbin in a pipeline of its own: max-bundle, Opus and VP8, a fresh
// DTLS certificate, local tracks fed from their capture pipelines through appsrc, remote
// tracks decoded as they appear (audio through the echo canceller's probe to the sink).
// Negotiation-needed is ignored: the call logic decides when to offer.
class PeerConnection final : public webrtc::PeerConnection
{
    Q_OBJECT

public:
    // Starts GStreamer when needed. configuration: {"iceServers": [...], ...}.
    static QCoro::Task<std::unique_ptr<PeerConnection>> create(Json configuration, webrtc::PeerOptions options,
                                                               MediaSources sources);
    ~PeerConnection() override;

    QCoro::Task<webrtc::SessionDescription> createOffer() override;
    QCoro::Task<webrtc::SessionDescription> createAnswer() override;
    QCoro::Task<void> setLocalDescription(webrtc::SessionDescription description) override;
    // A remote offer also settles the payload numbers we send with: MediaError("no_opus") when
    // it has no Opus, ("no_vp8") when it asks for video without VP8 while we have a camera.
    QCoro::Task<void> setRemoteDescription(webrtc::SessionDescription description) override;
    std::optional<webrtc::SessionDescription> localDescription() const override;
    std::optional<webrtc::SessionDescription> remoteDescription() const override;
    // Throws MediaError("bad_candidate") for a candidate webrtcbin must not see: not a
    // candidate line, a name instead of an address, an m-line the remote description lacks.
    QCoro::Task<void> addIceCandidate(webrtc::IceCandidate candidate) override;
    void addTrack(std::shared_ptr<webrtc::MediaTrack> track, std::shared_ptr<webrtc::MediaStream> stream) override;
    QString remoteCertificatePem() const override;
    // Every packet that came in over ICE: RTP, RTCP and DTLS alike.
    QCoro::Task<std::optional<quint64>> receivedPacketCount() override;
    void close() override;

    // The peer's sound as played, RMS dBFS of the last 100 ms (silent while its track is
    // disabled); -200 before any arrives.
    double remoteAudioLevel() const { return _remoteAudioLevel; }

Q_SIGNALS:
    void remoteAudioLevelChanged(double dbfs);

private:
    friend struct detail::PeerShared;
    struct Sending;

    explicit PeerConnection(MediaSources sources);
    void _build(const Json &configuration, const webrtc::PeerOptions &options);
    QCoro::Task<webrtc::SessionDescription> _create(const char *action, const char *field);
    QCoro::Task<void> _setDescription(const char *action, webrtc::SessionDescription description);
    void _onMessage(GstMessage *message);
    void _onLocalCandidate(int mediaIndex, const QString &candidate);
    void _takePayloadTypes(const QString &offer);
    // Starts the sending chain of every track still waiting, with its payload number.
    void _settleTracks();
    void _startSending(Sending &sending);

    std::shared_ptr<detail::PeerShared> _shared;
    std::shared_ptr<PendingPromises> _pending;
    std::shared_ptr<UiMailbox> _mailbox;
    std::vector<std::unique_ptr<Sending>> _sending;
    PayloadTypes _payloadTypes;
    double _remoteAudioLevel = -200;
    bool _closed = false;
};

} // namespace media
