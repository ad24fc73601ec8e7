// SPDX-License-Identifier: GPL-3.0-or-later
#include "data_page_state.h"

#include "core/detach.h"
#include "core/errors.h"
#include "core/time.h"
#include "i18n.h"
#include "settings_guard.h"
#include "state/app_state.h"
#include "ui/bridge/ui_host.h"
#include "ui/bridge/ui_services.h"
#include "ui/files/save_as.h"
#include "ui/files/settings_picks.h"

#include <QCoroTimer>

#include <chrono>
#include <memory>

using namespace Qt::StringLiterals;

// One export or restore from its start: the page, the state and the host it works with, the
// page busy until the run ends, however it ends.
class BackupRun
{
public:
    // Null when there is nothing to run on or another run holds the page.
    static std::unique_ptr<BackupRun> start(DataPageState *page)
    {
        const QPointer<AppState> state = page->app();
        UiHost *host = ui_services::host();
        // The busy check and the flag set in the constructor have no wait between them, so two
        // flows cannot both get a run.
        if (!state || !host || page->_busy)
            return nullptr;
        // std::make_unique cannot reach the private constructor, hence the plain new.
        return std::unique_ptr<BackupRun>(new BackupRun(page, state, host));
    }
    ~BackupRun()
    {
        // A flow keeps its run in a local, so this happens on every co_return and on a throw. The
        // page may have been destroyed during a wait.
        if (page)
            page->_setBusy(false);
    }
    // A copy's destructor would clear the flag while the first run still holds the page.
    BackupRun(const BackupRun &) = delete;
    BackupRun &operator=(const BackupRun &) = delete;

    // Both the page and the state are still there after a wait.
    bool alive() const { return page && state; }

    // Guarded pointers: they turn null when their object is destroyed, which can happen at any
    // co_await of a flow. Hence the alive() checks after the waits.
    const QPointer<DataPageState> page;
    const QPointer<AppState> state;
    UiHost *const host;

private:
    BackupRun(DataPageState *p, QPointer<AppState> s, UiHost *h) : page(p), state(std::move(s)), host(h)
    {
        p->_setBusy(true);
    }
};

namespace {

// A dialog's answer resumes the flow inside the dialog's own closing handler; the settings
// must not be torn down under it, so closing waits for the next turn of the event loop.
QCoro::Task<void> leaveTheDialogFirst()
{
    // Even a zero timeout resumes from the event loop, by which time the dialog's handler has
    // returned.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
}

} // namespace

QCoro::Task<void> windowGuard(QPointer<AppState> state, QCoro::Task<void> action)
{
    // Kept beyond the catch block, so the state and the host are looked up only after the action
    // has ended, not as they were when it began.
    std::exception_ptr failure;
    try {
        co_await action;
    } catch (...) {
        failure = std::current_exception();
    }
    UiHost *host = ui_services::host();
    if (!failure || !state || !host)
        co_return;
    try {
        // Thrown again only to sort it by type; the last handler passes the same exception on to
        // the host.
        std::rethrow_exception(failure);
    } catch (const FileError &) {
        host->showInfo(::tr(u"error_storage"_s));
    } catch (const BackupException &e) {
        host->showInfo(::tr(e.code()));
    } catch (...) {
        host->showError(std::current_exception());
    }
}

DataPageState::DataPageState(QObject *parent) : MyProfileState(nullptr, parent) { }

DataPageState::DataPageState(AppState &app, QObject *parent) : MyProfileState(&app, parent) { }

QString DataPageState::backupFileName(QDate localDate)
{
    return u"varnel-backup-"_s + localDate.toString(u"yyyy-MM-dd"_s) + u".vrbackup"_s;
}

void DataPageState::_setBusy(bool busy)
{
    if (_busy == busy)
        return;
    _busy = busy;
    Q_EMIT busyChanged();
}

void DataPageState::exportBackup()
{
    // Spares starting a flow that would end at once. BackupRun::start() checks again, because the
    // flows are public and can be called directly.
    if (!_busy)
        settings_kit::runGuarded(this, exportFlow());
}

void DataPageState::restoreBackup()
{
    if (!_busy)
        settings_kit::runGuarded(this, restoreFlow());
}

void DataPageState::switchProfile()
{
    const QPointer<AppState> state = app();
    if (!state)
        return;
    // The state was taken into a local first, so the next call does not go through the page, which
    // may be gone once the view has closed to home.
    Q_EMIT closeToHome();
    state->showLocalProfiles();
}

void DataPageState::switchMode()
{
    detach(windowGuard(app(), switchModeFlow()));
}

void DataPageState::signOut()
{
    detach(windowGuard(app(), signOutFlow()));
}

void DataPageState::wipe()
{
    detach(windowGuard(app(), wipeFlow()));
}

QCoro::Task<void> DataPageState::exportFlow()
{
    const std::unique_ptr<BackupRun> run = BackupRun::start(this);
    if (!run)
        co_return;
    const PromptRequest ask{.title = ::tr(u"backup_password"_s), .hint = ::tr(u"backup_password_hint"_s), .obscure = true};
    const std::optional<QString> password = co_await run->host->promptText(ask);
    // No password ends the flow without a message, and the run's destructor frees the page.
    if (!run->alive() || !password)
        co_return;
    const QByteArray bytes = co_await run->state->exportLocalBackup(*password);
    if (!run->alive())
        co_return;
    // The name carries the user's local date: 23:30 UTC on 4 March 2027 is already 5 March at
    // UTC+2, which gives "varnel-backup-2027-03-05.vrbackup".
    const QString name = backupFileName(run->state->clock().now().toLocalTime().date());
    const QString title = ::tr(u"backup_export"_s);
    const std::optional<QString> saved = co_await saveBytesAs(name, bytes, title);
    // The state is no longer needed once the bytes exist, so only the page is checked here.
    if (run->page && saved)
        run->host->showInfo(::tr(u"saved_to"_s, {{u"path"_s, *saved}}));
}

QCoro::Task<void> DataPageState::restoreFlow()
{
    const std::unique_ptr<BackupRun> run = BackupRun::start(this);
    if (!run)
        co_return;
    // File, confirmation and password are gathered in turn, and the flow can stop after each.
    // Nothing is imported before all three are there.
    const std::optional<QByteArray> bytes = co_await pickFileBytes();
    if (!run->alive() || !bytes)
        co_return;
    const ConfirmRequest ask{.message = ::tr(u"backup_restore_confirm"_s),
                             .title = ::tr(u"backup_restore"_s),
                             .confirmLabel = ::tr(u"ok"_s),
                             .danger = true};
    const bool yes = co_await run->host->confirm(ask);
    if (!run->alive() || !yes)
        co_return;
    const PromptRequest passwordPrompt{.title = ::tr(u"backup_password"_s), .obscure = true};
    const std::optional<QString> password = co_await run->host->promptText(passwordPrompt);
    if (!run->alive() || !password)
        co_return;
    co_await run->state->importLocalBackup(*bytes, *password);
    // A failed import throws past this line, so the page stays open.
    if (run->page)
        Q_EMIT run->page->closeToHome();
}

QCoro::Task<void> DataPageState::switchModeFlow()
{
    // Held in the coroutine itself, because the page may not survive closeToHome and app() could
    // not be asked after it.
    const QPointer<AppState> state = app();
    if (!state)
        co_return;
    Q_EMIT closeToHome();
    co_await state->switchMode();
}

QCoro::Task<void> DataPageState::signOutFlow()
{
    const QPointer<DataPageState> self(this);
    const QPointer<AppState> state = app();
    UiHost *host = ui_services::host();
    if (!state || !host || !isOnline())
        co_return;
    const ConfirmRequest ask{.message = ::tr(u"logout_confirm"_s), .title = ::tr(u"logout"_s), .confirmLabel = ::tr(u"ok"_s)};
    const bool yes = co_await host->confirm(ask);
    if (!self || !state || !yes)
        co_return;
    co_await leaveTheDialogFirst();
    // Checked a second time because the turn of the event loop is one more wait in which either
    // can go away; the signal below needs the page.
    if (!self || !state)
        co_return;
    Q_EMIT closeToHome();
    co_await state->logoutOnline(false);
}

QCoro::Task<void> DataPageState::wipeFlow()
{
    const QPointer<DataPageState> self(this);
    const QPointer<AppState> state = app();
    UiHost *host = ui_services::host();
    if (!state || !host || !hasRepo())
        co_return;
    // Read once, before the dialog. The wording and the action below then agree, even if the mode
    // changes while the question is open: whoever confirmed "wipe_local" never gets the online
    // logout.
    const bool online = isOnline();
    const ConfirmRequest ask{.message = ::tr(online ? u"logout_wipe_confirm"_s : u"wipe_local_confirm"_s),
                             .title = ::tr(online ? u"logout_wipe"_s : u"wipe_local"_s),
                             .confirmLabel = ::tr(u"delete"_s),
                             .danger = true};
    const bool yes = co_await host->confirm(ask);
    if (!self || !state || !yes)
        co_return;
    co_await leaveTheDialogFirst();
    if (!self || !state)
        co_return;
    Q_EMIT closeToHome();
    if (online)
        co_await state->logoutOnline(true);
    else
        co_await state->wipeLocal();
}
