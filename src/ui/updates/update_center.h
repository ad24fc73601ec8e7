// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "updates/update_info.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class AppState;
class QJSEngine;
class QQmlEngine;
class UpdateDialogState;

// What the views know of updates: whether one is available (the banner), the automatic check,
// and the update dialog, which the dialog layer shows for each dialogRequested.
class UpdateCenter : public QObject
{
    Q_OBJECT
    Q_MOC_INCLUDE("ui/updates/update_dialog_state.h")
    QML_NAMED_ELEMENT(Updates)
    QML_SINGLETON
    Q_PROPERTY(bool available READ available NOTIFY availableChanged)
    Q_PROPERTY(QString version READ version NOTIFY availableChanged)

public:
    // No default argument: Qt 6.4 would build the singleton itself instead of asking create().
    explicit UpdateCenter(QObject *parent);
    static UpdateCenter *create(QQmlEngine *, QJSEngine *);

    bool available() const;
    QString version() const;

    // The banner's tap: the dialog for the update held now.
    Q_INVOKABLE void showAvailable();
    // The home screen's start-up and hourly turn.
    Q_INVOKABLE void autoCheck();
    // The changelog entries newer than the version, as {v, date, items}; all for "".
    Q_INVOKABLE QVariantList changelog(const QString &since = QString()) const;

    // Completes when the dialog closes.
    QCoro::Task<void> showDialog(UpdateInfo info);
    // Through the center of the newest engine; completes at once without one.
    static QCoro::Task<void> showOnCurrent(UpdateInfo info);

Q_SIGNALS:
    void availableChanged();
    void dialogRequested(UpdateDialogState *dialog);

private:
    QPointer<AppState> _app;
};
