// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/settings/about_page_state.h"

#include "config.h"
#include "core/detach.h"
#include "core/time.h"
#include "i18n.h"
#include "repo/online/online_repository.h"
#include "state/app_state.h"
#include "ui/bridge/ui_services.h"
#include "ui/settings/about_licenses.h"
#include "ui/settings/current_repo_watch.h"
#include "ui/updates/update_center.h"
#include "ui/updates/update_services.h"
#include "updates/update_check.h"
#include "updates/updater.h"
#include "updates/whats_new.h"

// Backs the about page with version, changelog and licence data and runs the manual update check.
// check() admits one run at a time in online mode, and runCheck() stores the result in the
// application state before it touches the page again, which may have closed while it waited.
// Status, busy flag and mode reach the view through the single changed signal, which the
// repository watch also triggers. This constructor needs an installed application state, since it
// dereferences the pointer.
AboutPageState::AboutPageState(QObject *parent)
    : AboutPageState(*ui_services::state(), update_services::get().updater,
                     [](UpdateInfo info) { return UpdateCenter::showOnCurrent(std::move(info)); }, parent)
{
}

AboutPageState::AboutPageState(AppState &app, std::shared_ptr<Updater> updater, ShowDialog showDialog, QObject *parent)
    : QObject(parent), _app(&app), _updater(std::move(updater)), _showDialog(std::move(showDialog)),
      _watch(std::make_unique<CurrentRepoWatch>(&app, [this] { _repaint(); }, nullptr))
{
}

// Defined here because the header only declares CurrentRepoWatch, and the unique_ptr needs the
// full type to delete it.
AboutPageState::~AboutPageState() = default;

bool AboutPageState::online() const
{
    // The mode is read from the type of the current repository; no application state or no
    // repository counts as offline.
    return _app && qobject_cast<OnlineRepository *>(_app->repo());
}

QString AboutPageState::footer() const
{
    // The last status is only hidden in local mode and shows again when the page is back online.
    return online() ? _status : ::tr(QStringLiteral("update_online_only"));
}

QString AboutPageState::versionText() const
{
    return ::tr(QStringLiteral("version_n"), {{QStringLiteral("v"), appVersion()}});
}

QVariantList AboutPageState::changelog() const
{
    QVariantList out;
    for (const ChangelogEntry &entry : whatsNewEntries(QString()))
        out << QVariantMap{{QStringLiteral("v"), entry.v}, {QStringLiteral("date"), entry.date},
                           {QStringLiteral("items"), entry.items()}};
    return out;
}

QVariantList AboutPageState::licenses() const
{
    QVariantList out;
    for (const BundledLicense &part : bundledLicenses())
        out << QVariantMap{{QStringLiteral("name"), part.name}, {QStringLiteral("license"), part.license}};
    return out;
}

void AboutPageState::check()
{
    if (canCheck())
        detach(runCheck());
}

QCoro::Task<void> AboutPageState::runCheck()
{
    const QPointer<AboutPageState> self(this);
    const QPointer<AppState> app = _app;
    if (!app)
        co_return;
    // Set before the first wait, so that canCheck() already refuses a second check. runCheck()
    // itself does not test it.
    _busy = true;
    _status.clear();
    _repaint();
    // Copied into the coroutine because the page, and its member with it, may be gone by the time
    // the dialog opens.
    const ShowDialog showDialog = _showDialog;
    const QStringList accepts = _updater->accepts();
    bool failed = false;
    try {
        const std::optional<UpdateInfo> found = co_await updates::checkForUpdate(*app, accepts);
        if (!app)
            co_return;
        // Reached only when the check did not throw, so a failed one leaves the stored time as it
        // was.
        const int64_t checkedAt = app->clock().nowMs();
        const auto noteTime = [checkedAt](Settings &s) { s.updateCheckedAt = checkedAt; };
        co_await app->updateSettings(noteTime);
        if (!app)
            co_return;
        // By hand the skip does not apply: asked for, the update shows.
        app->setAvailableUpdate(found);
        if (!self)
            co_return;
        if (!found) {
            _status = ::tr(QStringLiteral("update_latest"));
            _repaint();
        } else {
            // The page stays busy with an empty status until the dialog's task ends, which keeps
            // further checks out meanwhile.
            _repaint();
            co_await showDialog(*found);
        }
    } catch (const std::exception &) {
        // Errors from saving the settings or from the dialog land here too and show the same
        // failed message.
        failed = true;
    }
    if (!self)
        co_return;
    if (failed)
        self->_status = ::tr(QStringLiteral("update_check_failed"));
    self->_busy = false;
    self->_repaint();
}
