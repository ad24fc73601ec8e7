// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/json.h"

#include <QString>
#include <QStringList>

#include <optional>

// Readers of request bodies that answer a bad request (400, "bad_request" naming the key)
// instead of failing the server.
namespace request_fields {

const Json &object(const Json &body);
QString text(const Json &body, const char *key);
std::optional<QString> optText(const Json &body, const char *key);
int64_t integer(const Json &body, const char *key);
std::optional<int64_t> optInteger(const Json &body, const char *key);
QStringList texts(const Json &body, const char *key);
const Json &array(const Json &body, const char *key);

} // namespace request_fields
