// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "my_profile_state.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QString>

// The data page: backup export and restore (local mode), switching profile or mode, signing
// out and wiping. Whatever replaces the home screen asks the view to close to the home route
// first (closeToHome), except the restore, which closes only once the import succeeded.
// Sign-out, wipe and the switches report their failures on the window's host, since the page
// is gone by then.
class DataPageState : public MyProfileState
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool isLocal READ isLocal NOTIFY changed)
    // An export or restore is running: both rows wait for it.
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)

public:
    explicit DataPageState(QObject *parent = nullptr);
    DataPageState(AppState &app, QObject *parent = nullptr);

    // "varnel-backup-2027-03-05.vrbackup" for 5 March 2027.
    static QString backupFileName(QDate localDate);

    bool isLocal() const { return hasRepo() && !isOnline(); }
    bool busy() const { return _busy; }

    Q_INVOKABLE void exportBackup();
    Q_INVOKABLE void restoreBackup();
    Q_INVOKABLE void switchProfile();
    Q_INVOKABLE void switchMode();
    Q_INVOKABLE void signOut();
    Q_INVOKABLE void wipe();

    QCoro::Task<void> exportFlow();
    QCoro::Task<void> restoreFlow();
    QCoro::Task<void> switchModeFlow();
    QCoro::Task<void> signOutFlow();
    QCoro::Task<void> wipeFlow();

Q_SIGNALS:
    void closeToHome();
    void busyChanged();

private:
    friend class BackupRun;
    void _setBusy(bool busy);

    bool _busy = false;
};

// Awaits an action that outlives its page (sign-out, wipe, the switches) and shows its failure on
// the window's host while the application state lives: a folder that could not be removed as
// "error_storage", a BackupException as information, the rest as an error. Never throws.
QCoro::Task<void> windowGuard(QPointer<AppState> state, QCoro::Task<void> action);
