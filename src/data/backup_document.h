// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/json.h"

#include <QByteArray>

#include <optional>
#include <string>
#include <unordered_map>

// A backup's JSON document read for a restore. The attachment files make up nearly all of its
// bytes; building them as JSON strings would cost more than the rest of the restore, so the
// "files" object is scanned by hand and its texts decoded straight from the document.
struct BackupDocument
{
    struct File
    {
        bool isText = false;
        std::optional<QByteArray> bytes; // nullopt: not strict base64 (an error only when used)
    };

    // Every top-level member, "files" included unless it is an object: then it is in files.
    Json members = Json::object();
    bool hasFiles = false;
    std::unordered_map<std::string, File> files;
    std::optional<std::string> firstNonText; // the first member of "files" that is no text

    // Accepts exactly what the JSON parser accepts as an object and keeps what it would keep
    // (a repeated key: the last value); anything else throws FormatError.
    static BackupDocument read(const QByteArray &text);
};
