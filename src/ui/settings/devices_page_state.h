// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "devices_model.h"
#include "my_profile_state.h"

#include <QCoro/QCoroTask>
#include <QPointer>

class OnlineRepository;

// The devices page of the current online account: this device first, the others in the server's
// order with a revoke button. Loading starts at set-up and again whenever another account
// becomes current; a failed load is an empty list without a notice.
class DevicesPageState : public MyProfileState
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(DevicesModel *thisDevice READ thisDevice CONSTANT)
    Q_PROPERTY(DevicesModel *otherDevices READ otherDevices CONSTANT)

public:
    explicit DevicesPageState(QObject *parent = nullptr);
    DevicesPageState(AppState &app, QObject *parent = nullptr);

    bool loading() const { return _loading; }
    DevicesModel *thisDevice() const { return _thisDevice; }
    DevicesModel *otherDevices() const { return _otherDevices; }

    // Asks first; the name in the question is the record's as it came.
    Q_INVOKABLE void revoke(const QString &deviceId);

    QCoro::Task<void> load();
    QCoro::Task<void> revokeFlow(QString deviceId);

protected:
    void refresh() override;

private:
    DevicesPageState(AppState *app, QObject *parent);
    OnlineRepository *_online() const;
    void _show(const QList<Json> &records);

    DevicesModel *_thisDevice;
    DevicesModel *_otherDevices;
    QPointer<OnlineRepository> _loaded;
    bool _loading = false;
};
