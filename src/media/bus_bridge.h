// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gst/gst.h>

#include <QString>

#include <functional>
#include <memory>

namespace media {

class UiMailbox;

// Takes every message of a pipeline's bus on the thread that posts it and hands it to the
// mailbox's thread, where handler sees it. Nothing waits in GLib's main context.
void bridgeBus(GstElement *pipeline, std::shared_ptr<UiMailbox> mailbox, std::function<void(GstMessage *)> handler);
// Stops the handing-over; call before the pipeline's last reference goes.
void unbridgeBus(GstElement *pipeline);

// The text of an error or warning message, for the debug output.
QString messageText(GstMessage *message);

} // namespace media
