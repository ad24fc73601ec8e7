// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/session_descriptions.h"

#include "media/media_error.h"

#include <QRegularExpression>

#include <gst/sdp/sdp.h>
#include <gst/webrtc/webrtc.h>

namespace media {

namespace {

// Turns a peer's description into GStreamer's parsed form, and that form back into text.
// parseDescription tests the type and the raw text before it allocates a message, then hands the
// parsed message to check, which goes through it m-line by m-line. A failed test ends in refuse,
// which throws, so code after it can rely on what was tested. The other functions only read a
// description or rewrite its text.
[[noreturn]] void refuse(const char *fault)
{
    throw MediaError(QStringLiteral("bad_sdp"), QString::fromLatin1(fault));
}

bool hasAttribute(const GstSDPMessage *message, const GstSDPMedia *media, const char *key)
{
    // SDP lets an attribute stand once at session level for all m-lines, so the message is asked
    // when the m-line lacks its own.
    return gst_sdp_media_get_attribute_val(media, key) || gst_sdp_message_get_attribute_val(message, key);
}

void check(const GstSDPMessage *message)
{
    // A missing version reads as empty and is refused like a wrong one.
    if (QByteArrayView(gst_sdp_message_get_version(message) ? gst_sdp_message_get_version(message) : "") != "0")
        refuse("no version 0");
    const guint count = gst_sdp_message_medias_len(message);
    if (count == 0)
        refuse("no media");
    if (count > guint(maxMediaLines))
        refuse("too many media");
    for (guint i = 0; i < count; ++i) {
        const GstSDPMedia *media = gst_sdp_message_get_media(message, i);
        const QByteArrayView kind(gst_sdp_media_get_media(media) ? gst_sdp_media_get_media(media) : "");
        if (kind != "audio" && kind != "video" && kind != "application")
            refuse("unknown media kind");
        const char *proto = gst_sdp_media_get_proto(media);
        // "UDP/TLS/RTP/SAVPF" passes and "RTP/AVP" does not. A data channel's m-line runs over
        // SCTP, not RTP, so "application" only has to name some protocol.
        if (!proto || (!QByteArrayView(proto).contains("SAVPF") && kind != "application"))
            refuse("media not over secure RTP");
        if (gst_sdp_media_formats_len(media) == 0)
            refuse("media without formats");
        // Asked of the m-line alone: a mid identifies one m-line and has no session-wide form.
        if (!gst_sdp_media_get_attribute_val(media, "mid"))
            refuse("media without mid");
        if (!hasAttribute(message, media, "ice-ufrag") || !hasAttribute(message, media, "ice-pwd"))
            refuse("media without ICE credentials");
        if (!hasAttribute(message, media, "fingerprint"))
            refuse("media without fingerprint");
    }
}

} // namespace

GstWebRTCSessionDescription *parseDescription(const webrtc::SessionDescription &description)
{
    GstWebRTCSDPType type;
    if (description.type == u"offer")
        type = GST_WEBRTC_SDP_TYPE_OFFER;
    else if (description.type == u"answer")
        type = GST_WEBRTC_SDP_TYPE_ANSWER;
    else
        refuse("unknown type");
    const QByteArray text = description.sdp.toUtf8();
    if (text.isEmpty())
        refuse("empty");
    // Measured in UTF-8 bytes, not QString characters: 65536 bytes pass, 65537 do not.
    if (text.size() > maxDescriptionBytes)
        refuse("too long");
    if (text.contains('\0'))
        refuse("NUL byte");

    GstSDPMessage *message = nullptr;
    gst_sdp_message_new(&message);
    if (gst_sdp_message_parse_buffer(reinterpret_cast<const guint8 *>(text.constData()), guint(text.size()), message) != GST_SDP_OK) {
        // Freed before refuse, which throws and would leak the message.
        gst_sdp_message_free(message);
        refuse("unparsable");
    }
    try {
        check(message);
    } catch (...) {
        gst_sdp_message_free(message);
        throw;
    }
    // The new description takes ownership of the message, so it is not freed here; the caller owns
    // the result.
    return gst_webrtc_session_description_new(type, message);
}

webrtc::SessionDescription toDescription(const GstWebRTCSessionDescription *description)
{
    webrtc::SessionDescription out;
    gchar *text = gst_sdp_message_as_text(description->sdp);
    out.sdp = QString::fromUtf8(text);
    g_free(text);
    out.type = QString::fromLatin1(gst_webrtc_sdp_type_to_string(description->type));
    return out;
}

int mediaCount(const GstWebRTCSessionDescription *description)
{
    return int(gst_sdp_message_medias_len(description->sdp));
}

QString withFingerprint(const QString &sdp, const QString &fingerprint)
{
    // Only the hash is matched, so line endings and fingerprints of other hash kinds stay as they
    // are.
    static const QRegularExpression line(QStringLiteral("a=fingerprint:sha-256 [0-9A-Fa-f:]+"));
    QString out = sdp;
    return out.replace(line, QStringLiteral("a=fingerprint:sha-256 ") + fingerprint);
}

QString midOf(const GstWebRTCSessionDescription *description, int mediaIndex)
{
    // Checked before the cast below, where -1 would become a huge unsigned index.
    if (mediaIndex < 0 || mediaIndex >= mediaCount(description))
        return {};
    const GstSDPMedia *media = gst_sdp_message_get_media(description->sdp, guint(mediaIndex));
    return QString::fromUtf8(gst_sdp_media_get_attribute_val(media, "mid"));
}

} // namespace media
