// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/request_fields.h"

#include "server/server_state.h"

namespace request_fields {

namespace {

// Reads typed fields from a JSON body and throws a 400 ServerError naming the key when one does
// not fit. The keyed readers all end in find(), which treats an explicit null like a missing key:
// the optional readers return nullopt for it, the others refuse it. A value of the wrong type is
// refused even where the field is optional.
[[noreturn]] void bad(const char *key)
{
    throw ServerError{400, QStringLiteral("bad_request"), Json{{"field", key}}};
}

const Json *find(const Json &body, const char *key)
{
    if (!body.is_object())
        bad(key);
    const auto it = body.find(key);
    if (it == body.end() || it->is_null())
        return nullptr;
    // Points into body, as does the reference array() returns, so body must outlive both.
    return &*it;
}

} // namespace

const Json &object(const Json &body)
{
    if (!body.is_object())
        bad("body");
    return body;
}

QString text(const Json &body, const char *key)
{
    const auto value = optText(body, key);
    if (!value)
        bad(key);
    return *value;
}

std::optional<QString> optText(const Json &body, const char *key)
{
    const Json *value = find(body, key);
    if (!value)
        return std::nullopt;
    if (!value->is_string())
        bad(key);
    return QString::fromStdString(value->get<std::string>());
}

int64_t integer(const Json &body, const char *key)
{
    const auto value = optInteger(body, key);
    if (!value)
        bad(key);
    return *value;
}

std::optional<int64_t> optInteger(const Json &body, const char *key)
{
    const Json *value = find(body, key);
    if (!value)
        return std::nullopt;
    if (!value->is_number_integer())
        bad(key);
    return value->get<int64_t>();
}

QStringList texts(const Json &body, const char *key)
{
    QStringList out;
    // One item that is not a string refuses the whole list; an empty array is accepted.
    for (const Json &item : array(body, key)) {
        if (!item.is_string())
            bad(key);
        out.append(QString::fromStdString(item.get<std::string>()));
    }
    return out;
}

const Json &array(const Json &body, const char *key)
{
    const Json *value = find(body, key);
    if (!value || !value->is_array())
        bad(key);
    return *value;
}

} // namespace request_fields
