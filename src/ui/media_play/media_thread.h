// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QObject;

// The threads the players live on, so that making, opening, stopping and destroying a pipeline
// never holds the UI thread. The players are made, driven and destroyed on one; their video
// sinks live on another, because Qt 6.4's video renderer makes the decoder wait for the sink's
// thread, and a pipeline stopped from that same thread waits out the renderer's timeout.
// Called from the UI thread only.
namespace media_thread {

// Objects living on the players' and on the sinks' thread: the targets of queued calls and the
// parents of what lives there. Both threads start on the first call after none or a stop; null
// without an application object.
QObject *players();
QObject *sinks();
// False before the first call and after stop(): a pointer to something on the threads may be
// dangling then.
bool running();
// Deletes what lives on the threads, on them, the players first, and ends the threads. The
// application object's destructor calls this.
void stop();

} // namespace media_thread
