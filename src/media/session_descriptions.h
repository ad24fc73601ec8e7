// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "media/webrtc.h"

typedef struct _GstWebRTCSessionDescription GstWebRTCSessionDescription;

namespace media {

// The longest description taken from outside, and the most m-lines in it (a call has a few;
// webrtcbin makes a transceiver for each).
inline constexpr int maxDescriptionBytes = 64 * 1024;
inline constexpr int maxMediaLines = 16;

// A peer's description, checked before webrtcbin sees it: a known type, at most 64 KiB and
// 16 m-lines, SDP that parses, and every m-line with a mid, ICE credentials and a DTLS
// fingerprint (webrtcbin cannot answer without them). Throws MediaError("bad_sdp") naming the
// fault in its detail.
GstWebRTCSessionDescription *parseDescription(const webrtc::SessionDescription &description);

webrtc::SessionDescription toDescription(const GstWebRTCSessionDescription *description);
int mediaCount(const GstWebRTCSessionDescription *description);
// The text with every sha-256 fingerprint line naming the given one. webrtcbin 1.22 hashes
// the whole PEM it was given, private key included, when it writes the line for a certificate
// of ours: the line it writes matches no certificate.
QString withFingerprint(const QString &sdp, const QString &fingerprint);
// The "a=mid" of an m-line; empty when it has none.
QString midOf(const GstWebRTCSessionDescription *description, int mediaIndex);

} // namespace media
