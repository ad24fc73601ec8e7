// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "my_profile_state.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

// The privacy and security page: storage encryption, the PIN lock with its auto-lock delay and
// "lock now", and the receipt and typing options (online only). The PIN switch shows
// AppState::pinEnabled and so moves only once a set or remove flow has completed.
class PrivacyPageState : public MyProfileState
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool storageEncrypted READ storageEncrypted NOTIFY changed)
    Q_PROPERTY(bool pinEnabled READ pinEnabled NOTIFY changed)
    Q_PROPERTY(int autoLockMinutes READ autoLockMinutes NOTIFY changed)
    Q_PROPERTY(QString autoLockText READ autoLockText NOTIFY changed)
    Q_PROPERTY(bool readReceipts READ readReceipts NOTIFY changed)
    Q_PROPERTY(bool typingIndicator READ typingIndicator NOTIFY changed)

public:
    explicit PrivacyPageState(QObject *parent = nullptr);
    PrivacyPageState(AppState &app, QObject *parent = nullptr);

    // 4 to 12 of the digits 0 to 9, nothing else.
    static bool isValidPin(const QString &pin);
    // The auto-lock delays offered, in minutes.
    static QList<int> autoLockChoices();
    // "immediately" for 0, else "minutes_n"; a stored value outside the choices reads the same way.
    static QString autoLockLabel(int minutes);

    bool storageEncrypted() const;
    bool pinEnabled() const;
    int autoLockMinutes() const;
    QString autoLockText() const { return autoLockLabel(autoLockMinutes()); }
    bool readReceipts() const;
    bool typingIndicator() const;

    // The switch asked for on (set a PIN) or off (remove it, the current PIN first).
    Q_INVOKABLE void togglePin(bool on);
    Q_INVOKABLE void chooseAutoLock();
    Q_INVOKABLE void lockNow();
    // Online only: local mode has nobody to tell.
    Q_INVOKABLE void setReadReceipts(bool on);
    Q_INVOKABLE void setTypingIndicator(bool on);

    QCoro::Task<void> togglePinFlow(bool on);
    QCoro::Task<void> chooseAutoLockFlow();
};
