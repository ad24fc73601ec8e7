// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "crypto/signal_ref.h"

#include <exception>
#include <utility>

class SqlIdentityKeyStore;
class SqlPreKeyStore;
class SqlSignedPreKeyStore;
class SqlSessionStore;

// Hands the four SQL stores to the protocol library through its C callbacks. A C++ exception
// never crosses into the library: a callback catches it, keeps it and returns a negative status;
// `run` then rethrows the kept exception unchanged.
class SignalStoreBridge
{
public:
    SignalStoreBridge(signal_context *context, SqlIdentityKeyStore &identities, SqlPreKeyStore &preKeys,
                      SqlSignedPreKeyStore &signedPreKeys, SqlSessionStore &sessions);
    SignalStoreBridge(const SignalStoreBridge &) = delete;
    SignalStoreBridge &operator=(const SignalStoreBridge &) = delete;

    signal_protocol_store_context *get() const { return _store.get(); }

    // Runs one library call. A negative status throws what a store callback threw during the
    // call, or else SignalProtocolError with that status.
    template <typename F>
    int run(F &&call)
    {
        _failure = nullptr;
        const int status = std::forward<F>(call)();
        if (status < 0)
            fail(status);
        return status;
    }

    // Used by the callbacks.
    signal_context *context() const { return _context; }
    SqlIdentityKeyStore &identities() const { return _identities; }
    SqlPreKeyStore &preKeys() const { return _preKeys; }
    SqlSignedPreKeyStore &signedPreKeys() const { return _signedPreKeys; }
    SqlSessionStore &sessions() const { return _sessions; }
    void keepFailure(std::exception_ptr failure) { _failure = std::move(failure); }

private:
    [[noreturn]] void fail(int status);

    signal_context *_context;
    SqlIdentityKeyStore &_identities;
    SqlPreKeyStore &_preKeys;
    SqlSignedPreKeyStore &_signedPreKeys;
    SqlSessionStore &_sessions;
    SignalStoreContextPtr _store;
    std::exception_ptr _failure;
};
