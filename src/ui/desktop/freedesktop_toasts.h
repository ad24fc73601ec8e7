// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "toast_service.h"

#include <QDBusConnection>
#include <QHash>

#include <memory>

class FreedesktopSignals;

// Toasts through the org.freedesktop.Notifications server of a D-Bus session. The server picks
// its own ids, so ours are mapped to its; a tap is its "default" action. Linux only.
class FreedesktopToasts : public ToastService
{
public:
    explicit FreedesktopToasts(QDBusConnection bus);
    ~FreedesktopToasts() override;

    QCoro::Task<void> registerApp(TapHandler onTap) override;
    QCoro::Task<void> show(Toast toast) override;
    QCoro::Task<void> cancel(int id) override;
    std::optional<QString> launchPayload() override { return std::nullopt; }

private:
    friend class FreedesktopSignals;
    void _onAction(uint serverId, const QString &action);
    void _onClosed(uint serverId);
    void _forget(int id);

    QDBusConnection _bus;
    std::unique_ptr<FreedesktopSignals> _signals;
    TapHandler _onTap;
    // The server parses markup in bodies: ours must arrive escaped.
    bool _bodyMarkup = false;
    QHash<int, uint> _serverIds;
    QHash<uint, int> _ourIds;
    QHash<int, QString> _payloads;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};
