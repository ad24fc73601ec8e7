// SPDX-License-Identifier: GPL-3.0-or-later
#include "crafted_inputs.h"

#include "fuzz_support.h"

#include "core/gzip.h"

#include <QDir>
#include <QFile>

namespace {

// Nesting levels of the deep inputs: a reader that calls itself once per level would need 100,000
// nested calls.
constexpr int depth = 100000;

// Writes one input as <folder>/<harness>/<name>.gz, replacing an older file. The gzip layer
// belongs to the stored file, not to the input, so it has to be unpacked before a harness gets the
// bytes; the inflate bomb is therefore packed twice.
void put(const QString &folder, const char *harness, const char *name, const QByteArray &bytes)
{
    const QDir dir(QDir(folder).filePath(QLatin1String(harness)));
    // Opening a file does not create its folder, so the harness folder and its parents are made
    // first.
    dir.mkpath(QStringLiteral("."));
    QFile file(dir.filePath(QLatin1String(name) + QStringLiteral(".gz")));
    const QByteArray packed = gzip::compress(bytes, 9);
    fuzz::check(file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(packed) == packed.size(),
                "cannot write a crafted input");
}

QByteArray deepArray()
{
    return QByteArray(depth, '[') + QByteArray(depth, ']');
}

QByteArray deepObject()
{
    // With a depth of 2 this would give {"a":{"a":null}}: the innermost value is null, then come
    // as many closing braces as there were opening ones.
    QByteArray text;
    for (int i = 0; i < depth; ++i)
        text += "{\"a\":";
    return text + "null" + QByteArray(depth, '}');
}

// {"0":0,"1":0,...,"255r":0}: short keys, since every one of them is new to the compressor.
QByteArray manyKeys(int count)
{
    QByteArray text = "{";
    for (int i = 0; i < count; ++i)
        text += (i ? ",\"" : "\"") + QByteArray::number(i, 36) + "\":0";
    return text + "}";
}

// The bytes of a gzip stream that inflates to more than 2 GB of zeros.
QByteArray inflateBomb()
{
    // 2200 blocks of 1 MiB are 2,306,867,200 bytes, more than a signed 32-bit size can hold.
    // Adding the same block again and again keeps only one block of zeros in memory.
    QByteArray stream;
    gzip::Compressor compressor(stream, 9);
    const QByteArray zeros(1 << 20, '\0');
    for (int i = 0; i < 2200; ++i)
        compressor.add(zeros);
    // The stream is complete only after finish, so it must come before the return.
    compressor.finish();
    return stream;
}

// bio is inserted as raw JSON without quotes, so a nested array or object can stand as the
// column's value.
QByteArray backupWithUserRow(const QByteArray &bio)
{
    return R"({"version":1,"created_at":"2025-01-31T09:05:07.123Z","tables":{"users":[{"id":"u1","bio":)" + bio
           + R"(}]},"files":{}})";
}

} // namespace

void writeCraftedInputs(const QString &folder)
{
    const QByteArray array = deepArray();
    const QByteArray object = deepObject();
    for (const char *harness : {"json_readers", "e2e_payload", "settings_file", "server_objects", "backup_document"}) {
        put(folder, harness, "deep_array", array);
        put(folder, harness, "deep_object", object);
        // The deep value stands once before and once after a plain member, so a reader meets it
        // both at the start and after it has already taken something.
        put(folder, harness, "deep_array_first", "{\"a\":" + array + ",\"b\":1}");
        put(folder, harness, "deep_object_last", "{\"b\":1,\"a\":" + object + "}");
    }
    // The one parser reads every outside text: one copy of this large input is enough.
    put(folder, "e2e_payload", "many_keys", manyKeys(100000));
    // The explicit length keeps the NUL and the x after it; built from the C string alone, the
    // array would end at "{}".
    for (const char *harness : {"json_readers", "backup_document", "e2e_payload"})
        put(folder, harness, "bytes_after_text", QByteArray("{}\0x", 4));

    put(folder, "backup_restore", "deep_row_value", backupWithUserRow(array));
    put(folder, "backup_restore", "deep_row_object", backupWithUserRow(object));
    put(folder, "backup_restore", "deep_first_member", "{\"a\":" + array + R"(,"version":1,"tables":{},"files":{}})");
    // This input already starts with the gzip magic bytes, so the backup_restore harness seals it
    // without compressing it again and the restore has to inflate it.
    put(folder, "backup_restore", "inflate_bomb", inflateBomb());
    put(folder, "gzip_inflate", "inflate_bomb", inflateBomb());

    put(folder, "realtime_frames", "deep_call", R"({"type":"call","data":)" + array + "}");
    // With "type" last, the deep value has to be passed before the kind of frame is known.
    put(folder, "realtime_frames", "deep_call_first", R"({"data":)" + object + R"(,"type":"call"})");
    put(folder, "realtime_frames", "deep_event", R"({"type":"event","event":{"payload":)" + array + "}}");

    // One folder listing 20,000 chat ids, each three times.
    QByteArray ids;
    for (int i = 0; i < 60000; ++i)
        ids += (i ? ",\"" : "\"") + QByteArray::number(i / 3, 36) + "\"";
    put(folder, "settings_file", "many_folder_chats",
        R"({"folders":[{"id":"f1","name":"many","direct":false,"groups":false,"unread_only":false,"chats":[)" + ids
            + "]}]}");

    // The line break inside the raw string is part of the input: pin_record takes 1234 before it
    // as the PIN and the rest as the record. The value of "it" is the largest signed 32-bit
    // number.
    put(folder, "pin_record", "too_many_rounds",
        R"(1234
{"v":1,"salt":"AAAAAAAAAAAAAAAAAAAAAA==","hash":"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=","it":2147483647})");
}
