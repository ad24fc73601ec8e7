// SPDX-License-Identifier: GPL-3.0-or-later
#include "fake_webrtc.h"

#include "core/crypto.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QRandomGenerator>
#include <QRegularExpression>

namespace fake_webrtc {

namespace {

// Imitates peer connections within one process, with no sockets or media. Each connection writes a
// fingerprint of random bytes into its descriptions, and the other side looks it up in the shared
// FakeNetwork to find its peer. Offers and answers drive a small signalling state, and a step out
// of order throws FakeError. A pair connects once both sides hold both descriptions and a
// candidate. Local candidates and the connected state are emitted from queued calls, so the event
// loop must run before a test sees them.
struct FakeError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

} // namespace

QCoro::Task<void> FakeTrack::stop()
{
    stopped = true;
    co_return;
}

QCoro::Task<void> FakeTrack::switchCamera()
{
    ++cameraSwitches;
    co_return;
}

QCoro::Task<void> FakeStream::dispose()
{
    disposed = true;
    for (const auto &track : tracks())
        co_await track->stop();
}

QCoro::Task<void> FakeRenderer::initialise()
{
    initialised = true;
    co_return;
}

QCoro::Task<void> FakeRenderer::dispose()
{
    disposed = true;
    co_return;
}

FakePeerConnection::FakePeerConnection(FakeNetwork *network, Json configuration_)
    : configuration(std::move(configuration_)), _network(network)
{
    // The bytes need not form a real certificate, just a distinct one. PEM and fingerprint come
    // from the same bytes, so hashing the decoded PEM gives the fingerprint, as a check of the
    // peer's certificate expects.
    QByteArray der(64, Qt::Uninitialized);
    for (char &byte : der)
        byte = char(QRandomGenerator::global()->bounded(256));
    certificatePem = QStringLiteral("-----BEGIN CERTIFICATE-----\n") + QString::fromLatin1(der.toBase64())
        + QStringLiteral("\n-----END CERTIFICATE-----\n");
    fingerprint = QString::fromLatin1(crypto::sha256(der).toHex(':').toUpper());
    if (_network)
        _network->connections.append(this);
}

FakePeerConnection::~FakePeerConnection() = default;

QString FakePeerConnection::_describe(const QString &type) const
{
    QString sdp = QStringLiteral("v=0\r\no=- 1 2 IN IP4 127.0.0.1\r\ns=-\r\nt=0 0\r\n");
    // Written in lower case, while the fingerprint field is upper case; peer() converts back
    // before its lookup.
    sdp += QStringLiteral("a=fingerprint:sha-256 %1\r\n").arg(fingerprint.toLower());
    // An offer names our own tracks (audio first); an answer mirrors the offer's sections: a
    // track of ours beyond them waits for an offer of ours.
    int audio = 0;
    int video = 0;
    for (const auto kind : addedTracks)
        (kind == webrtc::TrackKind::Audio ? audio : video)++;
    // If the offer has one audio and one video section and we added just an audio track, the
    // answer still has both, with mids 0 and 1.
    if (type == QLatin1String("answer") && _remote) {
        audio = int(_remote->sdp.count(QLatin1String("m=audio")));
        video = int(_remote->sdp.count(QLatin1String("m=video")));
    }
    int mid = 0;
    for (int i = 0; i < audio; ++i)
        sdp += QStringLiteral("m=audio 9 UDP/TLS/RTP/SAVPF 111\r\na=mid:%1\r\n").arg(mid++);
    for (int i = 0; i < video; ++i)
        sdp += QStringLiteral("m=video 9 UDP/TLS/RTP/SAVPF 96\r\na=mid:%1\r\n").arg(mid++);
    return sdp;
}

QCoro::Task<webrtc::SessionDescription> FakePeerConnection::createOffer()
{
    if (closed)
        throw FakeError("closed");
    co_return webrtc::SessionDescription{_describe(QStringLiteral("offer")), QStringLiteral("offer")};
}

QCoro::Task<webrtc::SessionDescription> FakePeerConnection::createAnswer()
{
    // Creating an answer leaves the state alone; setting it locally moves to stable, after which
    // another createAnswer() throws until a new remote offer is set.
    if (closed || _state != QLatin1String("have-remote-offer"))
        throw FakeError("no remote offer");
    co_return webrtc::SessionDescription{_describe(QStringLiteral("answer")), QStringLiteral("answer")};
}

QCoro::Task<void> FakePeerConnection::setLocalDescription(webrtc::SessionDescription description)
{
    if (closed)
        throw FakeError("closed");
    if (description.type == QLatin1String("offer")) {
        // Offers crossing on the wire are an error here: there is no implicit rollback, so the
        // caller has to resolve the collision.
        if (_state == QLatin1String("have-remote-offer"))
            throw FakeError("local offer in have-remote-offer");
        _state = QStringLiteral("have-local-offer");
    } else {
        if (_state != QLatin1String("have-remote-offer"))
            throw FakeError("local answer without a remote offer");
        _state = QStringLiteral("stable");
    }
    _local = description;
    log.append(QStringLiteral("local ") + description.type);
    // Gathering happens once per connection; a later offer or answer emits no new candidates.
    if (!_gathered) {
        _gathered = true;
        const int port = _network ? _network->nextPort++ : 50000;
        QPointer<FakePeerConnection> self(this);
        // Queued so that the candidates come after this call has returned. With port 50000 they
        // carry 50001 and 50002.
        QMetaObject::invokeMethod(
            this,
            [self, port] {
                if (!self || self->closed)
                    return;
                for (int component = 1; component <= 2; ++component) {
                    Q_EMIT self->localCandidate(webrtc::IceCandidate{
                        QStringLiteral("candidate:%1 1 UDP 2130706431 127.0.0.1 %2 typ host").arg(component).arg(port + component),
                        QStringLiteral("0"), 0});
                }
                // An empty candidate marks the end of gathering.
                Q_EMIT self->localCandidate(webrtc::IceCandidate{});
            },
            Qt::QueuedConnection);
    }
    checkConnected();
    co_return;
}

QCoro::Task<void> FakePeerConnection::setRemoteDescription(webrtc::SessionDescription description)
{
    if (const auto gate = descriptionGate) {
        // The connection may be destroyed while the gate is held, so no member may be touched
        // before this pointer is checked. The closed check also comes after the wait, which makes
        // a step interrupted by close() throw.
        QPointer<FakePeerConnection> self(this);
        co_await gate->ready();
        if (!self)
            throw FakeError("gone");
    }
    if (closed)
        throw FakeError("closed");
    if (!description.sdp.startsWith(QLatin1String("v=0")))
        throw FakeError("unreadable description");
    if (description.type == QLatin1String("offer")) {
        if (_state == QLatin1String("have-local-offer"))
            throw FakeError("remote offer in have-local-offer");
        _state = QStringLiteral("have-remote-offer");
    } else {
        if (_state != QLatin1String("have-local-offer"))
            throw FakeError("remote answer without a local offer");
        _state = QStringLiteral("stable");
    }
    _remote = description;
    log.append(QStringLiteral("remote ") + description.type);
    const int audio = int(description.sdp.count(QLatin1String("m=audio")));
    const int video = int(description.sdp.count(QLatin1String("m=video")));
    QList<std::shared_ptr<webrtc::MediaStream>> streams;
    if (remoteTracksWithStream)
        streams.append(_remoteStream);
    // The counters outlive one description, so just the added sections announce tracks: after an
    // offer with one audio section, one with audio and video emits a single video track. Fewer
    // sections later remove nothing.
    for (; _remoteAudioTracks < audio; ++_remoteAudioTracks) {
        auto track = std::make_shared<FakeTrack>(webrtc::TrackKind::Audio);
        _remoteStream->addTrack(track);
        Q_EMIT remoteTrack(track, streams);
    }
    for (; _remoteVideoTracks < video; ++_remoteVideoTracks) {
        auto track = std::make_shared<FakeTrack>(webrtc::TrackKind::Video);
        _remoteStream->addTrack(track);
        Q_EMIT remoteTrack(track, streams);
    }
    checkConnected();
    co_return;
}

QCoro::Task<void> FakePeerConnection::addIceCandidate(webrtc::IceCandidate candidate)
{
    if (closed)
        throw FakeError("closed");
    // Candidates are not buffered: the caller must hold back early ones until the remote
    // description is set.
    if (!_remote)
        throw FakeError("candidate before the remote description");
    addedCandidates.append(candidate);
    log.append(QStringLiteral("candidate %1").arg(candidate.sdpMLineIndex));
    checkConnected();
    // The other side may have been waiting for this candidate alone and get no further call of its
    // own to check again.
    if (FakePeerConnection *other = peer())
        other->checkConnected();
    co_return;
}

QCoro::Task<std::optional<quint64>> FakePeerConnection::receivedPacketCount()
{
    // Without a count the result stays empty. Otherwise the step is added before returning: a
    // count of 100 with a step of 50 gives 150, then 200.
    if (packetCount)
        *packetCount += packetsPerSample;
    co_return packetCount;
}

void FakePeerConnection::addTrack(std::shared_ptr<webrtc::MediaTrack> track, std::shared_ptr<webrtc::MediaStream>)
{
    // The kind is enough to shape later offers; the track itself is not kept here.
    addedTracks.append(track->kind());
}

// Goes by the fingerprint in the remote description, so a description whose fingerprint matches no
// connection in the network yields no peer and the pair never connects by itself.
FakePeerConnection *FakePeerConnection::peer() const
{
    if (!_network || !_remote)
        return nullptr;
    const auto match = QRegularExpression(QStringLiteral("a=fingerprint:sha-256 ([0-9a-fA-F:]+)")).match(_remote->sdp);
    return match.hasMatch() ? _network->byFingerprint(match.captured(1).toUpper()) : nullptr;
}

QString FakePeerConnection::remoteCertificatePem() const
{
    if (!connected)
        return {};
    // Lets a test present a certificate other than the one whose fingerprint was signalled.
    if (presentedPem)
        return *presentedPem;
    const FakePeerConnection *other = peer();
    return other ? other->certificatePem : QString();
}

// Called after each description or candidate, since any of them may be the last piece. It brings
// up this side alone; the peer runs its own check.
void FakePeerConnection::checkConnected()
{
    FakePeerConnection *other = peer();
    if (connected || closed || !other || other->closed || !_local || !other->_local || !other->_remote)
        return;
    if (addedCandidates.isEmpty() || other->addedCandidates.isEmpty())
        return;
    forceConnected();
}

void FakePeerConnection::forceConnected()
{
    if (connected)
        return;
    // Set at once, so a second call emits nothing and the remote certificate can be read before
    // the signals arrive.
    connected = true;
    QPointer<FakePeerConnection> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (!self || self->closed)
                return;
            Q_EMIT self->iceStateChanged(webrtc::IceState::Connected);
            // A listener of the ICE signal may have closed or destroyed the connection, so both
            // are checked again.
            if (self && !self->closed)
                Q_EMIT self->peerStateChanged(webrtc::PeerState::Connected);
        },
        Qt::QueuedConnection);
}

// Emitted directly, inside the caller's stack; the connected and closed flags stay as they are.
void FakePeerConnection::fail()
{
    Q_EMIT peerStateChanged(webrtc::PeerState::Failed);
}

void FakePeerConnection::close()
{
    // No state signal is emitted, and connected keeps its value. The gate is released through the
    // application object because a call queued on this connection would be dropped if it were
    // destroyed first, leaving the held step waiting forever.
    closed = true;
    // A step still held fails, on a later turn, as an interrupted promise does.
    if (const auto gate = descriptionGate)
        QMetaObject::invokeMethod(QCoreApplication::instance(), [gate] { gate->setValue(); }, Qt::QueuedConnection);
}

FakePeerConnection *FakeNetwork::byFingerprint(const QString &fingerprint) const
{
    for (const auto &connection : connections) {
        if (connection && connection->fingerprint == fingerprint)
            return connection.data();
    }
    return nullptr;
}

QCoro::Task<std::unique_ptr<webrtc::PeerConnection>> FakeFacility::createPeerConnection(Json configuration,
                                                                                         webrtc::PeerOptions peerOptions)
{
    if (const auto gate = connectionGate)
        co_await gate->ready();
    auto connection = std::make_unique<FakePeerConnection>(&_network, std::move(configuration));
    // A plain pointer for the test to look at; ownership goes to the caller.
    connections.append(connection.get());
    options.append(peerOptions);
    co_return connection;
}

QCoro::Task<std::shared_ptr<webrtc::MediaStream>> FakeFacility::capture(webrtc::CaptureRequest request)
{
    // Noted before the gate and the failure check, so refused requests are listed too.
    captures.append(request);
    if (const auto gate = captureGate)
        co_await gate->ready();
    // A camera failure refuses the whole request, audio included; the caller must ask again
    // without video to get the microphone.
    if (failCapture || (failCamera && request.video))
        throw FakeError("device unavailable");
    auto stream = std::make_shared<FakeStream>(QStringLiteral("local"));
    if (request.audio) {
        auto track = std::make_shared<FakeTrack>(webrtc::TrackKind::Audio);
        // Shared ownership keeps the track countable after its stream is gone.
        _captured.append(track);
        stream->addTrack(track);
    }
    if (request.video) {
        auto track = std::make_shared<FakeTrack>(webrtc::TrackKind::Video);
        _captured.append(track);
        stream->addTrack(track);
    }
    co_return stream;
}

std::shared_ptr<webrtc::MediaStream> FakeFacility::emptyStream(QString label)
{
    return std::make_shared<FakeStream>(std::move(label));
}

std::unique_ptr<webrtc::VideoRenderer> FakeFacility::createRenderer()
{
    return std::make_unique<FakeRenderer>();
}

// Shows whether capture devices were released: two captured tracks with one stopped give 1.
// Dropping a stream without stopping its tracks leaves them counted; remote tracks are not
// included.
int FakeFacility::openTracks() const
{
    int open = 0;
    for (const auto &track : _captured)
        open += track->stopped ? 0 : 1;
    return open;
}

} // namespace fake_webrtc
