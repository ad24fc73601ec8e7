// SPDX-License-Identifier: GPL-3.0-or-later
// The JSON parser and the strict member readers: anything is refused with FormatError or
// JsonTypeError, nothing is accepted after the text, an accepted text writes back to text that parses to the same value, and each
// reader agrees with the member's kind.
#include "fuzz_support.h"

#include "core/errors.h"
#include "core/json.h"

#include <string>

namespace {

template<typename Read>
bool reads(Read read)
{
    try {
        read();
        return true;
    } catch (const JsonTypeError &) {
        return false;
    }
}

void readMembers(const Json &object)
{
    for (const auto &item : object.items()) {
        const std::string &key = item.key();
        // The readers take the program's own literal keys; one holding a NUL cannot be named so.
        if (key.find('\0') != std::string::npos)
            continue;
        const char *name = key.c_str();
        const Json &value = item.value();
        fuzz::check(reads([&] { json::reqString(object, name); }) == value.is_string(), "reqString");
        fuzz::check(reads([&] { json::reqBool(object, name); }) == value.is_boolean(), "reqBool");
        fuzz::check(reads([&] { json::reqObject(object, name); }) == value.is_object(), "reqObject");
        fuzz::check(reads([&] { json::reqArray(object, name); }) == value.is_array(), "reqArray");
        reads([&] { json::reqInt(object, name); });
        reads([&] { json::optInt(object, name); });
        reads([&] { json::optString(object, name); });
        fuzz::check(json::isExactlyTrue(object, name) == (value.is_boolean() && value.get<bool>()), "isExactlyTrue");
        // Keys with a NUL byte are not reachable by a C string: the lookup finds another or none.
        if (key.find('\0') == std::string::npos)
            fuzz::check(&json::member(object, name) == &value || object.count(key) > 1, "member");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Json value;
    try {
        value = json::parse(fuzz::bytes(data, size));
    } catch (const FormatError &) {
        return 0;
    }
    // No JSON text holds a NUL byte, not even in a string: accepting one took bytes after the text.
    fuzz::check(!QByteArrayView(reinterpret_cast<const char *>(data), qsizetype(size)).contains('\0'),
                "bytes after the JSON text are accepted");
    const QByteArray text = json::dump(value);
    fuzz::check(json::parse(text) == value, "dump does not parse back to the same value");
    if (value.is_object())
        readMembers(value);
    if (value.is_string())
        fuzz::check(json::fromQString(json::toQString(value)) == value, "string through QString");
    return 0;
}
