// SPDX-License-Identifier: GPL-3.0-or-later
#include "state/app_state.h"

#include "core/errors.h"
#include "data/backup.h"
#include "repo/local_workspace.h"

using namespace Qt::StringLiterals;

namespace {

// Exports the open local workspace as an encrypted backup and restores one over it. Both calls
// throw BackupException when local mode is closed. After a restore the current repository is
// closed and the profile list is shown, so a profile has to be chosen again.
[[noreturn]] void refuseOutsideLocalMode()
{
    throw BackupException(u"error_backup_local_only"_s);
}

} // namespace

QCoro::Task<QByteArray> AppState::exportLocalBackup(QString password)
{
    if (!_local)
        refuseOutsideLocalMode();
    co_return co_await Backup::create(_local->db(), std::move(password));
}

QCoro::Task<void> AppState::importLocalBackup(QByteArray bytes, QString password)
{
    if (!_local)
        refuseOutsideLocalMode();
    // The restore suspends, and this object may be gone when it resumes, so members are touched
    // only after the check.
    QPointer<AppState> self(this);
    co_await Backup::restore(_local->db(), std::move(bytes), std::move(password), _local->filesDir());
    if (!self)
        co_return;
    // The profile that was current may not exist in the restored data.
    _closeRepo();
    _phase = AppPhase::localProfiles;
    _notify();
}
