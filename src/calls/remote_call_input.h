// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/json.h"
#include "media/webrtc.h"

#include <optional>

// Bounds on what a peer (or a server in between) may hand the media layer. Whatever fails them
// is dropped before it reaches the peer connection.
namespace remote_call_input {

inline constexpr int maxSdpBytes = 64 * 1024;
inline constexpr int maxCandidatesPerCall = 100;
inline constexpr int maxCandidateBytes = 1024;

// data "sdp" and "type" of an offer or answer: a non-empty text within the size bound and the
// expected type; nothing otherwise.
std::optional<webrtc::SessionDescription> description(const Json &data, const char *expectedType);

// data "candidate", "sdpMid", "sdpMLineIndex": a candidate line within the size bound whose
// address is an IP literal (a peer never makes us resolve a name), an integer line index
// of at least 0 and a text media id ("" when absent); nothing otherwise.
std::optional<webrtc::IceCandidate> candidate(const Json &data);

// Whether the text is a dotted-quad IPv4 or an IPv6 address, nothing else.
bool isIpLiteral(const QString &address);

// The number of media sections ("m=" lines) of a description.
int mediaSectionCount(const QString &sdp);

// Whether a description has a video section that is not turned down (port 0 without
// bundle-only).
bool hasVideoSection(const QString &sdp);

} // namespace remote_call_input
