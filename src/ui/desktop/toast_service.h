// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// One system notification. A newer toast with the same id replaces the older one.
struct Toast
{
    int id = 0;
    QString title;
    QString body;
    // Comes back on a tap.
    QString payload;
};

// The system's notification service: Windows toasts, or the freedesktop notification server
// on Linux. One implementation per platform, in files with the platform's suffix.
class ToastService
{
public:
    using TapHandler = std::function<void(const QString &payload)>;

    // How the program introduces itself to the service.
    static QString appName() { return QStringLiteral("Varnel"); }
    static QString appUserModelId() { return QStringLiteral("Varnel.Messenger"); }

    virtual ~ToastService() = default;
    // Throws when the service cannot be reached; no toast is shown then.
    virtual QCoro::Task<void> registerApp(TapHandler onTap) = 0;
    // Throws when the service refuses the toast.
    virtual QCoro::Task<void> show(Toast toast) = 0;
    virtual QCoro::Task<void> cancel(int id) = 0;
    // The payload of the toast whose tap started the program, if one did.
    virtual std::optional<QString> launchPayload() = 0;
};

// The service of the platform the program was built for.
std::unique_ptr<ToastService> makeSystemToasts();
