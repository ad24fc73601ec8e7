// SPDX-License-Identifier: GPL-3.0-or-later
#include "security/app_lock.h"

#include "core/crypto.h"
#include "core/errors.h"
#include "core/json.h"
#include "core/text.h"
#include "core/worker.h"
#include "security/key_vault.h"
#include "security/secure_store.h"

namespace {

// Stores a salted, slow hash of a PIN as one JSON record and checks later entries against it.
// Setting a PIN validates it, derives the hash on a worker and writes the record; verifying reads
// the record, checks its members and repeats the derivation with the stored salt and count.
// Whether the lock is on is simply whether the record exists, so disabling means removing it. The
// tasks share no state but the secure store.
const QString recordKey = QStringLiteral("applock.pin");
constexpr int defaultIterations = 50000;
// The count comes from the stored record, so it bounds the work of every unlock: only what this
// program writes, with room for a later, stronger default. Anything else is a damaged record.
constexpr int64_t minimumIterations = defaultIterations;
constexpr int64_t maximumIterations = 1'000'000;

// On the worker: the rounds take a noticeable part of a second.
QString derivePinHash(const QString &pin, const QByteArray &salt, int iters)
{
    return text::toBase64(crypto::pbkdf2Sha256(pin.toUtf8(), salt, iters, 32));
}

} // namespace

AppLock::AppLock(const SecureKeyVault &vault) : _store(vault.store()) { }

QCoro::Task<bool> AppLock::isEnabled()
{
    // A local reference keeps the store alive while the task is suspended, even if the AppLock is
    // destroyed meanwhile. The other tasks do the same and touch no member after their first
    // co_await.
    const std::shared_ptr<SecureStore> store = _store;
    const std::optional<QString> record = co_await store->read(recordKey);
    co_return record.has_value();
}

QCoro::Task<void> AppLock::setPin(QString pin)
{
    // [0-9] rather than \d: only ASCII digits are a PIN, whatever the regex flavour.
    if (!text::matchesWhole(QStringLiteral("[0-9]{4,12}"), pin))
        throw ArgumentError(QStringLiteral("PIN must be 4-12 digits"));
    const std::shared_ptr<SecureStore> store = _store;
    // A new salt on each call, so setting the same PIN twice gives different hashes.
    const QByteArray salt = crypto::randomBytes(16);
    const QString hash = co_await hashPin(pin, salt, defaultIterations);
    Json record = Json::object();
    record["v"] = 1;
    record["salt"] = json::fromQString(text::toBase64(salt));
    record["hash"] = json::fromQString(hash);
    // The count is stored beside the hash so that records stay verifiable when the default
    // changes.
    record["it"] = defaultIterations;
    co_await store->write(recordKey, QString::fromUtf8(json::dump(record)));
}

QCoro::Task<bool> AppLock::verify(QString pin)
{
    const std::shared_ptr<SecureStore> store = _store;
    const std::optional<QString> stored = co_await store->read(recordKey);
    if (!stored)
        co_return true;
    const Json record = json::parse(stored->toUtf8());
    if (!record.is_object())
        throw JsonTypeError(QStringLiteral("applock.pin is not an object"));
    const std::optional<QByteArray> salt = text::fromBase64Strict(json::reqString(record, "salt"));
    if (!salt)
        throw FormatError(QStringLiteral("bad_base64"));
    const QString expected = json::reqString(record, "hash");
    // A record without a count is taken to use the default; one with 49999 or 1000001 is rejected
    // below.
    const int64_t iterations = json::optInt(record, "it").value_or(defaultIterations);
    // Checked as 64 bits, before the count is narrowed to int for hashPin.
    if (iterations < minimumIterations || iterations > maximumIterations)
        throw FormatError(QStringLiteral("bad_iterations"));
    const QString actual = co_await hashPin(pin, *salt, int(iterations));
    co_return _constEq(actual, expected);
}

QCoro::Task<void> AppLock::disable()
{
    const std::shared_ptr<SecureStore> store = _store;
    co_await store->remove(recordKey);
}

// The arguments come by value because a coroutine may outlive the caller's temporaries.
QCoro::Task<QString> AppLock::hashPin(QString pin, QByteArray salt, int iters)
{
    co_return co_await worker::run(&derivePinHash, std::move(pin), std::move(salt), iters);
}

// Collects the differing bits of all characters instead of stopping at the first mismatch, so the
// time does not tell how much matched. Only a different length returns early, and a derived hash
// has a fixed length: 32 bytes make 44 base64 characters.
bool AppLock::_constEq(const QString &a, const QString &b)
{
    if (a.size() != b.size())
        return false;
    char16_t difference = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        difference |= a[i].unicode() ^ b[i].unicode();
    return difference == 0;
}
