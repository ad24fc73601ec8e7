// SPDX-License-Identifier: GPL-3.0-or-later
#include "security/keychain_store.h"

#include "core/errors.h"

#include <QCoroSignal>
#include <qt6keychain/keychain.h>

#include <memory>

namespace {

// Runs keychain jobs as coroutines and turns their errors into exceptions with short codes. Each
// operation creates a job for its service and key, starts it, waits for the finish and only then
// looks at the error. Reading and removing treat a missing entry as a normal result; other errors
// go through throwOnError.
QString errorCode(QKeychain::Error error)
{
    switch (error) {
    // These two share the "other" code: NoError does not get here through throwOnError, and read
    // and remove handle EntryNotFound themselves.
    case QKeychain::NoError:
    case QKeychain::EntryNotFound:
        break;
    case QKeychain::CouldNotDeleteEntry:
        return QStringLiteral("could_not_delete");
    case QKeychain::AccessDeniedByUser:
        return QStringLiteral("access_denied_by_user");
    case QKeychain::AccessDenied:
        return QStringLiteral("access_denied");
    case QKeychain::NoBackendAvailable:
        return QStringLiteral("no_backend");
    case QKeychain::NotImplemented:
        return QStringLiteral("not_implemented");
    case QKeychain::OtherError:
        break;
    }
    return QStringLiteral("other");
}

template<typename JobT>
std::unique_ptr<JobT> makeJob(const QString &service, const QString &key)
{
    auto job = std::make_unique<JobT>(service);
    // The unique_ptr owns the job, and its error and text are read after it has finished; a job
    // that deleted itself would be freed twice.
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    job->setKey(key);
    return job;
}

// Starts the job and resumes when it has finished. A backend may report some failures from
// inside start(), so the finish is also caught before suspending.
QCoro::Task<void> run(QKeychain::Job *job)
{
    bool finished = false;
    QObject::connect(job, &QKeychain::Job::finished, job, [&finished] { finished = true; });
    job->start();
    // Waiting for a signal that has already been emitted would never resume.
    if (!finished)
        co_await qCoro(job, &QKeychain::Job::finished);
}

void throwOnError(const QKeychain::Job &job)
{
    if (job.error() != QKeychain::NoError)
        throw SecureStoreException(errorCode(job.error()));
}

} // namespace

KeychainStore::KeychainStore(QString service) : _service(std::move(service)) { }

QCoro::Task<std::optional<QString>> KeychainStore::read(QString key)
{
    auto job = makeJob<QKeychain::ReadPasswordJob>(_service, key);
    co_await run(job.get());
    // Tested before throwOnError, which would turn a missing entry into an exception.
    if (job->error() == QKeychain::EntryNotFound)
        co_return std::nullopt;
    throwOnError(*job);
    co_return job->textData();
}

QCoro::Task<void> KeychainStore::write(QString key, QString value)
{
    auto job = makeJob<QKeychain::WritePasswordJob>(_service, key);
    job->setTextData(value);
    co_await run(job.get());
    throwOnError(*job);
}

QCoro::Task<void> KeychainStore::remove(QString key)
{
    auto job = makeJob<QKeychain::DeletePasswordJob>(_service, key);
    co_await run(job.get());
    // The entry is gone either way, so this counts as success.
    if (job->error() == QKeychain::EntryNotFound)
        co_return;
    throwOnError(*job);
}
