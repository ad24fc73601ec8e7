// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "media/webrtc.h"

namespace media {

// Holds a label and shared ownership of its tracks. addTrack skips null and duplicates; dispose
// empties the list before it stops the tracks, so a second call finds none.
class Stream final : public webrtc::MediaStream
{
public:
    explicit Stream(QString label) : _label(std::move(label)) { }

    QString label() const override { return _label; }
    QList<std::shared_ptr<webrtc::MediaTrack>> tracks() const override { return _tracks; }
    void addTrack(std::shared_ptr<webrtc::MediaTrack> track) override;
    // Stops every track, one after the other.
    QCoro::Task<void> dispose() override;

private:
    QString _label;
    QList<std::shared_ptr<webrtc::MediaTrack>> _tracks;
};

} // namespace media
