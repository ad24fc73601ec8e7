// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/json.h"

#include <QByteArray>

#include <functional>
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

    // Every top-level member, "files" and "tables" included unless they are objects: then they
    // are in files and tables.
    Json members = Json::object();
    bool hasFiles = false;
    std::unordered_map<std::string, File> files;
    std::optional<std::string> firstNonText; // the first member of "files" that is no text

    // "tables" as an object: each table's rows stay text in the document until they are read,
    // one at a time (a tree of every row of a large workspace took gigabytes).
    bool hasTables = false;
    // Where in the text each table's value lies (offset, length): the last one of its name.
    std::unordered_map<std::string, std::pair<qsizetype, qsizetype>> tableSpans;
    QByteArray text; // kept only while there are tables to read

    // Accepts exactly what the JSON parser accepts as an object and keeps what it would keep
    // (a repeated key: the last value); anything else throws FormatError.
    static BackupDocument read(QByteArray text);

    // The table's rows in order, each as its own text; none when the table is absent. A table
    // that is no array throws the JsonTypeError that reading it as an array gives.
    void forEachRowText(const char *table, const std::function<void(const QByteArray &)> &each) const;
    // The same rows parsed, each the caller's to change.
    void forEachRow(const char *table, const std::function<void(Json &)> &each) const;
};
