// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/device_finder.h"

#include <gst/gst.h>

namespace media {

GstElement *firstDeviceSource(const char *deviceClass)
{
    GstDeviceMonitor *monitor = gst_device_monitor_new();
    gst_device_monitor_add_filter(monitor, deviceClass, nullptr);
    GList *devices = gst_device_monitor_get_devices(monitor);
    GstElement *source = devices ? gst_device_create_element(GST_DEVICE(devices->data), nullptr) : nullptr;
    g_list_free_full(devices, gst_object_unref);
    gst_object_unref(monitor);
    return source;
}

} // namespace media
