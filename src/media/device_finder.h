// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

typedef struct _GstElement GstElement;

namespace media {

// A source element for the first device of a class ("Audio/Source", "Video/Source") that
// GstDeviceMonitor lists; null when there is none. May probe hardware: call off the UI thread.
GstElement *firstDeviceSource(const char *deviceClass);

} // namespace media
