// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Our crypto provider for SQLCipher. The amalgamation is built with
// SQLCIPHER_CRYPTO_CUSTOM=varnel_sqlcipher_setup and calls it once, inside sqlite3_initialize().
struct sqlcipher_provider;

extern "C" int varnel_sqlcipher_setup(sqlcipher_provider *p);

// What PRAGMA cipher_provider answers on a keyed connection.
inline constexpr char kSqlcipherProviderName[] = "varnel-openssl";
