// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "updates/update_info.h"
#include "updates/updater.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>

class AppState;
class UiHost;

// The update dialog: version, size and notes, then download with progress, cancel at any time,
// install, or a readable failure with skip, browser and retry. Progress stops reaching it once
// the view is gone.
class UpdateDialogState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("opened by Updates")
    Q_PROPERTY(QString stage READ stageName NOTIFY changed)
    Q_PROPERTY(qint64 received READ received NOTIFY changed)
    Q_PROPERTY(qint64 total READ total NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(bool cancelled READ cancelled NOTIFY changed)
    Q_PROPERTY(QString version READ version CONSTANT)
    Q_PROPERTY(QString notes READ notes CONSTANT)
    Q_PROPERTY(QString sizeText READ sizeText CONSTANT)
    Q_PROPERTY(double progress READ progress NOTIFY changed)
    Q_PROPERTY(bool indeterminate READ indeterminate NOTIFY changed)
    Q_PROPERTY(QString progressText READ progressText NOTIFY changed)
    // Esc and the back gesture close it only in these stages.
    Q_PROPERTY(bool closable READ closable NOTIFY changed)

public:
    enum class Stage { ready, downloading, installing, failed };

    UpdateDialogState(AppState &app, UpdateInfo info, std::shared_ptr<Updater> updater, Updater::Quit quit,
                      UiHost *host, QObject *parent = nullptr);

    Stage stage() const { return _stage; }
    QString stageName() const;
    qint64 received() const { return _received; }
    qint64 total() const { return _total; }
    QString error() const { return _error; }
    bool cancelled() const { return _cancelled; }
    const UpdateInfo &info() const { return _info; }
    QString version() const { return _info.version; }
    // Trimmed; empty when there are none.
    QString notes() const { return _info.notes.trimmed(); }
    // Empty when the size is unknown.
    QString sizeText() const;
    double progress() const;
    bool indeterminate() const { return _total < 1; }
    QString progressText() const;
    bool closable() const { return _stage == Stage::ready || _stage == Stage::failed; }
    // The download's file name: the update's, else the address's last segment.
    QString fileName() const;

    // "update_now" and "retry": from zero every time.
    Q_INVOKABLE void update();
    Q_INVOKABLE void cancel();
    // Saves the version as skipped, clears the banner and closes.
    Q_INVOKABLE void skip();
    Q_INVOKABLE void later();
    // The package address in the browser: http and https only.
    Q_INVOKABLE void browser();
    // The view is gone.
    Q_INVOKABLE void dismissed();

    QCoro::Task<void> runUpdate();

Q_SIGNALS:
    void changed();
    // The view closes itself.
    void closeRequested();
    // After dismissed(): nobody shows this state any more.
    void finished();

private:
    QCoro::Task<void> _skip();
    void _setStage(Stage stage);
    void _fail(QString text);

    QPointer<AppState> _app;
    UpdateInfo _info;
    std::shared_ptr<Updater> _updater;
    Updater::Quit _quit;
    UiHost *_host = nullptr;
    Stage _stage = Stage::ready;
    qint64 _received = 0;
    qint64 _total = 0;
    QString _error;
    bool _cancelled = false;
    bool _shown = true;
    std::shared_ptr<DownloadCancel> _cancel;
};
