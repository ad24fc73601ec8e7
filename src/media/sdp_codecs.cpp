// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/sdp_codecs.h"

#include <gst/sdp/sdp.h>

namespace media {

namespace {

// Reads SDP text into media sections with their codecs, and picks the payload numbers for Opus and
// VP8 out of an offer. mediaSections lets GStreamer parse the text and completes each codec from
// its rtpmap and fmtp attributes; offeredPayloads searches that result through firstDynamic. Text
// that is empty or does not parse gives an empty list and hence no payload numbers, not an error.
constexpr int firstDynamicType = 96;
constexpr int lastPayloadType = 127;

std::optional<int> payloadNumber(QStringView text)
{
    bool ok = false;
    const int number = text.toInt(&ok);
    // Formats need not be numbers: a data channel section lists webrtc-datachannel, which gives no
    // value here and so adds no codec.
    if (!ok || number < 0 || number > lastPayloadType)
        return std::nullopt;
    return number;
}

// "<pt> <rest>": the rest when pt is the given number.
std::optional<QString> valueFor(const char *attribute, int payloadType)
{
    const QString text = QString::fromUtf8(attribute).trimmed();
    // The whole number before the space is compared: "111 opus/48000/2" gives "opus/48000/2" for
    // 111 and nothing for 11. Text without a space has no value to return.
    const qsizetype space = text.indexOf(u' ');
    if (space <= 0 || payloadNumber(QStringView(text).left(space)) != payloadType)
        return std::nullopt;
    return text.mid(space + 1).trimmed();
}

std::optional<QString> attributeFor(const GstSDPMedia *media, const char *key, int payloadType)
{
    for (guint i = 0; const char *value = gst_sdp_media_get_attribute_val_n(media, key, i); ++i) {
        if (auto found = valueFor(value, payloadType))
            return found;
    }
    return std::nullopt;
}

SdpCodec codecOf(const GstSDPMedia *media, int payloadType)
{
    SdpCodec codec;
    codec.payloadType = payloadType;
    // <name>/<clock rate>[/<channels>]
    if (const auto map = attributeFor(media, "rtpmap", payloadType)) {
        // Missing parts read as empty and convert to 0, so "VP8/90000" gets 0 channels.
        const QStringList parts = map->split(u'/');
        codec.name = parts.value(0).trimmed();
        codec.clockRate = parts.value(1).toInt();
        codec.channels = parts.value(2).toInt();
    }
    codec.parameters = attributeFor(media, "fmtp", payloadType).value_or(QString());
    return codec;
}

// Sections and their codecs are searched in SDP order, so the first match is the one the offer
// lists earliest.
std::optional<int> firstDynamic(const QList<SdpMediaSection> &sections, const QString &kind, const QString &name,
                                int clockRate, bool stereoOnly)
{
    for (const SdpMediaSection &section : sections) {
        if (section.kind != kind || section.disabled)
            continue;
        for (const SdpCodec &codec : section.codecs) {
            // 0 means the rtpmap gave no channel count, which is accepted; with stereoOnly,
            // "opus/48000/1" is passed over.
            const bool channelsFit = !stereoOnly || codec.channels == 0 || codec.channels == 2;
            if (codec.payloadType >= firstDynamicType && codec.name.compare(name, Qt::CaseInsensitive) == 0
                && codec.clockRate == clockRate && channelsFit)
                return codec.payloadType;
        }
    }
    return std::nullopt;
}

} // namespace

QList<SdpMediaSection> mediaSections(const QString &sdp)
{
    const QByteArray text = sdp.toUtf8();
    GstSDPMessage *message = nullptr;
    gst_sdp_message_new(&message);
    QList<SdpMediaSection> sections;
    if (!text.isEmpty()
        && gst_sdp_message_parse_buffer(reinterpret_cast<const guint8 *>(text.constData()), guint(text.size()), message)
            == GST_SDP_OK) {
        for (guint i = 0; i < gst_sdp_message_medias_len(message); ++i) {
            const GstSDPMedia *media = gst_sdp_message_get_media(message, i);
            SdpMediaSection section;
            section.kind = QString::fromUtf8(gst_sdp_media_get_media(media));
            // Port 0 with bundle-only rides on the bundle's transport (max-bundle offers say so).
            section.disabled = gst_sdp_media_get_port(media) == 0 && !gst_sdp_media_get_attribute_val(media, "bundle-only");
            // Stands when the section has none of the three attributes below.
            section.direction = QStringLiteral("sendrecv");
            for (const char *direction : { "sendonly", "recvonly", "inactive" }) {
                if (gst_sdp_media_get_attribute_val(media, direction))
                    section.direction = QString::fromLatin1(direction);
            }
            for (guint f = 0; f < gst_sdp_media_formats_len(media); ++f) {
                // Appending keeps the order of the m-line, on which firstDynamic's choice depends.
                if (const auto number = payloadNumber(QString::fromUtf8(gst_sdp_media_get_format(media, f))))
                    section.codecs.append(codecOf(media, *number));
            }
            sections.append(std::move(section));
        }
    }
    // Freed whether or not parsing succeeded; the sections hold their own copies of the strings.
    gst_sdp_message_free(message);
    return sections;
}

OfferedPayloads offeredPayloads(const QString &sdp)
{
    const QList<SdpMediaSection> sections = mediaSections(sdp);
    OfferedPayloads out;
    out.opus = firstDynamic(sections, QStringLiteral("audio"), QStringLiteral("opus"), 48000, true);
    out.vp8 = firstDynamic(sections, QStringLiteral("video"), QStringLiteral("VP8"), 90000, false);
    // Worked out apart from vp8, so that a caller can tell an offer of video without VP8 from one
    // without video.
    for (const SdpMediaSection &section : sections)
        out.videoOffered = out.videoOffered || (section.kind == u"video" && !section.disabled);
    return out;
}

} // namespace media
