// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

typedef struct _GstElement GstElement;

namespace media {

// A source element for the device at index among those of a class ("Audio/Source",
// "Video/Source") that GstDeviceMonitor lists; null when there is no such device. May probe
// hardware: call off the UI thread.
GstElement *deviceSource(const char *deviceClass, int index);
inline GstElement *firstDeviceSource(const char *deviceClass)
{
    return deviceSource(deviceClass, 0);
}
// How many devices of the class GstDeviceMonitor lists. May probe hardware, like the above.
int deviceCount(const char *deviceClass);
inline bool hasDevice(const char *deviceClass)
{
    return deviceCount(deviceClass) > 0;
}

} // namespace media
