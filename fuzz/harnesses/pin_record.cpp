// SPDX-License-Identifier: GPL-3.0-or-later
// The stored PIN record, as a damaged or tampered secure store may hand it back: checking a PIN
// against it answers, or refuses the record with a format or type error.
#include "fuzz_support.h"

#include "core/errors.h"
#include "security/app_lock.h"
#include "security/key_vault.h"
#include "security/memory_store.h"

#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::Input input(data, size);
    const QString pin = QString::fromUtf8(input.line());
    const QString record = QString::fromUtf8(input.rest());
    auto store = std::make_shared<MemoryStore>();
    fuzz::finish(store->write(QStringLiteral("applock.pin"), record));
    const SecureKeyVault vault(store);
    AppLock lock(vault);
    try {
        fuzz::finish(lock.verify(pin));
    } catch (const FormatError &) {
    } catch (const JsonTypeError &) {
    }
    return 0;
}
