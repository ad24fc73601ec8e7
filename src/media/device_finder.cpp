// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/device_finder.h"

#include <gst/gst.h>

namespace media {

namespace {

// Finds capture devices through a short-lived GstDeviceMonitor. The monitor is not started, so
// each call probes afresh, and an index holds only as long as the set of devices does not change.
// The caller owns the returned list and its devices.
GList *listDevices(const char *deviceClass)
{
    GstDeviceMonitor *monitor = gst_device_monitor_new();
    gst_device_monitor_add_filter(monitor, deviceClass, nullptr);
    GList *devices = gst_device_monitor_get_devices(monitor);
    gst_object_unref(monitor);
    return devices;
}

} // namespace

GstElement *deviceSource(const char *deviceClass, int index)
{
    GList *devices = listDevices(deviceClass);
    GList *device = index >= 0 ? g_list_nth(devices, guint(index)) : nullptr;
    // Must come before the list is freed, which drops the device's reference.
    GstElement *source = device ? gst_device_create_element(GST_DEVICE(device->data), nullptr) : nullptr;
    g_list_free_full(devices, gst_object_unref);
    return source;
}

int deviceCount(const char *deviceClass)
{
    GList *devices = listDevices(deviceClass);
    const int count = int(g_list_length(devices));
    g_list_free_full(devices, gst_object_unref);
    return count;
}

} // namespace media
