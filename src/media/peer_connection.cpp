// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/peer_connection.h"

#include "core/detach.h"
#include "core/worker.h"
#include "media/bus_bridge.h"
#include "media/dtls_certificate.h"
#include "media/gst_runtime.h"
#include "media/ice_servers.h"
#include "media/media_error.h"
#include "media/promise_bridge.h"
#include "media/remote_track.h"
#include "media/sample_fanout.h"
#include "media/sdp_codecs.h"
#include "media/session_descriptions.h"
#include "media/ui_mailbox.h"
#include "media/video_frames.h"

#include <gst/app/gstappsrc.h>
#include <gst/sdp/sdp.h>
#include <gst/webrtc/webrtc.h>

#include <QDebug>
#include <QHostAddress>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <optional>

namespace media {

namespace {

// Runs one peer connection on a webrtcbin pipeline. GStreamer's signal handlers work on PeerShared
// and post their results through the mailbox, so the connection's own signals are emitted on the
// UI thread. A local track gets its webrtcbin pad when added, but its encoding chain only when an
// offer or answer is made or a remote offer is applied, because the payload number must be known
// first. Remote pads are decoded as they appear. Starting and stopping the pipeline happen on a
// worker, which holds PeerShared by shared pointer so that it can outlive the connection object.
constexpr int maxCandidateBytes = 1024;
// Numbers the connections of the process, so that the names built from it in _build differ between
// calls.
std::atomic<int> peerSerial { 0 };

// Describes the chain from a track's samples to RTP. _startSending looks up the elements named
// "in" and "rtp" in it, so those names must stay.
QString sendChain(webrtc::TrackKind kind, const QByteArray &probeName, int payloadType)
{
    const QString appsrc = QStringLiteral("appsrc name=in is-live=true format=time do-timestamp=true");
    // Starts with the end of an element name: joined to "rtpopus" or "rtpvp8" below it gives, for
    // payload 111, "rtpopuspay pt=111 ! capsfilter name=rtp".
    const QString rtp = QStringLiteral("pay pt=%1 ! capsfilter name=rtp").arg(payloadType);
    if (kind == webrtc::TrackKind::Audio) {
        // webrtcdsp needs an echo probe of this name in the same pipeline, so without one the
        // whole voice processing step is left out.
        const QString voice = probeName.isEmpty()
            ? QString()
            : QStringLiteral("webrtcdsp probe=%1 echo-cancel=true noise-suppression=true gain-control=true ! ")
                  .arg(QString::fromLatin1(probeName));
        // The fixed format ahead of webrtcdsp is the one playAudio gives the echo probe, 48000 Hz
        // mono S16LE, so the canceller compares like with like.
        return appsrc + QStringLiteral(" ! audioconvert ! audioresample ! capsfilter caps=\"audio/x-raw,format=S16LE,rate=48000,channels=1\" ! ") + voice
            + QStringLiteral("audioconvert ! opusenc ! rtpopus") + rtp;
    }
    // The queue holds two frames at most and drops the oldest when full, so a slow encoder costs
    // frames and not growing delay. A key frame at least every 30 frames lets a receiver recover
    // after loss.
    return appsrc
        + QStringLiteral(" ! videoconvert ! queue max-size-buffers=2 leaky=downstream ! vp8enc deadline=1 keyframe-max-dist=30 ! rtpvp8")
        + rtp;
}

// Returns new caps that the caller must unref. The clock rates are the ones the RTP formats of
// Opus and VP8 prescribe.
GstCaps *rtpCaps(webrtc::TrackKind kind, int payloadType)
{
    // Opus is named with its two channels ("OPUS/48000/2"), as browsers expect it.
    if (kind == webrtc::TrackKind::Audio)
        return gst_caps_new_simple("application/x-rtp", "media", G_TYPE_STRING, "audio", "encoding-name", G_TYPE_STRING,
                                   "OPUS", "payload", G_TYPE_INT, payloadType, "clock-rate", G_TYPE_INT, 48000,
                                   "encoding-params", G_TYPE_STRING, "2", nullptr);
    return gst_caps_new_simple("application/x-rtp", "media", G_TYPE_STRING, "video", "encoding-name", G_TYPE_STRING, "VP8",
                               "payload", G_TYPE_INT, payloadType, "clock-rate", G_TYPE_INT, 90000, nullptr);
}

// TRUE gives the bin ghost pads for its unlinked ends, which is how callers can ask it for "sink"
// or "src". A parse error is only logged, so callers must check for null. The bin comes back
// floating, and gst_bin_add takes it over.
GstElement *binFrom(const QString &description)
{
    GError *error = nullptr;
    GstElement *bin = gst_parse_bin_from_description(description.toUtf8().constData(), TRUE, &error);
    if (error) {
        qDebug().noquote() << "media: call:" << QString::fromUtf8(error->message);
        g_clear_error(&error);
    }
    return bin;
}

// Gives the highest channel RMS in dB with -200 as the floor: channels at -inf and -31 give -31,
// while silence on every channel or a missing value gives -200. Both array types are read, because
// the value's type decides how its items are reached.
double loudestRms(const GstStructure *structure)
{
    const GValue *rms = gst_structure_get_value(structure, "rms");
    double loudest = -200;
    if (!rms)
        return loudest;
    if (GST_VALUE_HOLDS_ARRAY(rms)) {
        for (guint i = 0; i < gst_value_array_get_size(rms); ++i)
            loudest = std::max(loudest, g_value_get_double(gst_value_array_get_value(rms, i)));
        return loudest;
    }
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    if (G_VALUE_HOLDS(rms, g_value_array_get_type())) {
        const auto *values = static_cast<const GValueArray *>(g_value_get_boxed(rms));
        for (guint i = 0; values && i < values->n_values; ++i)
            loudest = std::max(loudest, g_value_get_double(g_value_array_get_nth(const_cast<GValueArray *>(values), i)));
    }
    G_GNUC_END_IGNORE_DEPRECATIONS
    return std::isfinite(loudest) ? loudest : -200;
}

webrtc::PeerState toPeerState(GstWebRTCPeerConnectionState state)
{
    switch (state) {
    case GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTING: return webrtc::PeerState::Connecting;
    case GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTED: return webrtc::PeerState::Connected;
    case GST_WEBRTC_PEER_CONNECTION_STATE_DISCONNECTED: return webrtc::PeerState::Disconnected;
    case GST_WEBRTC_PEER_CONNECTION_STATE_FAILED: return webrtc::PeerState::Failed;
    case GST_WEBRTC_PEER_CONNECTION_STATE_CLOSED: return webrtc::PeerState::Closed;
    // The new state and any value not listed above both read as New.
    default: return webrtc::PeerState::New;
    }
}

webrtc::IceState toIceState(GstWebRTCICEConnectionState state)
{
    switch (state) {
    case GST_WEBRTC_ICE_CONNECTION_STATE_CHECKING: return webrtc::IceState::Checking;
    case GST_WEBRTC_ICE_CONNECTION_STATE_CONNECTED: return webrtc::IceState::Connected;
    case GST_WEBRTC_ICE_CONNECTION_STATE_COMPLETED: return webrtc::IceState::Completed;
    case GST_WEBRTC_ICE_CONNECTION_STATE_FAILED: return webrtc::IceState::Failed;
    case GST_WEBRTC_ICE_CONNECTION_STATE_DISCONNECTED: return webrtc::IceState::Disconnected;
    case GST_WEBRTC_ICE_CONNECTION_STATE_CLOSED: return webrtc::IceState::Closed;
    default: return webrtc::IceState::New;
    }
}

// Pushes one track's samples into an appsrc of the call's pipeline, stamped with that
// pipeline's clock (the capture pipeline keeps its own).
struct Feed
{
    // Takes over the caller's reference to the appsrc; the destructor gives it back.
    explicit Feed(GstElement *source) : appsrc(source) { }
    ~Feed()
    {
        if (caps)
            gst_caps_unref(caps);
        gst_object_unref(appsrc);
    }
    void push(GstSample *sample)
    {
        GstCaps *sampleCaps = gst_sample_get_caps(sample);
        // Caps are set for the first sample and then only when they change, so that the chain does
        // not renegotiate on every buffer.
        if (sampleCaps && (!caps || !gst_caps_is_equal(caps, sampleCaps))) {
            // The replace call takes a reference to the new caps and drops the old one, so the
            // destructor has exactly one to release.
            gst_caps_replace(&caps, sampleCaps);
            gst_app_src_set_caps(GST_APP_SRC(appsrc), caps);
        }
        // The sample can be shared with other consumers of the track, so the timestamps are
        // changed on a copy of the buffer.
        GstBuffer *buffer = gst_buffer_copy(gst_sample_get_buffer(sample)); // shares the memory
        // With both times cleared, do-timestamp=true on the appsrc fills in new ones as the buffer
        // arrives.
        GST_BUFFER_PTS(buffer) = GST_CLOCK_TIME_NONE;
        GST_BUFFER_DTS(buffer) = GST_CLOCK_TIME_NONE;
        // The push takes ownership of the copy, so there is no unref here.
        gst_app_src_push_buffer(GST_APP_SRC(appsrc), buffer);
    }
    GstElement *appsrc;
    GstCaps *caps = nullptr;
};

} // namespace

namespace detail {

// What GStreamer's threads share with the connection. Its signal handlers get a raw pointer,
// so it lives until the pipeline is down and they are disconnected.
struct PeerShared
{
    // Releases the references taken in onDeepElementAdded and _build.
    ~PeerShared()
    {
        for (GstElement *decoder : dtlsDecoders)
            gst_object_unref(decoder);
        if (webrtc)
            gst_object_unref(webrtc);
    }

    MediaSources sources;
    QByteArray certificatePem;
    QString fingerprint;
    // Empty when voice processing is off or the probe element could not be made; both the sending
    // and the playing side then go without it.
    QByteArray probeName;
    // Added to the DTLS connection ids of this call, for example "-call3" for the third connection
    // of the process.
    QByteArray connectionSuffix;
    // Null before _build and again after shutDown.
    GstElement *pipeline = nullptr;
    // A reference of our own: a call queued for the UI thread before the pipeline went may
    // still read it (stopped by then, never freed).
    GstElement *webrtc = nullptr;
    std::shared_ptr<UiMailbox> mailbox;
    PeerConnection *owner = nullptr; // touched only in calls the mailbox delivers
    // Set by the first remote audio pad, because the probe has one input and can serve one stream.
    std::atomic<bool> probeTaken { false };
    std::atomic<quint64> packetsReceived { 0 };
    // Guards dtlsDecoders, which GStreamer's threads fill while remoteCertificatePem reads it.
    mutable std::mutex mutex;
    // Holds a reference to each decoder.
    std::vector<GstElement *> dtlsDecoders;

    // The candidate belongs to the signal and is valid only during the handler, so its text is
    // copied before it is posted.
    static void onIceCandidate(GstElement *, guint mediaIndex, gchar *candidate, gpointer data)
    {
        auto *self = static_cast<PeerShared *>(data);
        const QString text = QString::fromUtf8(candidate);
        // Only the pointer's value is copied on this thread; it is followed in the posted call.
        PeerConnection *owner = self->owner;
        self->mailbox->post([owner, mediaIndex, text] { owner->_onLocalCandidate(int(mediaIndex), text); });
    }

    // The state is read on GStreamer's thread, so that each change reaches the UI in order.
    template<typename GstState, typename State>
    void postState(GstElement *webrtc, const char *property, State (*map)(GstState),
                   void (webrtc::PeerConnection::*changed)(State))
    {
        GstState state;
        g_object_get(webrtc, property, &state, nullptr);
        PeerConnection *owner = this->owner;
        // The state travels by value, so a change that comes before delivery does not alter what
        // this call reports.
        mailbox->post([owner, map, changed, state] { Q_EMIT(owner->*changed)(map(state)); });
    }

    static void onConnectionState(GstElement *webrtc, GParamSpec *, gpointer data)
    {
        static_cast<PeerShared *>(data)->postState(webrtc, "connection-state", &toPeerState,
                                                   &webrtc::PeerConnection::peerStateChanged);
    }

    static void onIceState(GstElement *webrtc, GParamSpec *, gpointer data)
    {
        static_cast<PeerShared *>(data)->postState(webrtc, "ice-connection-state", &toIceState,
                                                   &webrtc::PeerConnection::iceStateChanged);
    }

    // Every packet from the peer passes the ICE source; every DTLS decoder gets this call's
    // certificate. A decoder made its DTLS connection, with the process's shared certificate,
    // when webrtcbin gave it its connection id, before this signal: so the decoder and its
    // encoder move to a new id, which makes a new connection with the new certificate.
    static void onDeepElementAdded(GstBin *, GstBin *, GstElement *element, gpointer data)
    {
        GstElementFactory *factory = gst_element_get_factory(element);
        // An element without a factory gets an empty kind and matches none of the cases below.
        const QByteArrayView kind(factory ? GST_OBJECT_NAME(factory) : "");
        auto *self = static_cast<PeerShared *>(data);
        if (kind == "nicesrc") {
            GstPad *out = gst_element_get_static_pad(element, "src");
            // Packets can come singly or in lists, so the probe asks for both. It stays in place
            // after the unref below, since the element owns the pad.
            gst_pad_add_probe(out, GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST),
                              &onPeerPackets, self, nullptr);
            gst_object_unref(out);
            return;
        }
        if (kind != "dtlsdec" && kind != "dtlsenc")
            return;
        // Only the decoder takes a certificate and is remembered; the encoder goes straight on to
        // the renaming.
        if (kind == "dtlsdec") {
            // Must come before the id changes below, because that change makes the connection that
            // uses this certificate.
            g_object_set(element, "pem", self->certificatePem.constData(), nullptr);
            const std::lock_guard lock(self->mutex);
            self->dtlsDecoders.push_back(GST_ELEMENT(gst_object_ref(element)));
        }
        gchar *connection = nullptr;
        g_object_get(element, "connection-id", &connection, nullptr);
        if (connection) {
            // A decoder and its encoder find their common connection by id, so both get the same
            // suffix: "x" becomes "x-call3" on either side.
            const QByteArray renamed = QByteArray(connection) + self->connectionSuffix;
            g_object_set(element, "connection-id", renamed.constData(), nullptr);
        }
        g_free(connection);
    }

    // Adds the length of a list or 1 for a single buffer, so a list of five counts as five
    // packets. The data itself passes unchanged.
    static GstPadProbeReturn onPeerPackets(GstPad *, GstPadProbeInfo *info, gpointer data)
    {
        GstBufferList *list =
            (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_BUFFER_LIST) ? GST_PAD_PROBE_INFO_BUFFER_LIST(info) : nullptr;
        static_cast<PeerShared *>(data)->packetsReceived += list ? gst_buffer_list_length(list) : 1;
        return GST_PAD_PROBE_OK;
    }

    // A pad per remote track, once its RTP flows: decode it here, on the streaming thread.
    static void onPadAdded(GstElement *, GstPad *pad, gpointer data)
    {
        // webrtcbin also reports the sink pads that addTrack requests, and those carry nothing to
        // play.
        if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC)
            return;
        auto *self = static_cast<PeerShared *>(data);
        // The pad may not have settled caps yet; a query then tells what it can carry. If that
        // gives nothing either, both texts below stay empty and the pad is drained.
        GstCaps *caps = gst_pad_get_current_caps(pad);
        if (!caps)
            caps = gst_pad_query_caps(pad, nullptr);
        const GstStructure *structure = caps && !gst_caps_is_empty(caps) ? gst_caps_get_structure(caps, 0) : nullptr;
        // A missing field comes back as null, which makes an empty QByteArray. The texts are
        // copies, so they outlast the caps released below.
        const QByteArray media = structure ? QByteArray(gst_structure_get_string(structure, "media")) : QByteArray();
        const QByteArray encoding = structure ? QByteArray(gst_structure_get_string(structure, "encoding-name")) : QByteArray();
        if (caps)
            gst_caps_unref(caps);

        if (media == "audio" && encoding == "OPUS")
            self->playAudio(pad);
        else if (media == "video" && encoding == "VP8")
            self->showVideo(pad);
        else
            self->drain(pad);
    }

    // Adds a bin to the pipeline, which then owns it, and links the pad to it. The bin is not
    // started here: the caller does that once everything behind it is linked. Null means the
    // description could not be parsed.
    GstElement *attach(GstPad *pad, const QString &description)
    {
        GstElement *bin = binFrom(description);
        if (!bin)
            return nullptr;
        gst_bin_add(GST_BIN(pipeline), bin);
        GstPad *sink = gst_element_get_static_pad(bin, "sink");
        gst_pad_link(pad, sink);
        gst_object_unref(sink);
        return bin;
    }

    // Builds decoder, optional echo probe and player for one remote audio pad, then announces the
    // track with the volume element that controls its playback.
    void playAudio(GstPad *pad)
    {
        GstElement *decode = attach(pad, QStringLiteral("rtpopusdepay ! opusdec plc=true ! audioconvert ! audioresample ! "
                                                        "capsfilter caps=\"audio/x-raw,format=S16LE,rate=48000,channels=1\""));
        // The level after the volume: it measures what is heard, muted or not.
        GstElement *play = binFrom(QStringLiteral("volume name=playback ! level interval=100000000 post-messages=true ! ")
                                   + sources.audioSink);
        if (!decode || !play)
            return;
        gst_bin_add(GST_BIN(pipeline), play);
        GstElement *probe = nullptr;
        // The name is tested first, so the flag is claimed only when there is a probe; exchange
        // then lets one pad win even if two arrive together.
        if (!probeName.isEmpty() && !probeTaken.exchange(true))
            probe = gst_bin_get_by_name(GST_BIN(pipeline), probeName.constData());
        // The probe sits between decoder and player, so that the canceller knows the far sound
        // that the microphone may pick up again.
        if (probe) {
            gst_element_link_many(decode, probe, play, nullptr);
            gst_object_unref(probe);
        } else {
            gst_element_link(decode, play);
        }
        // Started from the sink back towards the source, so that no data reaches an element that
        // is not running yet.
        gst_element_sync_state_with_parent(play);
        if (probe)
            gst_element_sync_state_with_parent(probe);
        gst_element_sync_state_with_parent(decode);
        // The lookup returns a reference of its own, which is released after the track has been
        // made.
        GstElement *volume = gst_bin_get_by_name(GST_BIN(play), "playback");
        announce(std::make_shared<RemoteTrack>(webrtc::TrackKind::Audio, volume));
        if (volume)
            gst_object_unref(volume);
    }

    void showVideo(GstPad *pad)
    {
        auto track = std::make_shared<RemoteTrack>(webrtc::TrackKind::Video);
        // sync=false hands over each frame as soon as it is decoded, and one buffer with drop=true
        // keeps only the newest when the reader is slow.
        GstElement *bin = binFrom(QStringLiteral("rtpvp8depay ! vp8dec ! videoconvert ! capsfilter caps=\"%1\" ! appsink name=out sync=false drop=true max-buffers=1")
                                      .arg(QString::fromLatin1(rawVideoCaps)));
        if (!bin)
            return;
        GstElement *sink = gst_bin_get_by_name(GST_BIN(bin), "out");
        // Set up before the bin is linked and started, so that the first frame is not missed.
        track->samples()->listenTo(sink);
        gst_object_unref(sink);
        gst_bin_add(GST_BIN(pipeline), bin);
        GstPad *binSink = gst_element_get_static_pad(bin, "sink");
        gst_pad_link(pad, binSink);
        gst_object_unref(binSink);
        gst_element_sync_state_with_parent(bin);
        announce(track);
    }

    // An unlinked pad would return an error to the elements that feed it, so a stream of another
    // format is taken and thrown away.
    void drain(GstPad *pad)
    {
        if (GstElement *bin = attach(pad, QStringLiteral("fakesink sync=false async=false")))
            gst_element_sync_state_with_parent(bin);
    }

    // The posted call shares ownership of the track, which therefore lives at least until the
    // signal has been emitted.
    void announce(std::shared_ptr<webrtc::MediaTrack> track)
    {
        PeerConnection *owner = this->owner;
        mailbox->post([owner, track] { Q_EMIT owner->remoteTrack(track, {}); });
    }

    // On a worker: the state changes join GStreamer's threads.
    static GstStateChangeReturn start(std::shared_ptr<PeerShared> self)
    {
        // The shared pointer taken by value keeps PeerShared alive while the state change runs,
        // even if the connection object goes meanwhile.
        return gst_element_set_state(self->pipeline, GST_STATE_PLAYING);
    }

    // The order matters: going to NULL first ends the streaming threads, then the handlers holding
    // the raw pointer are disconnected, and only then is the pipeline released. The extra
    // webrtcbin reference stays until PeerShared itself goes.
    static void shutDown(std::shared_ptr<PeerShared> self)
    {
        gst_element_set_state(self->pipeline, GST_STATE_NULL);
        // Finds the handlers by their data pointer, so it must be the same pointer _build
        // connected them with.
        g_signal_handlers_disconnect_by_data(self->webrtc, self.get());
        g_signal_handlers_disconnect_by_data(self->pipeline, self.get());
        unbridgeBus(self->pipeline);
        gst_object_unref(self->pipeline);
        self->pipeline = nullptr;
    }
};

} // namespace detail

// A track's way into webrtcbin. Its pad is requested when the track is added; the chain
// behind it is made once the payload number is settled, since webrtcbin offers and answers
// with the numbers of the caps that reached the pad first.
struct PeerConnection::Sending
{
    // A copy would detach the consumer and release the pad a second time.
    Sending(const Sending &) = delete;
    Sending &operator=(const Sending &) = delete;
    Sending(webrtc::TrackKind kind, GstPad *sink, std::shared_ptr<SampleFanout> samples)
        : kind(kind), sink(sink), samples(std::move(samples))
    {
    }
    ~Sending()
    {
        // A track that was never settled has no consumer to detach, only its pad to release.
        if (consumerId)
            samples->detach(*consumerId);
        if (sink)
            gst_object_unref(sink);
    }

    webrtc::TrackKind kind;
    // Owns the reference that gst_element_request_pad returned.
    GstPad *sink;
    std::shared_ptr<SampleFanout> samples;
    std::optional<int> consumerId; // set once settled
};

// Makes no GStreamer objects: the pipeline comes in _build, so a connection dropped before that
// has nothing to shut down.
PeerConnection::PeerConnection(MediaSources sources)
    : _shared(std::make_shared<detail::PeerShared>()), _pending(std::make_shared<PendingPromises>()),
      _mailbox(std::make_shared<UiMailbox>(this))
{
    _shared->sources = std::move(sources);
    _shared->mailbox = _mailbox;
    _shared->owner = this;
}

// GStreamer must be up before anything else here, and the certificate must exist before _build
// connects the handler that hands it out. If _build throws or the start fails, the unique_ptr
// destroys the connection, whose destructor closes it and shuts down a pipeline already made.
QCoro::Task<std::unique_ptr<PeerConnection>> PeerConnection::create(Json configuration, webrtc::PeerOptions options,
                                                                    MediaSources sources)
{
    co_await ensureStarted();
    QByteArray certificate = co_await worker::run(&newDtlsCertificatePem);
    std::unique_ptr<PeerConnection> peer(new PeerConnection(std::move(sources)));
    // Read before the move on the next line takes the text away.
    peer->_shared->fingerprint = certificateFingerprint(QString::fromLatin1(certificate));
    peer->_shared->certificatePem = std::move(certificate);
    // These numbers apply when this side makes the offer; a remote offer replaces them in
    // _takePayloadTypes.
    peer->_payloadTypes = PayloadTypes { options.opusPayloadType, options.vp8PayloadType };
    peer->_build(configuration, options);
    const GstStateChangeReturn started = co_await worker::run(&detail::PeerShared::start, peer->_shared);
    // Only an outright failure counts: the change to PLAYING may also finish later, and that
    // result is accepted.
    if (started == GST_STATE_CHANGE_FAILURE)
        throw MediaError(QStringLiteral("peer_failed"));
    co_return peer;
}

void PeerConnection::_build(const Json &configuration, const webrtc::PeerOptions &options)
{
    auto &shared = *_shared;
    // The first connection gets 1, so its names are "-call1" and "echo-probe-1".
    const QByteArray serial = QByteArray::number(++peerSerial);
    shared.connectionSuffix = "-call" + serial;
    shared.pipeline = newPipeline("call");
    shared.webrtc = gst_element_factory_make("webrtcbin", "webrtc");
    if (!shared.webrtc)
        throw MediaError(QStringLiteral("peer_failed"), QStringLiteral("no webrtcbin"));
    // Connected before webrtcbin joins the pipeline, so that no nicesrc or DTLS element it creates
    // goes unseen.
    g_signal_connect(shared.pipeline, "deep-element-added", G_CALLBACK(&detail::PeerShared::onDeepElementAdded), _shared.get());
    // Turns the floating reference into our own; the bin then takes another. Without this the
    // element would go with the pipeline while PeerShared still points to it.
    gst_object_ref_sink(shared.webrtc);
    gst_bin_add(GST_BIN(shared.pipeline), shared.webrtc);
    // Puts all media on one transport, so one ICE and DTLS connection carries both audio and
    // video.
    g_object_set(shared.webrtc, "bundle-policy", GST_WEBRTC_BUNDLE_POLICY_MAX_BUNDLE, nullptr);

    const IceServerUrls servers = iceServerUrls(configuration);
    if (!servers.stun.isEmpty())
        g_object_set(shared.webrtc, "stun-server", servers.stun.toUtf8().constData(), nullptr);
    for (const QString &turn : servers.turn) {
        gboolean added = FALSE;
        g_signal_emit_by_name(shared.webrtc, "add-turn-server", turn.toUtf8().constData(), &added);
    }
    // The property returns a reference, which is released after the addresses are set.
    GstWebRTCICE *ice = nullptr;
    g_object_get(shared.webrtc, "ice-agent", &ice, nullptr);
    if (ice) {
        // With no addresses given, the ICE agent finds the machine's own; otherwise it gathers on
        // the ones listed.
        for (const QString &address : options.localAddresses) {
            gboolean added = FALSE;
            g_signal_emit_by_name(ice, "add-local-ip-address", address.toUtf8().constData(), &added);
        }
        gst_object_unref(ice);
    }

    // webrtcdsp looks for its probe by name when it starts, which can be well before any remote
    // audio arrives, so the probe is added now and linked later in playAudio. If the element
    // cannot be made, the cleared name turns voice processing off in sendChain.
    if (shared.sources.voiceProcessing) {
        shared.probeName = "echo-probe-" + serial;
        GstElement *probe = gst_element_factory_make("webrtcechoprobe", shared.probeName.constData());
        if (probe)
            gst_bin_add(GST_BIN(shared.pipeline), probe);
        else
            shared.probeName.clear();
    }

    // All handlers are connected before create sets the pipeline playing, so no early state or
    // candidate is missed.
    g_signal_connect(shared.webrtc, "on-ice-candidate", G_CALLBACK(&detail::PeerShared::onIceCandidate), _shared.get());
    g_signal_connect(shared.webrtc, "notify::connection-state", G_CALLBACK(&detail::PeerShared::onConnectionState), _shared.get());
    g_signal_connect(shared.webrtc, "notify::ice-connection-state", G_CALLBACK(&detail::PeerShared::onIceState), _shared.get());
    g_signal_connect(shared.webrtc, "pad-added", G_CALLBACK(&detail::PeerShared::onPadAdded), _shared.get());
    bridgeBus(shared.pipeline, _mailbox, [this](GstMessage *message) { _onMessage(message); });
}

PeerConnection::~PeerConnection()
{
    close();
}

QCoro::Task<webrtc::SessionDescription> PeerConnection::createOffer()
{
    // Must come first, so that the offer is made from pads that already have their payload
    // numbers. After close the track list is empty, so this does nothing and _create reports the
    // closed connection.
    _settleTracks();
    return _create("create-offer", "offer");
}

QCoro::Task<webrtc::SessionDescription> PeerConnection::createAnswer()
{
    _settleTracks();
    return _create("create-answer", "answer");
}

// A set consumerId marks a track as done, so this can run before every offer and answer. A track
// whose chain could not be built stays unset and is tried again next time; a finished chain keeps
// its payload number.
void PeerConnection::_settleTracks()
{
    for (const auto &sending : _sending) {
        if (!sending->consumerId)
            _startSending(*sending);
    }
}

void PeerConnection::_startSending(Sending &sending)
{
    const int payloadType = sending.kind == webrtc::TrackKind::Audio ? _payloadTypes.opus : _payloadTypes.vp8;
    GstElement *bin = binFrom(sendChain(sending.kind, _shared->probeName, payloadType));
    if (!bin)
        return;
    GstElement *filter = gst_bin_get_by_name(GST_BIN(bin), "rtp");
    GstCaps *caps = rtpCaps(sending.kind, payloadType);
    // Set before the link below, so that the first caps webrtcbin sees name the right payload. The
    // filter keeps its own reference, hence the unref.
    g_object_set(filter, "caps", caps, nullptr);
    gst_caps_unref(caps);
    gst_object_unref(filter);
    gst_bin_add(GST_BIN(_shared->pipeline), bin);
    GstPad *out = gst_element_get_static_pad(bin, "src");
    if (gst_pad_link(out, sending.sink) != GST_PAD_LINK_OK)
        qDebug() << "media: call: a track does not link";
    gst_object_unref(out);
    gst_element_sync_state_with_parent(bin);
    // The reference from the lookup passes to the Feed, which is shared with the consumer function
    // and lives as long as that does.
    const auto feed = std::make_shared<Feed>(gst_bin_get_by_name(GST_BIN(bin), "in"));
    // Attached last, once the chain is linked and started, because samples may arrive from here
    // on.
    sending.consumerId = sending.samples->attach([feed](GstSample *sample) { feed->push(sample); });
}

// Adopts the numbers of a remote offer: with Opus at 109 and VP8 at 120, our chains send with 109
// and 120. Both refusals come before the first change, so a refused offer leaves the numbers and
// tracks as they were.
void PeerConnection::_takePayloadTypes(const QString &offer)
{
    const OfferedPayloads offered = offeredPayloads(offer);
    if (!offered.opus)
        throw MediaError(QStringLiteral("no_opus"));
    const bool sendsVideo =
        std::any_of(_sending.begin(), _sending.end(), [](const auto &sending) { return sending->kind == webrtc::TrackKind::Video; });
    // Our camera has nowhere to go: the peer wants video but not in a format we make.
    if (offered.videoOffered && !offered.vp8 && sendsVideo)
        throw MediaError(QStringLiteral("no_vp8"));
    _payloadTypes.opus = *offered.opus;
    // An offer without VP8 gets this far only if it has no video or we send none, so the old
    // number can stay.
    if (offered.vp8)
        _payloadTypes.vp8 = *offered.vp8;
    _settleTracks();
}

// Asks webrtcbin for a description and waits for its reply. Both arguments must outlive the wait,
// which holds because the callers pass string literals.
QCoro::Task<webrtc::SessionDescription> PeerConnection::_create(const char *action, const char *field)
{
    if (_closed)
        throw MediaError(QStringLiteral("closed"));
    GstElement *webrtc = _shared->webrtc;
    const std::function<void(GstPromise *)> start = [webrtc, action](GstPromise *promise) {
        g_signal_emit_by_name(webrtc, action, nullptr, promise);
    };
    // Throws when this connection is gone meanwhile: nothing below runs then.
    const StructurePtr reply = co_await awaitPromise(this, _pending, start);
    GstWebRTCSessionDescription *made = nullptr;
    // Fills in a copy that is ours to free; made stays null if the reply lacks the field.
    if (reply)
        gst_structure_get(reply.get(), field, GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &made, nullptr);
    // Covers both an empty reply and one that carries an error instead of a description.
    if (!made)
        throw MediaError(QStringLiteral("refused"), QString::fromLatin1(action));
    webrtc::SessionDescription description = toDescription(made);
    gst_webrtc_session_description_free(made);
    // The peer compares the certificate of the DTLS handshake with this fingerprint, so the text
    // must name the one onDeepElementAdded hands to the decoders.
    description.sdp = withFingerprint(description.sdp, _shared->fingerprint);
    co_return description;
}

QCoro::Task<void> PeerConnection::setLocalDescription(webrtc::SessionDescription description)
{
    return _setDescription("set-local-description", std::move(description));
}

QCoro::Task<void> PeerConnection::setRemoteDescription(webrtc::SessionDescription description)
{
    return _setDescription("set-remote-description", std::move(description));
}

QCoro::Task<void> PeerConnection::_setDescription(const char *action, webrtc::SessionDescription description)
{
    if (_closed)
        throw MediaError(QStringLiteral("closed"));
    GstWebRTCSessionDescription *parsed = parseDescription(description);
    // Done before webrtcbin gets the offer, so that the sending chains already use the offerer's
    // payload numbers when it matches m-lines to them.
    if (QByteArrayView(action) == "set-remote-description" && description.type == u"offer") {
        try {
            _takePayloadTypes(description.sdp);
        } catch (...) {
            // The start function below frees the description, but it will not run now.
            gst_webrtc_session_description_free(parsed);
            throw;
        }
    }
    GstElement *webrtc = _shared->webrtc;
    // Owns the parsed description from here and frees it after the signal, so it may run only
    // once.
    const std::function<void(GstPromise *)> start = [webrtc, action, parsed](GstPromise *promise) {
        g_signal_emit_by_name(webrtc, action, parsed, promise);
        gst_webrtc_session_description_free(parsed);
    };
    co_await awaitPromise(this, _pending, start);
}

namespace {

// The property returns a copy, which is freed after conversion; null means that no such
// description has been set.
std::optional<webrtc::SessionDescription> readDescription(GstElement *webrtc, const char *property)
{
    GstWebRTCSessionDescription *description = nullptr;
    g_object_get(webrtc, property, &description, nullptr);
    if (!description)
        return std::nullopt;
    webrtc::SessionDescription out = toDescription(description);
    gst_webrtc_session_description_free(description);
    return out;
}

} // namespace

// The element can still be asked after close, since PeerShared keeps its own reference to it.
std::optional<webrtc::SessionDescription> PeerConnection::localDescription() const
{
    return readDescription(_shared->webrtc, "local-description");
}

std::optional<webrtc::SessionDescription> PeerConnection::remoteDescription() const
{
    return readDescription(_shared->webrtc, "remote-description");
}

// Checks the peer's text before webrtcbin sees it, from cheap tests to those that need the remote
// description. An empty text is no error, and a refused one throws without changing anything.
QCoro::Task<void> PeerConnection::addIceCandidate(webrtc::IceCandidate candidate)
{
    if (_closed)
        throw MediaError(QStringLiteral("closed"));
    QString text = candidate.candidate.trimmed();
    // Accepts the line as it stands in SDP, so "a=candidate:1 …" and "candidate:1 …" are treated
    // alike.
    if (text.startsWith(u"a="))
        text.remove(0, 2);
    if (text.isEmpty())
        co_return; // the end of the peer's candidates
    const auto refuse = [](const char *fault) { return MediaError(QStringLiteral("bad_candidate"), QString::fromLatin1(fault)); };
    // The limit counts UTF-8 bytes, not characters, and is tested before the text is split.
    if (text.toUtf8().size() > maxCandidateBytes || !text.startsWith(u"candidate:"))
        throw refuse("not a candidate line");
    // candidate:<foundation> <component> <transport> <priority> <address> <port> typ <type> …
    const QStringList fields = text.split(u' ', Qt::SkipEmptyParts);
    // "candidate:1 1 UDP 99 ADDR 5000 typ host" has exactly the eight fields required, with ADDR
    // at index 4 and typ at index 6.
    if (fields.size() < 8 || fields[6] != u"typ")
        throw refuse("not a candidate line");
    // QHostAddress parses numeric addresses only, so a host name is refused here without a lookup.
    if (QHostAddress(fields[4]).isNull())
        throw refuse("not an address");
    GstWebRTCSessionDescription *remote = nullptr;
    g_object_get(_shared->webrtc, "remote-description", &remote, nullptr);
    if (!remote)
        throw MediaError(QStringLiteral("no_remote_description"));
    const int media = mediaCount(remote);
    gst_webrtc_session_description_free(remote);
    // With two m-lines, 0 and 1 pass. Refusing negative numbers here also keeps the cast to guint
    // below from wrapping round.
    if (candidate.sdpMLineIndex < 0 || candidate.sdpMLineIndex >= media)
        throw refuse("no such m-line");
    g_signal_emit_by_name(_shared->webrtc, "add-ice-candidate", guint(candidate.sdpMLineIndex), text.toUtf8().constData());
    co_return;
}

void PeerConnection::addTrack(std::shared_ptr<webrtc::MediaTrack> track, std::shared_ptr<webrtc::MediaStream>)
{
    // Only a track that can hand out samples can be sent; others are ignored, as is a track added
    // after close.
    const auto *source = dynamic_cast<const SampleSource *>(track.get());
    if (_closed || !source)
        return;
    // A new m-line each time: webrtcbin 1.22 cannot turn the peer's receive-only m-line into a
    // sending one ("transceiver direction changes are not implemented"). The kind is named
    // up front: webrtcbin matches an offer's m-line only to a transceiver of a known kind.
    GstCaps *kind = gst_caps_new_simple("application/x-rtp", "media", G_TYPE_STRING,
                                        track->kind() == webrtc::TrackKind::Audio ? "audio" : "video", nullptr);
    GstPadTemplate *sinks = gst_element_get_pad_template(_shared->webrtc, "sink_%u");
    GstPad *sink = sinks ? gst_element_request_pad(_shared->webrtc, sinks, nullptr, kind) : nullptr;
    gst_caps_unref(kind);
    if (!sink) {
        qDebug() << "media: call: no pad for a track";
        return;
    }
    // Takes over the pad's reference. No samples flow yet: the chain is built by the next
    // _settleTracks.
    _sending.push_back(std::make_unique<Sending>(track->kind(), sink, source->samples()));
}

// Returns the first certificate that a decoder has received from the peer. Before the DTLS
// handshake the property is empty, so the result is empty too.
QString PeerConnection::remoteCertificatePem() const
{
    const std::lock_guard lock(_shared->mutex);
    for (GstElement *decoder : _shared->dtlsDecoders) {
        gchar *pem = nullptr;
        g_object_get(decoder, "peer-pem", &pem, nullptr);
        QString text = QString::fromUtf8(pem);
        g_free(pem);
        if (!text.isEmpty())
            return text;
    }
    return {};
}

// Counts everything that came through the ICE source, so DTLS and RTCP packets are included as
// well as media.
QCoro::Task<std::optional<quint64>> PeerConnection::receivedPacketCount()
{
    co_return _shared->packetsReceived.load();
}

// Safe to repeat, since the destructor calls it too. The flag is set first, so that calls made
// from here on are refused. Tracks are then detached, pending replies interrupted and the mailbox
// closed before the pipeline goes down on a worker, which shares PeerShared, so this object may be
// destroyed at once.
void PeerConnection::close()
{
    if (_closed)
        return;
    _closed = true;
    _sending.clear();
    _pending->interruptAll();
    _mailbox->close();
    if (_shared->pipeline)
        detach(worker::run(&detail::PeerShared::shutDown, _shared));
}

// Errors are only logged here; whether the connection still stands is reported by the state
// signals.
void PeerConnection::_onMessage(GstMessage *message)
{
    switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_ERROR:
        qDebug().noquote() << "media: call:" << messageText(message);
        break;
    case GST_MESSAGE_ELEMENT:
        // These come from the level element in playAudio, whose interval of 100000000 ns makes
        // about ten a second. With several remote audio streams the latest message sets the level.
        if (const GstStructure *structure = gst_message_get_structure(message); structure && gst_structure_has_name(structure, "level")) {
            _remoteAudioLevel = loudestRms(structure);
            Q_EMIT remoteAudioLevelChanged(_remoteAudioLevel);
        }
        break;
    default:
        break;
    }
}

void PeerConnection::_onLocalCandidate(int mediaIndex, const QString &candidate)
{
    // Gathered before the close and delivered after it: nobody wants it now.
    if (_closed)
        return;
    // Stays empty when there is no local description to look it up in; the m-line index still
    // tells where the candidate belongs.
    QString mid;
    GstWebRTCSessionDescription *local = nullptr;
    g_object_get(_shared->webrtc, "local-description", &local, nullptr);
    if (local) {
        mid = midOf(local, mediaIndex);
        gst_webrtc_session_description_free(local);
    }
    Q_EMIT localCandidate(webrtc::IceCandidate { candidate, mid, mediaIndex });
}

} // namespace media
