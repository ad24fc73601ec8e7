// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Offers shaped like the ones browsers make (their payload numbers, their codec lists, red,
// rtx, ulpfec, telephone-event, header extensions), written by hand for the tests.

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace browser_offers {

// Builds SDP offers as text and pairs each with what an answerer should find in it. A Section
// holds the parts of a media section that differ, and offerText() adds the session header and the
// lines common to all sections. The chrome and firefox functions return full sections, which
// rows() combines with smaller ones written for a single edge case. Each row also states the
// expected Opus and VP8 payload numbers and the outcome of answering. Everything is built anew on
// each call, so no state is shared.
struct Section
{
    QString kind;
    // Payload numbers as they stand on the m-line, separated by spaces. Their order is the
    // offerer's preference, and a number missing here is not offered even if an attribute
    // describes it.
    QString formats;
    // Each without the leading "a=" and the line end; offerText() adds both.
    QStringList attributes;
    // Gives the section port 0 and leaves it out of the BUNDLE group, which is how a section is
    // turned down.
    bool disabled = false;
    bool bundleOnly = false; // port 0 too, but on the bundle's transport
};

// Writes the sections in list order and uses the index as the mid. For two sections with the
// second disabled, the group line is "BUNDLE 0", yet the block for mid 1 is still written, on port
// 0.
inline QString offerText(const QList<Section> &sections)
{
    // Collected in a pass of its own because the group line stands in the header, ahead of the
    // sections. A bundle-only section stays in the group, since it uses the bundle's transport.
    QStringList bundled;
    for (int i = 0; i < sections.size(); ++i) {
        if (!sections[i].disabled)
            bundled.append(QString::number(i));
    }
    QString sdp = QStringLiteral("v=0\r\no=- 4611731400430051336 2 IN IP4 127.0.0.1\r\ns=-\r\nt=0 0\r\n"
                                 "a=group:BUNDLE %1\r\na=msid-semantic: WMS browser\r\n")
                      .arg(bundled.join(u' '));
    for (int i = 0; i < sections.size(); ++i) {
        const Section &section = sections[i];
        // The first arg() call fills %1 to %3 in one go; the second fills %4, by then the lowest
        // marker left, with the index. Port 9 is the usual placeholder while candidates are still
        // to come.
        sdp += QStringLiteral("m=%1 %2 UDP/TLS/RTP/SAVPF %3\r\nc=IN IP4 0.0.0.0\r\na=rtcp:9 IN IP4 0.0.0.0\r\n"
                              "a=ice-ufrag:q7Xe\r\na=ice-pwd:V6mXzKpT4bQe9rWnYhs2LcJd\r\na=ice-options:trickle\r\n"
                              "a=fingerprint:sha-256 "
                              "4A:1F:0C:93:5B:E2:77:D8:16:AF:3C:60:9E:21:B4:58:CD:07:F1:6A:92:3E:C5:48:BB:70:1D:E9:24:86:5F:0A\r\n"
                              "a=setup:actpass\r\na=mid:%4\r\na=sendrecv\r\na=rtcp-mux\r\n")
                   .arg(section.kind, section.disabled || section.bundleOnly ? QStringLiteral("0") : QStringLiteral("9"),
                        section.formats)
                   .arg(i);
        // This line tells a port 0 that means "use the bundle" from one that means "turned down".
        if (section.bundleOnly)
            sdp += QStringLiteral("a=bundle-only\r\n");
        for (const QString &attribute : section.attributes)
            sdp += QStringLiteral("a=") + attribute + QStringLiteral("\r\n");
        // Numbered from 1000 by index, so two sections never share an SSRC: the first gets 1000,
        // the second 1001.
        sdp += QStringLiteral("a=ssrc:%1 cname:browser\r\n").arg(1000 + i);
    }
    return sdp;
}

// Opus is 111 and comes first. The red entry 63 carries 111 inside it, and telephone-event appears
// twice because it is listed per clock rate, 110 for 48000 and 126 for 8000.
inline Section chromeAudio()
{
    return { QStringLiteral("audio"), QStringLiteral("111 63 9 0 8 13 110 126"),
             { QStringLiteral("extmap:1 urn:ietf:params:rtp-hdrext:ssrc-audio-level"), QStringLiteral("rtpmap:111 opus/48000/2"),
               QStringLiteral("rtcp-fb:111 transport-cc"), QStringLiteral("fmtp:111 minptime=10;useinbandfec=1"),
               QStringLiteral("rtpmap:63 red/48000/2"), QStringLiteral("fmtp:63 111/111"), QStringLiteral("rtpmap:9 G722/8000"),
               QStringLiteral("rtpmap:0 PCMU/8000"), QStringLiteral("rtpmap:8 PCMA/8000"), QStringLiteral("rtpmap:13 CN/8000"),
               QStringLiteral("rtpmap:110 telephone-event/48000"), QStringLiteral("rtpmap:126 telephone-event/8000") } };
}

// VP8 is 96. Each rtx entry names the codec it resends through apt, for example 97 for 96 and 103
// for 102, so an rtx number must never be taken for the codec itself.
inline Section chromeVideo()
{
    return { QStringLiteral("video"), QStringLiteral("96 97 102 103 98 99 35 36 116 117"),
             { QStringLiteral("rtpmap:96 VP8/90000"), QStringLiteral("rtcp-fb:96 goog-remb"), QStringLiteral("rtcp-fb:96 nack"),
               QStringLiteral("rtcp-fb:96 nack pli"), QStringLiteral("rtpmap:97 rtx/90000"), QStringLiteral("fmtp:97 apt=96"),
               QStringLiteral("rtpmap:102 H264/90000"),
               QStringLiteral("fmtp:102 level-asymmetry-allowed=1;packetization-mode=1;profile-level-id=42001f"),
               QStringLiteral("rtpmap:103 rtx/90000"), QStringLiteral("fmtp:103 apt=102"), QStringLiteral("rtpmap:98 VP9/90000"),
               QStringLiteral("fmtp:98 profile-id=0"), QStringLiteral("rtpmap:99 rtx/90000"), QStringLiteral("fmtp:99 apt=98"),
               QStringLiteral("rtpmap:35 AV1/90000"), QStringLiteral("rtpmap:36 rtx/90000"), QStringLiteral("fmtp:36 apt=35"),
               QStringLiteral("rtpmap:116 red/90000"), QStringLiteral("rtpmap:117 ulpfec/90000") } };
}

// Opus is 109 here, not 111, so an answerer has to read the number from the rtpmap line. G722 also
// spells out its channel count, "8000/1", which a parser must accept.
inline Section firefoxAudio()
{
    return { QStringLiteral("audio"), QStringLiteral("109 9 0 8 101"),
             { QStringLiteral("rtpmap:109 opus/48000/2"), QStringLiteral("fmtp:109 maxplaybackrate=48000;stereo=1;useinbandfec=1"),
               QStringLiteral("rtpmap:9 G722/8000/1"), QStringLiteral("rtpmap:0 PCMU/8000"), QStringLiteral("rtpmap:8 PCMA/8000"),
               QStringLiteral("rtpmap:101 telephone-event/8000"), QStringLiteral("fmtp:101 0-15") } };
}

// VP8 is 120, and its rtx is 124, not the next number. H264 is listed twice, as 126 and 97, so one
// codec name can have several payload numbers.
inline Section firefoxVideo()
{
    return { QStringLiteral("video"), QStringLiteral("120 124 121 125 126 127 97 98"),
             { QStringLiteral("rtpmap:120 VP8/90000"), QStringLiteral("fmtp:120 max-fs=12288;max-fr=60"),
               QStringLiteral("rtcp-fb:120 nack"), QStringLiteral("rtcp-fb:120 nack pli"), QStringLiteral("rtcp-fb:120 ccm fir"),
               QStringLiteral("rtpmap:124 rtx/90000"), QStringLiteral("fmtp:124 apt=120"), QStringLiteral("rtpmap:121 VP9/90000"),
               QStringLiteral("fmtp:121 max-fs=12288;max-fr=60"), QStringLiteral("rtpmap:125 rtx/90000"),
               QStringLiteral("fmtp:125 apt=121"), QStringLiteral("rtpmap:126 H264/90000"),
               QStringLiteral("fmtp:126 profile-level-id=42e01f;level-asymmetry-allowed=1;packetization-mode=1"),
               QStringLiteral("rtpmap:127 rtx/90000"), QStringLiteral("fmtp:127 apt=126"), QStringLiteral("rtpmap:97 H264/90000"),
               QStringLiteral("rtpmap:98 rtx/90000"), QStringLiteral("fmtp:98 apt=97") } };
}

// One offer and what it lets an answerer send. outcome: what answering it with a microphone
// (and a camera when camera is set) gives; empty where webrtcbin is not asked.
struct Row
{
    const char *name;
    QString sdp;
    // The payload number to send Opus with; empty when the offer has no usable Opus.
    std::optional<int> opus;
    // The same for VP8. It can be empty while videoOffered is true, when the video section has
    // only other codecs.
    std::optional<int> vp8;
    // False when there is no video section, and also when there is one that was turned down.
    bool videoOffered;
    bool camera;
    QString outcome;
};

// The rows are filled by position, so a change to the order of Row's fields has to be made in each
// row too.
inline QList<Row> rows()
{
    const QString done = QStringLiteral("done");
    const Section audioWithoutOpus { QStringLiteral("audio"), QStringLiteral("9 0 8"),
                                     { QStringLiteral("rtpmap:9 G722/8000"), QStringLiteral("rtpmap:0 PCMU/8000"),
                                       QStringLiteral("rtpmap:8 PCMA/8000") } };
    const Section videoWithoutVp8 { QStringLiteral("video"), QStringLiteral("102 103 98"),
                                    { QStringLiteral("rtpmap:102 H264/90000"), QStringLiteral("rtpmap:103 rtx/90000"),
                                      QStringLiteral("fmtp:103 apt=102"), QStringLiteral("rtpmap:98 VP9/90000") } };
    // VP8 stands last on the m-line, so taking the first format would pick H264, 102, instead of
    // 100.
    Section vp8Last { QStringLiteral("video"), QStringLiteral("102 98 100"),
                      { QStringLiteral("rtpmap:102 H264/90000"), QStringLiteral("rtpmap:98 VP9/90000"),
                        QStringLiteral("rtpmap:100 VP8/90000") } };
    // The rtx entry precedes its codec: 101 points to 100 through apt, and 100 is the number
    // expected.
    const Section rtxFirst { QStringLiteral("video"), QStringLiteral("101 100"),
                             { QStringLiteral("rtpmap:101 rtx/90000"), QStringLiteral("fmtp:101 apt=100"),
                               QStringLiteral("rtpmap:100 VP8/90000") } };
    // Both entries before Opus can mislead: red refers to 104 in its fmtp, and "multiopus" ends in
    // "opus". Only a match on the whole name skips 63 and 107 and gives 104.
    const Section redAndMultiopusFirst { QStringLiteral("audio"), QStringLiteral("63 107 104"),
                                         { QStringLiteral("rtpmap:63 red/48000/2"), QStringLiteral("fmtp:63 104/104"),
                                           QStringLiteral("rtpmap:107 multiopus/48000/6"),
                                           QStringLiteral("rtpmap:104 opus/48000/2") } };
    // SDP codec names are compared without regard to case, so "OPUS" here and "vp8" below must
    // both be found.
    const Section upperCase { QStringLiteral("audio"), QStringLiteral("100"), { QStringLiteral("rtpmap:100 OPUS/48000/2") } };
    const Section lowerCaseVp8 { QStringLiteral("video"), QStringLiteral("101"), { QStringLiteral("rtpmap:101 vp8/90000") } };
    // The rtpmap names Opus, the m-line does not list it.
    const Section opusNotListed { QStringLiteral("audio"), QStringLiteral("0 8"),
                                  { QStringLiteral("rtpmap:111 opus/48000/2"), QStringLiteral("rtpmap:0 PCMU/8000"),
                                    QStringLiteral("rtpmap:8 PCMA/8000") } };
    // The name matches but the clock does not: Opus in RTP is declared as 48000/2, so this entry
    // does not count.
    const Section opusWrongClock { QStringLiteral("audio"), QStringLiteral("111"), { QStringLiteral("rtpmap:111 opus/16000/1") } };
    // The full Chrome section with only the flag changed, so its VP8 line is still in the text.
    // The row expects no VP8 number, which shows that port 0 outweighs the codec list.
    Section videoTurnedDown = chromeVideo();
    videoTurnedDown.disabled = true;
    // Port 0 as well, but with the bundle-only line, so this row expects VP8 120 and offered
    // video.
    Section bundleOnlyVideo = firefoxVideo();
    bundleOnlyVideo.bundleOnly = true;

    // Missing Opus fails even without a camera. Missing VP8 fails only when there is a camera to
    // send: the same offer gives no_vp8 with camera true and "done" with camera false.
    return {
        { "Chrome, voice and video", offerText({ chromeAudio(), chromeVideo() }), 111, 96, true, true, done },
        { "Chrome, voice only", offerText({ chromeAudio() }), 111, std::nullopt, false, false, done },
        { "Firefox, voice and video", offerText({ firefoxAudio(), firefoxVideo() }), 109, 120, true, true, done },
        { "video first", offerText({ firefoxVideo(), firefoxAudio() }), 109, 120, true, true, done },
        { "VP8 after H264 and VP9", offerText({ chromeAudio(), vp8Last }), 111, 100, true, true, done },
        { "rtx listed before VP8", offerText({ firefoxAudio(), rtxFirst }), 109, 100, true, true, done },
        { "red and multiopus before Opus", offerText({ redAndMultiopusFirst }), 104, std::nullopt, false, false, done },
        { "names in other cases", offerText({ upperCase, lowerCaseVp8 }), 100, 101, true, true, done },
        { "no Opus", offerText({ audioWithoutOpus, chromeVideo() }), std::nullopt, 96, true, true,
          QStringLiteral("MediaError(no_opus)") },
        { "Opus only in an rtpmap line", offerText({ opusNotListed }), std::nullopt, std::nullopt, false, false,
          QStringLiteral("MediaError(no_opus)") },
        { "Opus at 16 kHz", offerText({ opusWrongClock }), std::nullopt, std::nullopt, false, false,
          QStringLiteral("MediaError(no_opus)") },
        { "video without VP8, with a camera", offerText({ chromeAudio(), videoWithoutVp8 }), 111, std::nullopt, true, true,
          QStringLiteral("MediaError(no_vp8)") },
        { "video without VP8, voice only", offerText({ chromeAudio(), videoWithoutVp8 }), 111, std::nullopt, true, false, done },
        { "video bundle-only on port 0", offerText({ firefoxAudio(), bundleOnlyVideo }), 109, 120, true, true, done },
        { "video turned down", offerText({ chromeAudio(), videoTurnedDown }), 111, std::nullopt, false, true, QString() },
        { "not SDP", QStringLiteral("hello"), std::nullopt, std::nullopt, false, false, QString() },
    };
}

} // namespace browser_offers
