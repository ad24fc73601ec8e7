// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "repo/messenger_repository.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

class AppState;
class QQmlEngine;
class QJSEngine;

// The application state as the views see it. AppState announces every change with one signal;
// here each property has its own, emitted only when its value moved, so that a lock does not
// look like a new repository to what is bound to it.
class AppBridge : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(App)
    QML_SINGLETON
    Q_PROPERTY(Phase phase READ phase NOTIFY phaseChanged)
    Q_PROPERTY(bool locked READ locked NOTIFY lockedChanged)
    Q_PROPERTY(QString startupError READ startupError NOTIFY startupErrorChanged)
    Q_PROPERTY(bool hasRepo READ hasRepo NOTIFY repoChanged)
    // Moves whenever another repository becomes current: the home screen is built anew for it.
    Q_PROPERTY(int repoGeneration READ repoGeneration NOTIFY repoChanged)
    Q_PROPERTY(bool online READ online NOTIFY repoChanged)
    Q_PROPERTY(QString currentName READ currentName NOTIFY repoChanged)
    Q_PROPERTY(bool addingAccount READ addingAccount NOTIFY addingAccountChanged)
    Q_PROPERTY(bool pinEnabled READ pinEnabled NOTIFY pinEnabledChanged)
    Q_PROPERTY(int accountLimit READ accountLimit CONSTANT)

public:
    // The order of AppPhase.
    enum Phase { Loading, Welcome, LocalProfiles, OnlineLogin, Home, Error };
    Q_ENUM(Phase)

    explicit AppBridge(AppState &state, QObject *parent = nullptr);
    static AppBridge *create(QQmlEngine *, QJSEngine *);

    Phase phase() const { return _phase; }
    bool locked() const { return _locked; }
    QString startupError() const { return _startupError; }
    bool hasRepo() const { return _repo != nullptr; }
    int repoGeneration() const { return _repoGeneration; }
    bool online() const;
    QString currentName() const;
    bool addingAccount() const { return _addingAccount; }
    bool pinEnabled() const { return _pinEnabled; }
    int accountLimit() const;

    Q_INVOKABLE void enterLocal();
    Q_INVOKABLE void showOnlineLogin();
    Q_INVOKABLE void switchMode();
    Q_INVOKABLE void lockNow();
    // Signs the current account out, or goes back to the local profile list.
    Q_INVOKABLE void leaveCurrent();

Q_SIGNALS:
    void phaseChanged();
    void lockedChanged();
    void startupErrorChanged();
    void repoChanged();
    void addingAccountChanged();
    void pinEnabledChanged();

private:
    void _sync();

    AppState &_state;
    Phase _phase = Loading;
    bool _locked = false;
    QString _startupError;
    QPointer<MessengerRepository> _repo;
    int _repoGeneration = 0;
    bool _addingAccount = false;
    bool _pinEnabled = false;
};
