// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "my_profile_state.h"
#include "settings_accounts_model.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <memory>

class AppState;
class MessengerRepository;

// The settings hub: who is signed in and how, the accounts, the language and the text size. It
// follows the current repository: when another one becomes current under it (a toast switched
// accounts) it listens to that one's events instead.
class SettingsHubState : public MyProfileState
{
    Q_OBJECT
    QML_ELEMENT
    // "mode_local", "status_online_lower" or "status_connecting".
    Q_PROPERTY(QString statusKey READ statusKey NOTIFY changed)
    // "@" + username online, else empty.
    Q_PROPERTY(QString usernameLine READ usernameLine NOTIFY changed)
    Q_PROPERTY(bool showDevices READ isOnline NOTIFY changed)
    Q_PROPERTY(QString languageLabel READ languageLabel NOTIFY changed)
    Q_PROPERTY(double textScale READ textScale NOTIFY changed)
    Q_PROPERTY(bool defaultScale READ defaultScale NOTIFY changed)
    Q_PROPERTY(QString percentText READ percentText NOTIFY changed)
    Q_PROPERTY(QString version READ version CONSTANT)
    Q_PROPERTY(SettingsAccountsModel *accounts READ accounts CONSTANT)

public:
    // The application state of ui_services.
    explicit SettingsHubState(QObject *parent = nullptr);
    SettingsHubState(AppState &app, QObject *parent = nullptr);
    ~SettingsHubState() override;

    QString statusKey() const;
    QString usernameLine() const;
    QString languageLabel() const;
    double textScale() const;
    bool defaultScale() const;
    QString percentText() const;
    QString version() const;
    SettingsAccountsModel *accounts() { return &_accounts; }

    // Snapped to a tenth: 0.8 + 3 × 0.1 is stored as 1.1, and 100 % is exactly 1.0.
    static double snapTextScale(double value);

    // Nothing for the current account; else the hub closes, then the account becomes current.
    Q_INVOKABLE void switchAccount(const QString &accountKey);
    // At the limit a notice and the hub stays; else the hub closes and the login opens.
    Q_INVOKABLE void addAccount();
    // Local mode: the hub closes, then the profile list shows.
    Q_INVOKABLE void switchProfile();
    Q_INVOKABLE void chooseLanguage();
    Q_INVOKABLE void setDefaultScale(bool on);
    Q_INVOKABLE void setTextScale(double value);

    QCoro::Task<void> chooseLanguageFlow();

Q_SIGNALS:
    // The hub must close before what follows changes the screen under it.
    void closeRequested();

protected:
    void refresh() override;

private:
    SettingsAccountsModel _accounts;
};
