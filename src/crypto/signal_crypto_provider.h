// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "crypto/signal_ref.h"

// The protocol library's primitives over OpenSSL: random bytes, HMAC-SHA256, SHA-512 and AES
// in CBC (PKCS#5 padding) and CTR modes.
const signal_crypto_provider &signalCryptoProvider();

// A library context with our provider. No lock functions: everything runs on one thread.
// No log function: the library's log lines name users.
SignalContextPtr newSignalContext();
