// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>

#include <memory>
#include <utility>

#include <fingerprint.h>
#include <key_helper.h>
#include <session_builder.h>
#include <session_cipher.h>
#include <signal_protocol.h>

// Owning handles for the protocol library's objects, so that every early exit (an error code,
// an exception) releases what was made before it.

// One reference to a reference-counted library object.
template <typename T>
class SignalRef
{
public:
    SignalRef() = default;
    // Takes over a reference the caller already holds (what the library's create functions hand out).
    explicit SignalRef(T *adopted) : _p(adopted) { }
    // Adds a reference of its own to an object owned elsewhere.
    static SignalRef retain(T *borrowed)
    {
        if (borrowed)
            signal_type_ref(base(borrowed));
        return SignalRef(borrowed);
    }
    ~SignalRef() { reset(); }
    SignalRef(const SignalRef &other) : _p(other._p)
    {
        if (_p)
            signal_type_ref(base(_p));
    }
    SignalRef(SignalRef &&other) noexcept : _p(std::exchange(other._p, nullptr)) { }
    SignalRef &operator=(SignalRef other) noexcept
    {
        std::swap(_p, other._p);
        return *this;
    }

    T *get() const { return _p; }
    explicit operator bool() const { return _p != nullptr; }
    // The slot for an out-parameter: drops the current object first.
    T **out()
    {
        reset();
        return &_p;
    }
    void reset()
    {
        if (_p)
            signal_type_unref(base(std::exchange(_p, nullptr)));
    }

private:
    static signal_type_base *base(T *p) { return reinterpret_cast<signal_type_base *>(p); }
    T *_p = nullptr;
};

// A library buffer; zeroed when freed, since many of them hold key material.
class SignalBuffer
{
public:
    SignalBuffer() = default;
    explicit SignalBuffer(signal_buffer *adopted) : _b(adopted) { }
    ~SignalBuffer() { reset(); }
    SignalBuffer(const SignalBuffer &) = delete;
    SignalBuffer &operator=(const SignalBuffer &) = delete;
    SignalBuffer(SignalBuffer &&other) noexcept : _b(std::exchange(other._b, nullptr)) { }
    SignalBuffer &operator=(SignalBuffer &&other) noexcept
    {
        std::swap(_b, other._b);
        return *this;
    }

    signal_buffer *get() const { return _b; }
    signal_buffer **out()
    {
        reset();
        return &_b;
    }
    signal_buffer *release() { return std::exchange(_b, nullptr); }
    void reset()
    {
        if (_b)
            signal_buffer_bzero_free(std::exchange(_b, nullptr));
    }
    QByteArray bytes() const { return bytesOf(_b); }

    static QByteArray bytesOf(const signal_buffer *b)
    {
        if (!b)
            return {};
        return QByteArray(reinterpret_cast<const char *>(signal_buffer_const_data(b)),
                          qsizetype(signal_buffer_len(b)));
    }

private:
    signal_buffer *_b = nullptr;
};

namespace signal_detail {
struct ContextDeleter { void operator()(signal_context *p) const { signal_context_destroy(p); } };
struct StoreContextDeleter
{
    void operator()(signal_protocol_store_context *p) const { signal_protocol_store_context_destroy(p); }
};
struct BuilderDeleter { void operator()(session_builder *p) const { session_builder_free(p); } };
struct CipherDeleter { void operator()(session_cipher *p) const { session_cipher_free(p); } };
struct FingerprintGeneratorDeleter
{
    void operator()(fingerprint_generator *p) const { fingerprint_generator_free(p); }
};
struct PreKeyListDeleter
{
    void operator()(signal_protocol_key_helper_pre_key_list_node *p) const
    {
        signal_protocol_key_helper_key_list_free(p);
    }
};
} // namespace signal_detail

using SignalContextPtr = std::unique_ptr<signal_context, signal_detail::ContextDeleter>;
using SignalStoreContextPtr = std::unique_ptr<signal_protocol_store_context, signal_detail::StoreContextDeleter>;
using SessionBuilderPtr = std::unique_ptr<session_builder, signal_detail::BuilderDeleter>;
using SessionCipherPtr = std::unique_ptr<session_cipher, signal_detail::CipherDeleter>;
using FingerprintGeneratorPtr = std::unique_ptr<fingerprint_generator, signal_detail::FingerprintGeneratorDeleter>;
using PreKeyListPtr = std::unique_ptr<signal_protocol_key_helper_pre_key_list_node, signal_detail::PreKeyListDeleter>;
