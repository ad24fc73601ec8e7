// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "my_profile_state.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>

class UiHost;

// The advanced page: closing to the tray, the move of the online account to another address
// of its server, and link previews.
class AdvancedPageState : public MyProfileState
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool closeToTray READ closeToTray NOTIFY changed)
    Q_PROPERTY(bool linkPreviews READ linkPreviews NOTIFY changed)
    // The online account's server; empty in local mode.
    Q_PROPERTY(QString serverAddress READ serverAddress NOTIFY changed)

public:
    explicit AdvancedPageState(QObject *parent = nullptr);
    AdvancedPageState(AppState &app, QObject *parent = nullptr);

    bool closeToTray() const;
    bool linkPreviews() const;
    QString serverAddress() const;

    Q_INVOKABLE void setCloseToTray(bool on);
    Q_INVOKABLE void setLinkPreviews(bool on);
    // Asks for the new address, then moves.
    Q_INVOKABLE void moveServer();

    QCoro::Task<void> moveServerFlow();
};

// Moves the current account to address and tells how it went on the window's host: a success
// replaces the home screen under the settings, so the page cannot be the one to tell. The
// address is checked first: any refusal of it is "error_bad_url", while a malformed answer
// during the move is an error like any other. Never throws.
QCoro::Task<void> moveAccountTo(QPointer<AppState> state, UiHost *host, QString address);
