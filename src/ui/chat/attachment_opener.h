// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class UiHost;

// The system's handler for a URL or a local file, behind a seam so tests record instead.
namespace system_open {

using Handler = std::function<bool(const QUrl &url)>;
// An empty handler restores the desktop's own (QDesktopServices).
void setHandler(Handler handler);
bool open(const QUrl &url);

} // namespace system_open

// The one way a received file is opened. Programs and scripts (by the name's last extension,
// whatever the MIME type says) are not opened on one click: the user is asked first, and may
// save the file instead when a save step is installed.
class AttachmentOpener
{
public:
    // Asks where to save a copy of the file and does it: the path saved to, or none.
    using SaveAs = std::function<QCoro::Task<std::optional<QString>>(QString sourcePath, QString suggestedName)>;

    enum class Outcome { opened, saved, cancelled, failed };

    // A null saveAs offers only "open" and "cancel".
    explicit AttachmentOpener(UiHost *host, SaveAs saveAs = {});

    // The file's name decides whether to ask; the path is the decrypted local file.
    QCoro::Task<Outcome> open(QString localPath, QString name);

    // The name ends in an extension that Windows runs or interprets (.exe, .js, .lnk, ...).
    static bool isRisky(const QString &name);

    // The save step the program installs (the files dialog); empty until then.
    static void installSaveAs(SaveAs saveAs);
    static SaveAs installedSaveAs();

private:
    UiHost *_host;
    SaveAs _saveAs;
};

// The opener for QML: opens the attachment map's local file (or the path given) with the
// installed dialog host and save step.
class AttachmentOpenerBridge : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(AttachmentOpener)
    QML_SINGLETON

public:
    using QObject::QObject;

    // `path` is the file that AttachmentFiles found; `attachment` gives the name.
    Q_INVOKABLE void open(const QVariantMap &attachment, const QString &path);
    Q_INVOKABLE bool isRisky(const QString &name) const { return AttachmentOpener::isRisky(name); }

Q_SIGNALS:
    // The outcome's name: "opened", "saved", "cancelled" or "failed".
    void finished(const QString &path, const QString &outcome);
};
