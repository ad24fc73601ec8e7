// SPDX-License-Identifier: GPL-3.0-or-later
#include "updates/update_check.h"

#include "config.h"
#include "core/errors.h"
#include "core/time.h"
#include "repo/online/online_repository.h"
#include "state/app_state.h"

#include <QPointer>

#include <cmath>
#include <cstdint>

namespace updates {

namespace {

// A whole number of bytes that fits a 64-bit integer; fractions are cut off.
qint64 readSize(const Json &manifest)
{
    const Json &size = json::member(manifest, "size");
    // A null size means unknown and reads as 0.
    if (size.is_null())
        return 0;
    if (!size.is_number())
        throw FormatError(QStringLiteral("update size is not a number"));
    // Tested first because is_number_integer() is true for unsigned values too. The limit is
    // compared before the cast, so 9223372036854775808 is refused instead of turning negative.
    if (size.is_number_unsigned()) {
        if (size.get<uint64_t>() > uint64_t(INT64_MAX))
            throw FormatError(QStringLiteral("update size out of range"));
        return qint64(size.get<uint64_t>());
    }
    if (size.is_number_integer()) {
        if (size.get<int64_t>() < 0)
            throw FormatError(QStringLiteral("update size out of range"));
        return size.get<int64_t>();
    }
    // 1024.7 becomes 1024, and -0.5 becomes a zero that passes the check below. That check must
    // come before the cast, since converting a double outside the integer's range is undefined.
    const double value = std::trunc(size.get<double>());
    // 2^63 itself does not fit.
    if (!std::isfinite(value) || value < 0 || value >= 9223372036854775808.0)
        throw FormatError(QStringLiteral("update size out of range"));
    return qint64(value);
}

} // namespace

std::optional<UpdateInfo> readManifest(const Json &manifest, const QString &serverAddress)
{
    if (!manifest.is_object())
        throw FormatError(QStringLiteral("update manifest is not an object"));
    // The version decides first: an old offer is ignored however the rest looks.
    const QString version = json::optString(manifest, "version").value_or(QString());
    // The running version itself is no offer either: only a result above 0 goes on.
    if (compareVersions(version, appVersion()) <= 0)
        return std::nullopt;
    const std::optional<QString> reference = json::optString(manifest, "url");
    if (!reference)
        throw FormatError(QStringLiteral("update without url"));
    // A relative url such as /files/a.zip takes scheme and host from the server address, so it
    // fails the check below unless that address is https. An absolute url replaces both.
    const QUrl url = QUrl(serverAddress).resolved(QUrl(*reference));
    // What is fetched here is run silently later: nothing but https, whatever the server says.
    if (!url.isValid() || url.scheme() != u"https" || url.host().isEmpty())
        throw FormatError(QStringLiteral("update url is not https"));
    UpdateInfo info;
    info.version = version;
    info.url = url;
    info.notes = json::optString(manifest, "notes").value_or(QString());
    info.size = readSize(manifest);
    info.file = json::optString(manifest, "file").value_or(QString());
    info.sha256 = json::optString(manifest, "sha256").value_or(QString());
    return info;
}

QCoro::Task<std::optional<UpdateInfo>> checkForUpdate(AppState &app, QStringList accepts)
{
    const QPointer<OnlineRepository> repo = qobject_cast<OnlineRepository *>(app.repo());
    if (!repo)
        co_return std::nullopt;
    // Read before the await, as the repository may be gone when the answer arrives, and a relative
    // url must resolve against the server that was asked.
    const QString server = repo->account().server();
    const std::optional<Json> manifest = co_await repo->latestUpdate(std::move(accepts));
    if (!manifest)
        co_return std::nullopt;
    co_return readManifest(*manifest, server);
}

QCoro::Task<void> autoCheckUpdate(AppState &app, QStringList accepts)
{
    const QPointer<AppState> self(&app);
    try {
        const int64_t askedAt = app.clock().nowMs();
        const std::optional<UpdateInfo> found = co_await checkForUpdate(app, std::move(accepts));
        // app is a plain reference; only self tells whether the state behind it survived the
        // await.
        if (!self)
            co_return;
        // Stored also when nothing newer was found. An exception from the request skips this, so a
        // failed check leaves the old time.
        const auto noteTime = [askedAt](Settings &s) { s.updateCheckedAt = askedAt; };
        co_await app.updateSettings(noteTime);
        if (!self)
            co_return;
        // Read after the save, so a skip made in the meantime counts. Only the exact version is
        // held back: with 1.4 skipped, 1.5 is still offered.
        const bool skipped = found && found->version == app.settings().skippedUpdate;
        // An empty result is passed on as well and clears an offer held from an earlier check.
        app.setAvailableUpdate(skipped ? std::nullopt : found);
    } catch (...) {
        // Quiet by design: the next turn tries again.
    }
}

} // namespace updates
