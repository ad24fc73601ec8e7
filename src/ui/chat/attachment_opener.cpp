// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/chat/attachment_opener.h"

#include "core/completion.h"
#include "core/detach.h"
#include "ui/chat/attachment_files.h"
#include "i18n.h"
#include "ui/bridge/ui_host.h"
#include "ui/bridge/ui_services.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QPointer>
#include <QSet>


namespace system_open {

namespace {
// Opens received files through the desktop and asks first when a name ends in a risky extension.
// AttachmentOpener::open does the check, the question and the optional save, and returns an
// outcome, which the QML bridge passes on through its finished signal. fetchAndOpen puts a
// download in front: AttachmentFiles fetches the file, the coroutine waits until its entry stops
// loading, and then the same opening path follows. The URL handler and the save step are
// process-wide statics, so they have to be installed before an open that should use them.
Handler &installed()
{
    static Handler handler;
    return handler;
}
} // namespace

void setHandler(Handler handler)
{
    installed() = std::move(handler);
}

bool open(const QUrl &url)
{
    if (installed())
        return installed()(url);
    return QDesktopServices::openUrl(url);
}

} // namespace system_open

namespace {

AttachmentOpener::SaveAs &saveStep()
{
    static AttachmentOpener::SaveAs step;
    return step;
}

// What Windows runs, interprets or follows on a double click: programs, installers, scripts and
// their hosts, shortcuts, registry and control-panel files, help files that run script.
const QSet<QString> &riskyExtensions()
{
    // Built once, on the first call. The entries are lower case and have no dot, which is the form
    // isRisky looks up.
    static const QSet<QString> extensions = [] {
        static const char *const names[] = {
            "exe", "com", "scr", "pif", "cpl", "msc", "dll", "ocx", "sys", "drv", "bat", "cmd", "ps1", "psm1",
            "psd1", "ps1xml", "psc1", "vbs", "vbe", "vb", "js", "jse", "wsf", "wsh", "ws", "wsc", "sct", "hta",
            "jar", "msi", "msp", "mst", "appx", "appxbundle", "msix", "msixbundle", "application", "appref-ms",
            "gadget", "lnk", "url", "scf", "shb", "shs", "reg", "inf", "chm", "hlp", "xll", "diagcab",
            "settingcontent-ms", "library-ms", "search-ms"};
        QSet<QString> set;
        for (const char *name : names)
            set.insert(QString::fromLatin1(name));
        return set;
    }();
    return extensions;
}

QString outcomeName(AttachmentOpener::Outcome outcome)
{
    switch (outcome) {
    case AttachmentOpener::Outcome::opened: return QStringLiteral("opened");
    case AttachmentOpener::Outcome::saved: return QStringLiteral("saved");
    case AttachmentOpener::Outcome::cancelled: return QStringLiteral("cancelled");
    case AttachmentOpener::Outcome::failed: return QStringLiteral("failed");
    }
    return QStringLiteral("failed");
}

} // namespace

// The host is not owned and may be null; open then shows no messages and leaves risky files
// unopened.
AttachmentOpener::AttachmentOpener(UiHost *host, SaveAs saveAs) : _host(host), _saveAs(std::move(saveAs)) { }

bool AttachmentOpener::isRisky(const QString &name)
{
    // Windows drops trailing dots and blanks, so "a.exe. " runs as "a.exe".
    QString trimmed = name;
    while (!trimmed.isEmpty() && (trimmed.back() == u'.' || trimmed.back().isSpace()))
        trimmed.chop(1);
    // The last dot decides: "photo.jpg.EXE" gives "exe" and is risky, and so is ".js", where the
    // dot comes first. A plain "exe" has no dot and is not.
    const qsizetype dot = trimmed.lastIndexOf(u'.');
    if (dot < 0)
        return false;
    return riskyExtensions().contains(trimmed.mid(dot + 1).toLower());
}

void AttachmentOpener::installSaveAs(SaveAs saveAs)
{
    saveStep() = std::move(saveAs);
}

AttachmentOpener::SaveAs AttachmentOpener::installedSaveAs()
{
    return saveStep();
}

QCoro::Task<AttachmentOpener::Outcome> AttachmentOpener::open(QString localPath, QString name)
{
    // Copies: the opener may be gone when the question is answered.
    UiHost *const host = _host;
    const SaveAs saveAs = _saveAs;
    // The shown name serves the risk check, the question and the save suggestion, so an empty one
    // falls back to the name on disk.
    const QString suggested = name.isEmpty() ? QFileInfo(localPath).fileName() : name;
    if (localPath.isEmpty() || !QFileInfo(localPath).isFile()) {
        if (host)
            host->showInfo(::tr(QStringLiteral("error_file_missing")));
        co_return Outcome::failed;
    }
    const QUrl url = QUrl::fromLocalFile(localPath);
    // Both names count, since the desktop goes by the one on disk while the user sees the other:
    // "notes.txt" stored as "a.exe" still asks.
    if (!isRisky(suggested) && !isRisky(QFileInfo(localPath).fileName()))
        co_return system_open::open(url) ? Outcome::opened : Outcome::failed;
    // With nobody to ask, a risky file stays unopened.
    if (!host)
        co_return Outcome::cancelled;
    QStringList options;
    if (saveAs)
        options.append(::tr(QStringLiteral("save_as")));
    // The order of the options gives the answers their meaning: with a save step 0 saves, 1 opens
    // and 2 cancels; without one 0 opens and 1 cancels. openIndex has to follow any change here.
    options.append(::tr(QStringLiteral("open_anyway")));
    options.append(::tr(QStringLiteral("cancel")));
    const int openIndex = saveAs ? 1 : 0;
    const QString title = ::tr(QStringLiteral("risky_file_warning"), {{QStringLiteral("name"), suggested}});
    QCoro::Task<std::optional<int>> question = host->choose(title, options);
    const std::optional<int> answer = co_await std::move(question);
    if (!answer)
        co_return Outcome::cancelled;
    // Without a save step, answer 0 means open, so the index alone does not decide.
    if (saveAs && *answer == 0) {
        std::optional<QString> saved;
        try {
            QCoro::Task<std::optional<QString>> saving = saveAs(localPath, suggested);
            saved = co_await std::move(saving);
        } catch (const std::exception &e) {
            host->showError(e);
            co_return Outcome::failed;
        }
        // No path without an exception means that nothing was saved, which counts as a cancel
        // rather than a failure.
        co_return saved ? Outcome::saved : Outcome::cancelled;
    }
    if (*answer == openIndex)
        co_return system_open::open(url) ? Outcome::opened : Outcome::failed;
    co_return Outcome::cancelled;
}

namespace {

// The opener is a local of this coroutine, so it lives until the question is answered. The bridge
// may be gone by then; the outcome then has no listener and is dropped.
QCoro::Task<void> openFromQml(QPointer<AttachmentOpenerBridge> bridge, QString path, QString name)
{
    AttachmentOpener opener(ui_services::host(), AttachmentOpener::installedSaveAs());
    QCoro::Task<AttachmentOpener::Outcome> opening = opener.open(path, name);
    const AttachmentOpener::Outcome outcome = co_await std::move(opening);
    if (bridge)
        Q_EMIT bridge->finished(path, outcomeName(outcome));
}

// Resumes once the attachment is no longer loading, or the files are gone. A connection of our
// own rather than an awaited signal: the files report a change many times during a download,
// and a change queued for a waiter that has already resumed must not reach it.
QCoro::Task<void> untilFetched(QPointer<AttachmentFiles> files, QString id)
{
    // fetch can settle an entry at once, for example from a local path. Its change was then
    // announced before anyone listened, and waiting for another could last for ever.
    if (!files || files->entry(id).status != AttachmentFiles::Status::loading)
        co_return;
    auto fetched = std::make_shared<Completion<void>>();
    // Both connections have this local object as their context, so they end when the coroutine
    // does.
    QObject connections;
    // The lambda shares ownership of the completion and passes over progress reports, during which
    // the status is still loading.
    auto onChanged = [files, id, fetched](const QString &changedId) {
        if (changedId == id && (!files || files->entry(id).status != AttachmentFiles::Status::loading))
            fetched->setValue();
    };
    // Files destroyed in mid-download announce no further change, so their destruction has to end
    // the wait too.
    auto onGone = [fetched] { fetched->setValue(); };
    QObject::connect(files.data(), &AttachmentFiles::changed, &connections, onChanged);
    QObject::connect(files.data(), &QObject::destroyed, &connections, onGone);
    co_await fetched->ready();
}

QCoro::Task<void> fetchThenOpen(QPointer<AttachmentOpenerBridge> bridge, QPointer<AttachmentFiles> files,
                                QVariantMap attachment)
{
    const QString id = attachment.value(QStringLiteral("id")).toString();
    // The user asked for this file, so the size limit for automatic fetches does not apply.
    files->fetch(attachment, true);
    co_await untilFetched(files, id);
    if (!files || !bridge)
        co_return;
    const AttachmentFiles::Entry entry = files->entry(id);
    // This covers idle as well as failed: an attachment without an id gets no entry and so has no
    // error key, and the missing-file text stands in.
    if (entry.status != AttachmentFiles::Status::ready) {
        if (UiHost *host = ui_services::host())
            host->showInfo(::tr(entry.error.isEmpty() ? QStringLiteral("error_file_missing") : entry.error));
        Q_EMIT bridge->finished(QString(), outcomeName(AttachmentOpener::Outcome::failed));
        co_return;
    }
    // The attachment's own name is passed along with the path, so the question shows that name
    // rather than the one on disk.
    co_await openFromQml(bridge, entry.path, attachment.value(QStringLiteral("name")).toString());
}

} // namespace

void AttachmentOpenerBridge::fetchAndOpen(AttachmentFiles *files, const QVariantMap &attachment)
{
    if (!files)
        return;
    // The attachment map is copied into the coroutine, so the caller's may go away during the
    // download.
    detach(fetchThenOpen(QPointer<AttachmentOpenerBridge>(this), QPointer<AttachmentFiles>(files), attachment));
}

void AttachmentOpenerBridge::open(const QVariantMap &attachment, const QString &path)
{
    // A path given by the caller wins over the attachment's localPath. If both are empty, the
    // opener reports the file as missing.
    QString file = path;
    if (file.isEmpty())
        file = attachment.value(QStringLiteral("localPath")).toString();
    detach(openFromQml(QPointer<AttachmentOpenerBridge>(this), file, attachment.value(QStringLiteral("name")).toString()));
}
