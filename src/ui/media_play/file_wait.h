// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QMetaObject>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

class AttachmentFiles;
class QObject;

// Finds the attachment's file for a player: its own local file at once, else the chat's files
// fetch it (whatever its size: the user asked to play it). `done` runs once, with the path or
// none, unless context goes first. The connection returned is the wait; disconnecting drops it.
QMetaObject::Connection whenFileReady(AttachmentFiles *files, const QVariantMap &attachment, QObject *context,
                                      std::function<void(std::optional<QString>)> done);
