// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "data/models.h"
#include "state/platform_services.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class MessengerRepository;
class ToastService;

// Decides what an incoming message deserves (nothing, the tone, or the tone and a toast), shows
// the toasts through the system's service, and turns a tap back into that account and chat.
class Notifications : public QObject, public NotificationService
{
    Q_OBJECT

public:
    // The one toast of an incoming call.
    static constexpr int callToastId = 51729;

    Notifications(std::unique_ptr<ToastService> toasts, SoundService &sounds, DesktopShellService &shell,
                  QObject *parent = nullptr);
    ~Notifications() override;

    // Installs the message hook first, so that messages count even when registering fails.
    QCoro::Task<void> init(AppState &state) override;
    QCoro::Task<void> clearChat(QString chatId) override;
    // Nothing to ask for on the desktop.
    QCoro::Task<void> requestPermission() { co_return; }
    bool initialised() const { return _initialised; }
    // What the message hook runs for each incoming message: nothing, the tone, or the tone and
    // a toast. Never throws.
    QCoro::Task<void> handleIncoming(QPointer<MessengerRepository> repository, Message message);

    // For the call manager: whether a call rings on screen, and its toast otherwise.
    bool isAppActive() const;
    QCoro::Task<void> showCall(QString callerName, bool video);
    QCoro::Task<void> cancelCall();

private:
    QCoro::Task<void> _onTap(QString payload);

    std::unique_ptr<ToastService> _toasts;
    SoundService &_sounds;
    DesktopShellService &_shell;
    QPointer<AppState> _app;
    bool _initialised = false;
};
