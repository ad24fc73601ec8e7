// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "updates/update_info.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

class AppState;
class CurrentRepoWatch;
class Updater;

// The about page: the manual update check (online only), its result line, the licences and the
// changelog. The manual check stores what it found without the skip filter, so a skipped
// version comes back; its result still lands when the page closed meanwhile.
class AboutPageState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(bool online READ online NOTIFY changed)
    Q_PROPERTY(bool canCheck READ canCheck NOTIFY changed)
    // The check section's footer: the last result online, the online-only note in local mode.
    Q_PROPERTY(QString footer READ footer NOTIFY changed)
    Q_PROPERTY(QString versionText READ versionText CONSTANT)
    Q_PROPERTY(QVariantList changelog READ changelog CONSTANT)
    Q_PROPERTY(QVariantList licenses READ licenses CONSTANT)

public:
    using ShowDialog = std::function<QCoro::Task<void>(UpdateInfo)>;

    // The application state of ui_services, the window's updater and update dialog.
    explicit AboutPageState(QObject *parent = nullptr);
    AboutPageState(AppState &app, std::shared_ptr<Updater> updater, ShowDialog showDialog, QObject *parent = nullptr);
    ~AboutPageState() override;

    bool busy() const { return _busy; }
    bool online() const;
    bool canCheck() const { return online() && !_busy; }
    QString footer() const;
    QString status() const { return _status; }
    QString versionText() const;
    QVariantList changelog() const;
    // {name, license} of each part the program is built from, the program first.
    QVariantList licenses() const;

    Q_INVOKABLE void check();
    QCoro::Task<void> runCheck();

Q_SIGNALS:
    void changed();

private:
    void _repaint() { Q_EMIT changed(); }

    QPointer<AppState> _app;
    std::shared_ptr<Updater> _updater;
    ShowDialog _showDialog;
    std::unique_ptr<CurrentRepoWatch> _watch;
    bool _busy = false;
    QString _status;
};
