// SPDX-License-Identifier: GPL-3.0-or-later
// The backup's document reader against the JSON parser it promises to agree with: it accepts
// exactly the texts the parser takes as an object, and keeps the same members, files and rows.
#include "fuzz_support.h"

#include "core/errors.h"
#include "core/json.h"
#include "core/text.h"
#include "data/backup_document.h"

#include <string>

namespace {

// The equal counts, together with a lookup of each parsed name, leave no room for an extra file in
// the reader's result.
void compareFiles(const BackupDocument &document, const Json &files)
{
    fuzz::check(document.files.size() == files.size(), "a different number of files");
    std::optional<std::string> firstNonText;
    for (const auto &item : files.items()) {
        const auto found = document.files.find(item.key());
        fuzz::check(found != document.files.end(), "a file is missing");
        const BackupDocument::File &file = found->second;
        fuzz::check(file.isText == item.value().is_string(), "a file's kind differs");
        if (!file.isText) {
            // Keeps only the first name in the parser's order: for {"a":"","b":1,"c":null} this is
            // "b". The reader has to report the same one, or none when each value is a string.
            if (!firstNonText)
                firstNonText = item.key();
            continue;
        }
        // Text that is not strict base64 gives an empty optional here, and the reader's bytes must
        // compare equal to that as well.
        fuzz::check(file.bytes == text::fromBase64Strict(json::toQString(item.value())), "a file's bytes differ");
    }
    fuzz::check(document.firstNonText == firstNonText, "a different first file that is no text");
}

// Rows arrive one at a time through the callback and are gathered into an array, so a lost, added
// or reordered row shows up as a difference.
void compareTables(const BackupDocument &document, const Json &tables)
{
    for (const auto &item : tables.items()) {
        Json rows = Json::array();
        try {
            document.forEachRow(item.key().c_str(), [&](Json &row) { rows.push_back(row); });
        } catch (const JsonTypeError &) {
            // A refusal is right only for a member that is no array, such as "users":{}. An empty
            // array must come through without a throw and with no rows.
            fuzz::check(!item.value().is_array(), "an array of rows refused");
            continue;
        }
        fuzz::check(item.value().is_array() && rows == item.value(), "a table's rows differ");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray text = fuzz::bytes(data, size);
    std::optional<Json> parsed;
    try {
        parsed = json::parse(text);
    } catch (const FormatError &) {
    }
    std::optional<BackupDocument> document;
    try {
        document = BackupDocument::read(text);
    } catch (const FormatError &) {
    }
    // A text such as [1] parses but is no object, so the reader must refuse it.
    const bool parserTakesIt = parsed && parsed->is_object();
    fuzz::check(parserTakesIt == document.has_value(), "the reader and the parser disagree on the text");
    if (!document)
        return 0;
    // The agreement check and the return above mean that parsed holds an object here. The copy is
    // then reduced to what the reader should have kept in members.
    Json expected = *parsed;
    // contains comes first because operator[] on a mutable object would insert a missing key as
    // null and spoil the last comparison. A "files" that is no object, as in {"files":3}, is not
    // erased and so must appear among the reader's members.
    const bool filesObject = expected.contains("files") && expected["files"].is_object();
    fuzz::check(document->hasFiles == filesObject, "files taken for an object or not");
    if (filesObject) {
        compareFiles(*document, expected["files"]);
        expected.erase("files");
    }
    const bool tablesObject = expected.contains("tables") && expected["tables"].is_object();
    fuzz::check(document->hasTables == tablesObject, "tables taken for an object or not");
    if (tablesObject) {
        compareTables(*document, expected["tables"]);
        expected.erase("tables");
    }
    // Compared without order: a key repeated around "files" may move, which nothing reads.
    fuzz::check(nlohmann::json(document->members) == nlohmann::json(expected), "the reader keeps different members");
    return 0;
}
