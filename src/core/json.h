// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <nlohmann/json.hpp>

// The one JSON type of the program: it keeps key order, which our formats fix.
using Json = nlohmann::ordered_json;

namespace json {

// Parses UTF-8 JSON; throws FormatError("bad_json") on malformed input.
Json parse(const QByteArray &bytes);
// Compact UTF-8 text.
QByteArray dump(const Json &value);
// Pretty text with the given indent (the settings file uses 2); reals keep their ".0".
QByteArray dumpPretty(const Json &value, int indent = 2);

QString toQString(const Json &text);          // throws JsonTypeError when not a string
Json fromQString(const QString &text);

// Strict readers of an object's members. A missing key or a wrong type throws JsonTypeError
// naming the key; "opt" readers give nullopt for a missing key or null. A container that is no
// object is a JsonTypeError too, except for isExactlyTrue (false) and member (null).
QString reqString(const Json &object, const char *key);
std::optional<QString> optString(const Json &object, const char *key);
int64_t reqInt(const Json &object, const char *key);      // integers only, 64-bit
std::optional<int64_t> optInt(const Json &object, const char *key);
bool reqBool(const Json &object, const char *key);
const Json &reqObject(const Json &object, const char *key);
const Json &reqArray(const Json &object, const char *key);
// True only when the member exists and holds the boolean true (1 and "true" do not count).
bool isExactlyTrue(const Json &object, const char *key);
// The member as given, or null when absent.
const Json &member(const Json &object, const char *key);

} // namespace json
