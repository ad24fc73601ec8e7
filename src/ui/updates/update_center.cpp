// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/updates/update_center.h"

#include "core/completion.h"
#include "core/detach.h"
#include "state/app_state.h"
#include "ui/bridge/ui_services.h"
#include "ui/updates/update_dialog_state.h"
#include "ui/updates/update_services.h"
#include "updates/update_check.h"
#include "updates/whats_new.h"

#include <QQmlEngine>

// Connects the application state's held update to QML and opens the update dialogs. Both
// properties read the AppState live and share its one change signal, so nothing is cached here;
// without a state they read false and empty. create() also records the newest instance, through
// which showOnCurrent() reaches showDialog() from plain C++. That coroutine builds the dialog
// state, announces it through dialogRequested and stays suspended until the dialog reports
// finished.
UpdateCenter::UpdateCenter(QObject *parent) : QObject(parent), _app(ui_services::state())
{
    if (_app)
        connect(_app, &AppState::availableUpdateChanged, this, &UpdateCenter::availableChanged);
}

namespace {

QPointer<UpdateCenter> &current()
{
    // The QPointer turns null once the center is deleted, so showOnCurrent() finds no center
    // instead of a dangling pointer.
    static QPointer<UpdateCenter> center;
    return center;
}

} // namespace

UpdateCenter *UpdateCenter::create(QQmlEngine *, QJSEngine *)
{
    auto *center = new UpdateCenter(nullptr);
    current() = center;
    return center;
}

QCoro::Task<void> UpdateCenter::showOnCurrent(UpdateInfo info)
{
    const QPointer<UpdateCenter> center = current();
    if (center)
        co_await center->showDialog(std::move(info));
}

bool UpdateCenter::available() const
{
    return _app && _app->availableUpdate();
}

QString UpdateCenter::version() const
{
    return available() ? _app->availableUpdate()->version : QString();
}

void UpdateCenter::showAvailable()
{
    if (available())
        detach(showDialog(*_app->availableUpdate()));
}

void UpdateCenter::autoCheck()
{
    if (_app)
        detach(updates::autoCheckUpdate(*_app, update_services::get().updater->accepts()));
}

QVariantList UpdateCenter::changelog(const QString &since) const
{
    QVariantList out;
    for (const ChangelogEntry &entry : whatsNewEntries(since))
        out << QVariantMap{{QStringLiteral("v"), entry.v}, {QStringLiteral("date"), entry.date},
                           {QStringLiteral("items"), entry.items()}};
    return out;
}

QCoro::Task<void> UpdateCenter::showDialog(UpdateInfo info)
{
    if (!_app)
        co_return;
    const UpdateServices &services = update_services::get();
    auto *dialog = new UpdateDialogState(*_app, std::move(info), services.updater, services.quit,
                                         ui_services::host(), this);
    // Fixes the owner before QML sees the object, so the engine never deletes it; the finished
    // handler below does.
    QQmlEngine::setObjectOwnership(dialog, QQmlEngine::CppOwnership);
    const auto closed = std::make_shared<Completion<void>>();
    connect(dialog, &UpdateDialogState::finished, dialog, [closed, dialog] {
        closed->setValue();
        // Deferred because finished is emitted from inside the dialog's own dismissed(), which
        // still has to return.
        dialog->deleteLater();
    });
    // The handler must be connected before this: a view that dismissed the dialog at once would
    // otherwise leave the await below pending for good.
    Q_EMIT dialogRequested(dialog);
    co_await closed->ready();
}
