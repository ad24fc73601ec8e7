// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "data/models.h"
#include "ui/chat/attachment_path_cache.h"
#include "ui/shared_media/shared_content.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

class MessengerRepository;
class SharedMediaGrid;
class Clock;

// What one chat has shared: pictures and videos, other files, links and audio, loaded one
// kind after the other and again whenever the chat's messages change. The tabs are the kinds
// with messages; after all four arrived an empty tab gives way to the first kind with some.
class SharedMediaState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject *repository READ repository WRITE setRepository NOTIFY repositoryChanged)
    Q_PROPERTY(QString chatId READ chatId WRITE setChatId NOTIFY chatIdChanged)
    // [{kind, label, count}] for each kind with messages, in the kinds' order; count is messages.
    Q_PROPERTY(QVariantList tabs READ tabs NOTIFY listsChanged)
    // 0 media, 1 files, 2 links, 3 audio.
    Q_PROPERTY(int tab READ tab WRITE setTab NOTIFY tabChanged)
    // All four kinds arrived and none has anything: the section takes no room.
    Q_PROPERTY(bool empty READ empty NOTIFY listsChanged)
    Q_PROPERTY(bool loaded READ loaded NOTIFY listsChanged)
    Q_PROPERTY(SharedMediaGrid *grid READ grid CONSTANT)
    // The files or audio tab: [{attachment, name, meta, audio}].
    Q_PROPERTY(QVariantList fileRows READ fileRows NOTIFY rowsChanged)
    // The links tab: [{link, initial, subtitle}].
    Q_PROPERTY(QVariantList linkRows READ linkRows NOTIFY rowsChanged)

public:
    explicit SharedMediaState(QObject *parent = nullptr);
    ~SharedMediaState() override;

    // Time texts read this clock (tests hand in a manual one); set before the repository.
    void setClock(const Clock &clock) { _clock = &clock; }

    QObject *repository() const;
    void setRepository(QObject *repository);
    QString chatId() const { return _chatId; }
    void setChatId(const QString &chatId);

    QVariantList tabs() const;
    int tab() const { return int(_tab); }
    void setTab(int tab);
    bool empty() const;
    bool loaded() const;
    SharedMediaGrid *grid() const { return _grid; }
    QVariantList fileRows() const;
    QVariantList linkRows() const;

    // How many messages of a kind arrived; none while it has not.
    std::optional<qsizetype> count(SharedKind kind) const;
    // Loads the four kinds again; the lists so far stay until each is replaced.
    QCoro::Task<void> reload();

    // Opens an attachment of the section: a picture in the photo viewer, a video in the player
    // (both pages, through `pageRequested`), anything else with the system's program through
    // the safe opener, and the save dialog when nothing opened it.
    Q_INVOKABLE void open(const QVariantMap &attachment);
    // Opens a link of the links tab in the browser (http and https only).
    Q_INVOKABLE void openLink(const QString &link);

Q_SIGNALS:
    void repositoryChanged();
    void chatIdChanged();
    void listsChanged();
    void tabChanged();
    void rowsChanged();
    // page: "image" or "video"; the view pushes ImageViewerScreen or VideoPlayerScreen.
    void pageRequested(const QString &page, const QString &path, const QString &name);

private:
    void start();
    void store(SharedKind kind, QList<Message> messages);
    QCoro::Task<void> openTask(Attachment attachment);

    QPointer<MessengerRepository> _repo;
    QPointer<QObject> _subscription;
    QString _chatId;
    const Clock *_clock;
    SharedKind _tab = SharedKind::media;
    shared_content::Lists _lists;
    AttachmentPathCache _paths;
    SharedMediaGrid *_grid;
};
