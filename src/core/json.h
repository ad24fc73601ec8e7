// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>
#include <nlohmann/json.hpp>

// The one JSON type of the program: it keeps key order, which our formats fix.
using Json = nlohmann::ordered_json;

namespace json {

// The deepest nesting of arrays and objects that parse() takes. Copies and comparisons of a
// value recurse once per level, so outside input deeper than this could overflow the stack; our
// own documents stay below ten levels.
inline constexpr int maxDepth = 64;

// Parses UTF-8 JSON; throws FormatError("bad_json") on malformed input, on anything after the
// text (a NUL byte included) and on nesting deeper than maxDepth. A value cut out of a larger
// text counts the containers around it as enclosingDepth. Objects are built in time linear in
// their members; a repeated key keeps its first place and takes its last value.
Json parse(const QByteArray &bytes, int enclosingDepth = 0);
// Accepts and refuses exactly what parse() does, without building the value.
void validate(const QByteArray &bytes, int enclosingDepth = 0);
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

// An object made member by member in linear time, whatever its size (the order-keeping object
// looks every new key up among all earlier ones): a repeated key keeps its first place and
// takes its last value, as parse() does.
class ObjectBuilder
{
public:
    // The place of key's value; null when the key is new.
    Json &operator[](std::string key);
    // The object with its members in order; the builder is left empty.
    Json take();

private:
    std::vector<std::pair<std::string, Json>> _members;
    std::unordered_map<std::string, size_t> _index; // made once the object is no longer small
};

} // namespace json
