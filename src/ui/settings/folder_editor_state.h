// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QtQml/qqmlregistration.h>

class AppState;
class FolderChatsModel;
class MessengerRepository;

// The folder editor: a new folder, or the stored folder with folderId. The fields start from the
// folder (or empty) and nothing is stored before save(), which writes the folder in place (or
// appends the new one) and then asks the page to close.
class FolderEditorState : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    // Empty while creating; set once, before the editor starts.
    Q_PROPERTY(QString folderId READ folderId WRITE setFolderId NOTIFY changed)
    Q_PROPERTY(bool creating READ creating NOTIFY changed)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY changed)
    Q_PROPERTY(bool direct READ direct WRITE setDirect NOTIFY changed)
    Q_PROPERTY(bool groups READ groups WRITE setGroups NOTIFY changed)
    Q_PROPERTY(bool unreadOnly READ unreadOnly WRITE setUnreadOnly NOTIFY changed)
    // Whether a repository was current at the start: without one there are no chats to choose.
    Q_PROPERTY(bool hasRepo READ hasRepo NOTIFY changed)
    // Active chats, then the archived ones; empty until both lists came.
    Q_PROPERTY(FolderChatsModel *chats READ chats CONSTANT)

public:
    // The application state of ui_services; starts once QML has set folderId.
    explicit FolderEditorState(QObject *parent = nullptr);
    // Not started: call start().
    FolderEditorState(AppState &app, QString folderId, QObject *parent = nullptr);
    ~FolderEditorState() override;

    void classBegin() override { }
    void componentComplete() override { start(); }

    // Fills the fields from the folder and starts loading the chats, without waiting.
    void start();

    QString folderId() const { return _folderId; }
    void setFolderId(const QString &folderId);
    bool creating() const { return _folderId.isEmpty(); }
    QString name() const { return _name; }
    void setName(const QString &name);
    bool direct() const { return _direct; }
    void setDirect(bool on);
    bool groups() const { return _groups; }
    void setGroups(bool on);
    bool unreadOnly() const { return _unreadOnly; }
    void setUnreadOnly(bool on);
    bool hasRepo() const { return !_repo.isNull(); }
    FolderChatsModel *chats() const { return _chats; }

    // From the view: save() without waiting, failures shown by the page guard.
    Q_INVOKABLE void save();
    // A blank name: "folder_name_required" and nothing stored. Otherwise the folder is stored and
    // closeRequested follows, also when the folder was deleted meanwhile (then nothing changes).
    QCoro::Task<void> saveFlow();

Q_SIGNALS:
    void changed();
    // Both chat lists came (or failed: then the list stays empty).
    void chatsLoaded();
    void closeRequested();

private:
    QCoro::Task<void> _loadChats();

    QPointer<AppState> _app;
    QPointer<MessengerRepository> _repo;
    FolderChatsModel *_chats = nullptr;
    QString _folderId;
    QString _name;
    bool _direct = false;
    bool _groups = false;
    bool _unreadOnly = false;
    bool _started = false;
};
