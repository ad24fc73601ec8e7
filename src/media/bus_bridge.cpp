// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/bus_bridge.h"

#include "media/ui_mailbox.h"

#include <QString>

namespace media {

namespace {

// Moves bus messages from GStreamer's posting threads to the mailbox's thread. bridgeBus gives the
// bus a Route as its sync handler's data; onMessage posts each message with a share of the handler
// and drops it from the bus. The bus owns the Route and frees it through freeRoute once the
// handler is replaced.
struct Route
{
    std::shared_ptr<UiMailbox> mailbox;
    std::shared_ptr<std::function<void(GstMessage *)>> handler;
};

GstBusSyncReply onMessage(GstBus *, GstMessage *message, gpointer data)
{
    const auto *route = static_cast<Route *>(data);
    // Shared, so a call already posted can still run after unbridgeBus has freed the route.
    const auto handler = route->handler;
    // The message is taken over (dropped from the bus below) and released after its handler.
    std::shared_ptr<GstMessage> held(message, &gst_message_unref);
    route->mailbox->post([handler, held] { (*handler)(held.get()); });
    return GST_BUS_DROP;
}

void freeRoute(gpointer data)
{
    delete static_cast<Route *>(data);
}

} // namespace

void bridgeBus(GstElement *pipeline, std::shared_ptr<UiMailbox> mailbox, std::function<void(GstMessage *)> handler)
{
    GstBus *bus = gst_element_get_bus(pipeline);
    auto *route = new Route { std::move(mailbox), std::make_shared<std::function<void(GstMessage *)>>(std::move(handler)) };
    gst_bus_set_sync_handler(bus, &onMessage, route, &freeRoute);
    gst_object_unref(bus);
}

void unbridgeBus(GstElement *pipeline)
{
    GstBus *bus = gst_element_get_bus(pipeline);
    gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
    // A message posted after the handler went would queue on the bus; flushing discards it and
    // those that follow.
    gst_bus_set_flushing(bus, TRUE);
    gst_object_unref(bus);
}

QString messageText(GstMessage *message)
{
    GError *error = nullptr;
    gchar *debug = nullptr;
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR)
        gst_message_parse_error(message, &error, &debug);
    else if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_WARNING)
        gst_message_parse_warning(message, &error, &debug);
    // Other message types leave error null and give an empty text.
    QString text = error ? QString::fromUtf8(error->message) : QString();
    g_clear_error(&error);
    g_free(debug);
    return text;
}

} // namespace media
