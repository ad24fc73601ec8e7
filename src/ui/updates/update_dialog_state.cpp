// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/updates/update_dialog_state.h"

#include "core/detach.h"
#include "core/errors.h"
#include "data/models.h"
#include "i18n.h"
#include "state/app_state.h"
#include "ui/bridge/ui_host.h"
#include "ui/chat/attachment_opener.h"

#include <algorithm>

// Runs one update dialog as a small state machine: ready or failed leads to downloading, then
// installing; a cancelled download returns to ready and an error ends in failed. Each step emits
// changed, on which the view rereads its properties. Closing takes two steps: closeRequested asks
// the view to go, and the view answers with dismissed(), which emits finished. The coroutines can
// outlive the object, so they hold guarded pointers and their own copies.
UpdateDialogState::UpdateDialogState(AppState &app, UpdateInfo info, std::shared_ptr<Updater> updater,
                                     Updater::Quit quit, UiHost *host, QObject *parent)
    : QObject(parent), _app(&app), _info(std::move(info)), _updater(std::move(updater)), _quit(std::move(quit)),
      _host(host)
{
}

QString UpdateDialogState::stageName() const
{
    switch (_stage) {
    case Stage::ready: return QStringLiteral("ready");
    case Stage::downloading: return QStringLiteral("downloading");
    case Stage::installing: return QStringLiteral("installing");
    case Stage::failed: return QStringLiteral("failed");
    }
    return {};
}

QString UpdateDialogState::sizeText() const
{
    return _info.size >= 1 ? formatBytes(_info.size) : QString();
}

double UpdateDialogState::progress() const
{
    // Clamped because more bytes may be reported than the total: 150 of 100 gives 1.0, not 1.5. A
    // total of 0 gives 0.0 without dividing.
    return _total < 1 ? 0.0 : std::clamp(double(_received) / double(_total), 0.0, 1.0);
}

QString UpdateDialogState::progressText() const
{
    return _total >= 1 ? formatBytes(_received) + QStringLiteral(" / ") + formatBytes(_total) : formatBytes(_received);
}

QString UpdateDialogState::fileName() const
{
    return _info.file.isEmpty() ? _info.url.fileName() : _info.file;
}

void UpdateDialogState::update()
{
    // A second run would reset the counters and replace _cancel, leaving the first download
    // without a way to cancel it.
    if (_stage == Stage::downloading || _stage == Stage::installing)
        return;
    detach(runUpdate());
}

void UpdateDialogState::cancel()
{
    if (_stage != Stage::downloading)
        return;
    // Shown to the view at once, while the stage stays downloading until the download ends and
    // runUpdate() sets the next one.
    _cancelled = true;
    Q_EMIT changed();
    if (_cancel)
        _cancel->cancel();
}

void UpdateDialogState::skip()
{
    if (!closable())
        return;
    detach(_skip());
}

void UpdateDialogState::later()
{
    if (closable())
        Q_EMIT closeRequested();
}

void UpdateDialogState::browser()
{
    const QUrl url = _info.url;
    // QUrl keeps schemes in lower case, so exact comparison is enough. Another scheme never
    // reaches the system opener and ends in the same message as a failed open.
    const bool web = url.scheme() == u"https" || url.scheme() == u"http";
    if (web && system_open::open(url))
        return;
    if (_host)
        _host->showInfo(::tr(QStringLiteral("error_open_link")));
}

void UpdateDialogState::dismissed()
{
    // A repeated call does nothing, so finished is emitted only once.
    if (!_shown)
        return;
    _shown = false;
    Q_EMIT finished();
}

QCoro::Task<void> UpdateDialogState::_skip()
{
    // Taken before the await: the dialog, and _app and _info with it, may be deleted while the
    // settings are saved.
    const QPointer<UpdateDialogState> self(this);
    const QPointer<AppState> app = _app;
    const QString version = _info.version;
    if (!app)
        co_return;
    const auto remember = [version](Settings &s) { s.skippedUpdate = version; };
    try {
        co_await app->updateSettings(remember);
    } catch (const std::exception &) {
        // The choice holds in memory; the save is retried with the next change.
    }
    // Reached after a failed save too, so the banner clears either way.
    if (app)
        app->setAvailableUpdate(std::nullopt);
    if (self)
        Q_EMIT self->closeRequested();
}

void UpdateDialogState::_setStage(Stage stage)
{
    _stage = stage;
    Q_EMIT changed();
}

void UpdateDialogState::_fail(QString text)
{
    _error = std::move(text);
    _setStage(Stage::failed);
}

QCoro::Task<void> UpdateDialogState::runUpdate()
{
    const QPointer<UpdateDialogState> self(this);
    _received = 0;
    _total = _info.size;
    _cancelled = false;
    _error.clear();
    // A new token for each run, since a cancelled one never becomes usable again.
    _cancel = std::make_shared<DownloadCancel>();
    _setStage(Stage::downloading);

    // From here on the coroutine works with copies, because the dialog may be destroyed during an
    // await.
    const std::shared_ptr<Updater> updater = _updater;
    const Updater::Quit quit = _quit;
    const std::shared_ptr<DownloadCancel> cancel = _cancel;
    const UpdateInfo info = _info;
    const QString name = fileName();
    const Updater::Progress progress = [self](qint64 received, qint64 total) {
        // Checking self alone is not enough: a dismissed dialog still exists until its deferred
        // deletion.
        if (!self || !self->_shown)
            return;
        self->_received = received;
        self->_total = total;
        Q_EMIT self->changed();
    };
    // Stays empty for a cancelled download, which then leads to ready instead of failed.
    std::optional<QString> failure;
    try {
        const QString package = co_await updater->download(info.url, info.size, name, info.sha256, progress, cancel);
        // A dialog dismissed during the download stops here, before anything is installed.
        if (!self || !self->_shown)
            co_return;
        self->_setStage(Stage::installing);
        co_await updater->install(package, quit);
        // Reached when quit returns without ending the program.
        if (self && self->_shown)
            Q_EMIT self->closeRequested();
        co_return;
    } catch (const UpdateException &e) {
        if (e.code() != u"update_cancelled")
            failure = ::tr(e.code()) + (e.detail().isEmpty() ? QString() : u'\n' + e.detail());
    } catch (const std::exception &e) {
        failure = ::tr(QStringLiteral("update_error_install")) + u'\n' + errorText(e);
    }
    if (!self || !self->_shown)
        co_return;
    if (failure)
        self->_fail(*failure);
    else
        self->_setStage(Stage::ready);
}
