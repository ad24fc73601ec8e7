// SPDX-License-Identifier: GPL-3.0-or-later
#include "calls/remote_call_input.h"

#include "calls/call_frames.h"

#include <QHostAddress>
#include <QRegularExpression>

namespace remote_call_input {

// Checks what a peer sent and turns it into WebRTC structures, or reads facts out of a
// description's text. description and candidate return nothing at the first check that fails, and
// candidate relies on isIpLiteral for the address. The functions share no state and can be called
// in any order.
std::optional<webrtc::SessionDescription> description(const Json &data, const char *expectedType)
{
    const QString sdp = call_frames::dataText(data, "sdp");
    if (sdp.isEmpty() || sdp.toUtf8().size() > maxSdpBytes)
        return std::nullopt;
    const QString type = call_frames::dataText(data, "type");
    if (type != QLatin1String(expectedType))
        return std::nullopt;
    return webrtc::SessionDescription{sdp, type};
}

bool isIpLiteral(const QString &address)
{
    static const QRegularExpression dottedQuad(
        QRegularExpression::anchoredPattern(QStringLiteral("(\\d{1,3})\\.(\\d{1,3})\\.(\\d{1,3})\\.(\\d{1,3})")));
    if (const auto match = dottedQuad.match(address); match.hasMatch()) {
        for (int group = 1; group <= 4; ++group) {
            if (match.captured(group).toInt() > 255)
                return false;
        }
        return true;
    }
    if (!address.contains(u':'))
        return false;
    QHostAddress parsed;
    return parsed.setAddress(address) && parsed.protocol() == QAbstractSocket::IPv6Protocol;
}

std::optional<webrtc::IceCandidate> candidate(const Json &data)
{
    const QString line = call_frames::dataText(data, "candidate");
    if (line.isEmpty() || line.toUtf8().size() > maxCandidateBytes)
        return std::nullopt;
    // "candidate:<foundation> <component> <transport> <priority> <address> <port> typ <type> ..."
    QString body = line;
    // Only the copy loses the "a=" prefix; the candidate returned at the end carries the line as
    // it came.
    if (body.startsWith(QLatin1String("a=")))
        body = body.mid(2);
    if (!body.startsWith(QLatin1String("candidate:")))
        return std::nullopt;
    const QStringList fields = body.split(u' ', Qt::SkipEmptyParts);
    if (fields.size() < 8 || fields.at(6) != QLatin1String("typ") || !isIpLiteral(fields.at(4)))
        return std::nullopt;

    const Json &index = json::member(data, "sdpMLineIndex");
    if (!index.is_number_integer())
        return std::nullopt;
    // Read as 64 bits and checked before the cast to int; narrowed first, 4294967296 could become
    // 0 and pass.
    const int64_t lineIndex = index.get<int64_t>();
    if (lineIndex < 0 || lineIndex > 1000)
        return std::nullopt;
    return webrtc::IceCandidate{line, call_frames::dataText(data, "sdpMid"), int(lineIndex)};
}

int mediaSectionCount(const QString &sdp)
{
    // The search below needs a line break before "m=", so a section on the very first line is
    // counted here.
    int count = sdp.startsWith(QLatin1String("m=")) ? 1 : 0;
    for (qsizetype at = sdp.indexOf(QLatin1String("\nm=")); at >= 0; at = sdp.indexOf(QLatin1String("\nm="), at + 1))
        ++count;
    return count;
}

bool hasVideoSection(const QString &sdp)
{
    bool inVideo = false;
    for (const QStringView line : QStringView(sdp).split(u'\n')) {
        const QStringView text = line.trimmed();
        if (text.startsWith(u"m=")) {
            // Set anew at each "m=" line, so a bundle-only attribute counts only within a video
            // section.
            inVideo = text.startsWith(u"m=video ");
            // "m=video " is 8 characters long, so the port is the first word behind it: "m=video 9
            // ..." gives "9". For other media the cut falls elsewhere, which is why inVideo is
            // tested before the port is used.
            const QStringView port = text.mid(8).split(u' ').value(0);
            if (inVideo && !port.isEmpty() && port != u"0")
                return true;
        } else if (inVideo && text == u"a=bundle-only") {
            return true; // port 0, but on the bundle's transport
        }
    }
    return false;
}

} // namespace remote_call_input
