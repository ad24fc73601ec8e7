// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QCoro/QCoroTask>

typedef struct _GstElement GstElement;

namespace media {

// Initialises GStreamer once for the process, on a worker: the first registry scan takes about
// half a second, which the UI thread must not spend. Call on the UI thread; later calls wait for
// the same start. Throws MediaError("gstreamer_unavailable") when GStreamer cannot start.
QCoro::Task<void> ensureStarted();
bool started();

// A new top-level pipeline, counted until its last reference goes.
GstElement *newPipeline(const char *name);
// How many pipelines of this layer still exist: zero once every call and capture is released.
int livePipelines();

} // namespace media
