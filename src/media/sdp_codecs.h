// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace media {

// One payload format of an m-line, as its rtpmap and fmtp lines name it.
struct SdpCodec
{
    int payloadType = -1;
    QString name; // as written: "opus", "VP8", "rtx"...; empty without an rtpmap line
    int clockRate = 0;
    int channels = 0; // 0 when not given
    QString parameters; // the fmtp text
    bool operator==(const SdpCodec &) const = default;
};

struct SdpMediaSection
{
    QString kind; // "audio", "video", "application"
    bool disabled = false; // port 0 without bundle-only: the peer turned it down
    QString direction; // "sendrecv" (also when not given), "sendonly", "recvonly" or "inactive"
    QList<SdpCodec> codecs; // in the m-line's order of preference
};

// The m-lines of a description with their formats; nothing when the text is not SDP.
QList<SdpMediaSection> mediaSections(const QString &sdp);

// The payload numbers one end sends Opus and VP8 with.
struct PayloadTypes
{
    int opus = 111;
    int vp8 = 96;
    bool operator==(const PayloadTypes &) const = default;
};

// What a peer's offer lets us send: its first Opus (48 kHz) in an audio m-line and its first
// VP8 (90 kHz) in a video m-line, by name, whatever numbers it gave them. Only the dynamic
// numbers 96-127 count: those are the ones an RTP payloader writes.
struct OfferedPayloads
{
    std::optional<int> opus;
    std::optional<int> vp8;
    bool videoOffered = false; // an m-line for video that is not turned down
};
OfferedPayloads offeredPayloads(const QString &sdp);

} // namespace media
