// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <cstdint>

// The running program's version, compared against update manifests.
QString appVersion();
// The server the login screen offers when none was used before.
QString defaultServerUrl();

// Positive when a is newer, negative when older, 0 when equal. Only the first three pieces between
// ".", "+" and "-" count, each a decimal number or else 0, so "0.6.5-beta.2" equals "0.6.5".
int64_t compareVersions(const QString &a, const QString &b);

// A typed server address as https without user info, query, fragment or trailing slashes;
// "https://" is added when no scheme is given. Throws FormatError "empty", "bad_url" or
// "https_required". Accounts are keyed by the result: its text form must never change.
QString normalizeServerUrl(const QString &address);
