// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gst/gst.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace media {

// The samples of one appsink, handed on its streaming thread to whoever is attached at that
// moment: the renderers showing a track and the peer connections sending it.
class SampleFanout : public std::enable_shared_from_this<SampleFanout>
{
public:
    using Consumer = std::function<void(GstSample *)>;

    explicit SampleFanout(bool audio) : _audio(audio) { }

    int attach(Consumer consumer);
    void detach(int id);
    void deliver(GstSample *sample);
    // A silenced source delivers silence or black frames in place of its own.
    void setSilenced(bool silenced) { _silenced = silenced; }
    bool silenced() const { return _silenced; }
    // The appsink's samples come here (and keep this object alive) until the sink is disposed.
    void listenTo(GstElement *appsink);

private:
    void _deliverToAll(GstSample *sample);

    const bool _audio;
    std::atomic<bool> _silenced { false };
    std::mutex _mutex;
    std::map<int, std::shared_ptr<Consumer>> _consumers;
    int _nextId = 1;
};

// Something whose frames or audio a consumer can attach to: capture and remote tracks.
class SampleSource
{
public:
    virtual ~SampleSource() = default;
    virtual std::shared_ptr<SampleFanout> samples() const = 0;
};

} // namespace media
