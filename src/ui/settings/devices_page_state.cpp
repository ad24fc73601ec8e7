// SPDX-License-Identifier: GPL-3.0-or-later
#include "devices_page_state.h"

#include "core/detach.h"
#include "core/time.h"
#include "i18n.h"
#include "repo/online/online_repository.h"
#include "settings_guard.h"
#include "state/app_state.h"
#include "ui/bridge/ui_host.h"
#include "ui/bridge/ui_services.h"

using namespace Qt::StringLiterals;

namespace {

// Shows an online account's devices as two lists, this device and the others, and revokes one
// after a question. A repository change reaches refresh(), which empties the lists and starts
// load(); load() fetches the records and _show() sorts them into the two models. _loaded ties
// these steps together: it names the repository whose devices are on screen, supplies the current
// device id and lets load() discard a late answer. revokeFlow() ends in load(), so the lists come
// from the server again.
const Clock &clockOf(const AppState *app)
{
    return app ? app->clock() : Clock::system();
}

} // namespace

DevicesPageState::DevicesPageState(QObject *parent) : DevicesPageState(nullptr, parent) { }

DevicesPageState::DevicesPageState(AppState &app, QObject *parent) : DevicesPageState(&app, parent) { }

// The models take their clock from this->app(), which the base has already resolved; the parameter
// of the same name hides it and may be null.
DevicesPageState::DevicesPageState(AppState *app, QObject *parent)
    : MyProfileState(app, parent),
      _thisDevice(new DevicesModel(clockOf(this->app()), this)),
      _otherDevices(new DevicesModel(clockOf(this->app()), this))
{
    // While the base is being built, a virtual refresh() cannot reach this class, so the first
    // load starts here, once both models exist.
    refresh();
}

OnlineRepository *DevicesPageState::_online() const
{
    return qobject_cast<OnlineRepository *>(repository());
}

void DevicesPageState::refresh()
{
    OnlineRepository *repo = _online();
    // The base calls refresh() for plain repaints too; with the same repository there is nothing
    // to reload.
    if (repo == _loaded.data())
        return;
    // Set before _show() and load(), which both read it.
    _loaded = repo;
    _show({});
    if (repo)
        detach(load());
}

void DevicesPageState::_show(const QList<Json> &records)
{
    QList<DeviceTile> mine;
    QList<DeviceTile> others;
    const QString currentId = _loaded ? _loaded->account().deviceId() : QString();
    for (const Json &record : records) {
        std::optional<DeviceTile> tile = DeviceTile::read(record, currentId);
        if (!tile)
            continue;
        (tile->current ? mine : others).append(std::move(*tile));
    }
    _thisDevice->setTiles(mine);
    _otherDevices->setTiles(others);
}

QCoro::Task<void> DevicesPageState::load()
{
    const QPointer<DevicesPageState> self(this);
    const QPointer<OnlineRepository> repo = _online();
    if (!repo)
        co_return;
    // A reload over existing tiles, as after a revoke, keeps them on screen without the loading
    // state.
    _loading = _thisDevice->tiles().isEmpty() && _otherDevices->tiles().isEmpty();
    Q_EMIT changed();
    QList<Json> records;
    try {
        records = co_await repo->listDevices();
    } catch (...) {
        records.clear();
    }
    // An answer for an account no longer shown is dropped.
    if (!self || !repo || _loaded.data() != repo.data())
        co_return;
    _loading = false;
    _show(records);
    Q_EMIT changed();
}

void DevicesPageState::revoke(const QString &deviceId)
{
    settings_kit::runGuarded(this, revokeFlow(deviceId));
}

// Takes the id by value: the coroutine still needs it after suspending, when a caller's reference
// could be gone.
QCoro::Task<void> DevicesPageState::revokeFlow(QString deviceId)
{
    const QPointer<DevicesPageState> self(this);
    const QPointer<OnlineRepository> repo = _online();
    UiHost *host = ui_services::host();
    if (!repo || !host || deviceId.isEmpty())
        co_return;
    QString name;
    for (const DeviceTile &tile : _otherDevices->tiles()) {
        if (tile.id == deviceId)
            name = tile.name;
    }
    const ConfirmRequest ask{.message = ::tr(u"revoke_device_confirm"_s, {{u"name"_s, name}}),
                             .title = ::tr(u"revoke_device"_s),
                             .danger = true};
    const bool yes = co_await host->confirm(ask);
    // The account may have changed while the question was open, and the revoke must not proceed
    // for one no longer shown.
    if (!self || !yes || !repo || _online() != repo.data())
        co_return;
    co_await repo->revokeDevice(deviceId);
    if (self)
        co_await load();
}
