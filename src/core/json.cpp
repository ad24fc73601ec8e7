// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/json.h"

#include "core/errors.h"

#include <limits>

namespace json {

namespace {

const Json &nullJson()
{
    static const Json value;
    return value;
}

[[noreturn]] void typeError(const char *key, const char *what)
{
    throw JsonTypeError(QString::fromUtf8(key) + QStringLiteral(": ") + QLatin1String(what));
}

// The member, or nullptr when absent; a container that is no object is itself a type error.
const Json *find(const Json &object, const char *key)
{
    if (!object.is_object())
        typeError(key, "not in an object");
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

const Json &required(const Json &object, const char *key)
{
    const Json *value = find(object, key);
    if (!value)
        typeError(key, "missing");
    return *value;
}

const Json *optional(const Json &object, const char *key)
{
    const Json *value = find(object, key);
    return value && !value->is_null() ? value : nullptr;
}

QString asString(const Json &value, const char *key)
{
    if (!value.is_string())
        typeError(key, "not a string");
    return QString::fromStdString(value.get_ref<const std::string &>());
}

int64_t asInt(const Json &value, const char *key)
{
    if (value.is_number_unsigned()) {
        const auto n = value.get<uint64_t>();
        if (n > uint64_t(std::numeric_limits<int64_t>::max()))
            typeError(key, "integer out of range");
        return int64_t(n);
    }
    if (!value.is_number_integer())
        typeError(key, "not an integer");
    return value.get<int64_t>();
}

} // namespace

Json parse(const QByteArray &bytes)
{
    try {
        return Json::parse(bytes.cbegin(), bytes.cend());
    } catch (const Json::exception &) { // syntax, bad UTF-8, a number out of range
        throw FormatError(QStringLiteral("bad_json"));
    }
}

QByteArray dump(const Json &value)
{
    return QByteArray::fromStdString(value.dump(-1, ' ', false, Json::error_handler_t::replace));
}

QByteArray dumpPretty(const Json &value, int indent)
{
    return QByteArray::fromStdString(value.dump(indent, ' ', false, Json::error_handler_t::replace));
}

QString toQString(const Json &text)
{
    if (!text.is_string())
        throw JsonTypeError(QStringLiteral("not a string"));
    return QString::fromStdString(text.get_ref<const std::string &>());
}

Json fromQString(const QString &text)
{
    return text.toStdString();
}

QString reqString(const Json &object, const char *key)
{
    return asString(required(object, key), key);
}

std::optional<QString> optString(const Json &object, const char *key)
{
    const Json *value = optional(object, key);
    if (!value)
        return std::nullopt;
    return asString(*value, key);
}

int64_t reqInt(const Json &object, const char *key)
{
    return asInt(required(object, key), key);
}

std::optional<int64_t> optInt(const Json &object, const char *key)
{
    const Json *value = optional(object, key);
    if (!value)
        return std::nullopt;
    return asInt(*value, key);
}

bool reqBool(const Json &object, const char *key)
{
    const Json &value = required(object, key);
    if (!value.is_boolean())
        typeError(key, "not a boolean");
    return value.get<bool>();
}

const Json &reqObject(const Json &object, const char *key)
{
    const Json &value = required(object, key);
    if (!value.is_object())
        typeError(key, "not an object");
    return value;
}

const Json &reqArray(const Json &object, const char *key)
{
    const Json &value = required(object, key);
    if (!value.is_array())
        typeError(key, "not an array");
    return value;
}

bool isExactlyTrue(const Json &object, const char *key)
{
    if (!object.is_object())
        return false;
    const auto it = object.find(key);
    return it != object.end() && it->is_boolean() && it->get<bool>();
}

const Json &member(const Json &object, const char *key)
{
    if (!object.is_object())
        return nullJson();
    const auto it = object.find(key);
    return it == object.end() ? nullJson() : *it;
}

} // namespace json
