// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "media/facility.h"
#include "media/peer_connection.h"

#include <QList>
#include <QObject>

#include <atomic>
#include <memory>

// Two peer connections of this process wired to each other the way the call logic wires them
// through the server: the test carries offers, answers and candidates, candidates waiting
// until the receiving side has a remote description. Host candidates on 127.0.0.1 only, no
// STUN, synthetic sources with a different tone at each end.
class LoopbackCall : public QObject
{
    Q_OBJECT

public:
    struct End
    {
        std::unique_ptr<media::Facility> facility;
        std::unique_ptr<media::PeerConnection> peer;
        std::shared_ptr<webrtc::MediaStream> local;
        QList<webrtc::IceCandidate> waiting; // from the other end, before a remote description
        QList<std::shared_ptr<webrtc::MediaTrack>> remoteTracks;
        webrtc::PeerState state = webrtc::PeerState::New;
        std::shared_ptr<std::atomic<int>> remoteFrames = std::make_shared<std::atomic<int>>(0);
    };

    // Video at the given size and rate; small by default, to spare the CPU.
    explicit LoopbackCall(int width = 320, int height = 180, int frameRate = 15);
    ~LoopbackCall() override;

    // Captures audio at both ends and adds it to both connections.
    void addAudio();
    // Captures video at one end and adds the track to its connection (and its local stream).
    void addVideo(End &end);
    // One offer and answer, the candidates that waited delivered after each remote description.
    void negotiate(End &offerer, End &answerer);
    bool connected() const;
    // Closes both connections and releases the captures.
    void hangUp();

    End a;
    End b;
    // Candidates a connection refused: a correct wiring has none.
    QStringList candidateErrors;

private:
    void _negotiate(End &offerer, End &answerer);
    void _wire(End &from, End &to);
    void _deliver(End &to, const webrtc::IceCandidate &candidate);
    void _flush(End &to);
};
