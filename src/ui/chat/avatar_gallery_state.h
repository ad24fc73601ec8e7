// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "data/models.h"
#include "repo/messenger_repository.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <optional>

class ChatViewState;
class Clock;

Q_MOC_INCLUDE("ui/chat/chat_view_state.h")

// The profile photos of one user as the gallery pages through them: the list (loaded once when
// the gallery opens), the photo shown, one file request per photo, saving and, for one's own
// photos, deleting. The view pages on goRequested and reports the page it settled on with
// setIndex; it closes on closeRequested.
class AvatarGalleryState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(MessengerRepository *repository READ repository WRITE setRepository NOTIFY repositoryChanged)
    // Whose photos: set by QML, which then calls start(); C++ may call open() with the profile.
    Q_PROPERTY(QString userId READ userId WRITE setUserId NOTIFY userIdChanged)
    // Or the peer of a direct chat (its repository too); a chat without a peer shows no photos.
    Q_PROPERTY(ChatViewState *chat READ chat WRITE setChat NOTIFY chatChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY listChanged)
    Q_PROPERTY(int count READ count NOTIFY listChanged)
    Q_PROPERTY(int index READ index WRITE setIndex NOTIFY indexChanged)
    Q_PROPERTY(bool mine READ mine NOTIFY listChanged)
    Q_PROPERTY(QString caption READ caption NOTIFY captionChanged)
    Q_PROPERTY(QString detail READ detail NOTIFY captionChanged)
    // Grows whenever a photo's file arrives (not when a request fails); bindings that show files
    // read it.
    Q_PROPERTY(int fileRevision READ fileRevision NOTIFY filesChanged)

public:
    // The id of the stand-in entry for a profile's avatar file when no photo is listed.
    static constexpr auto currentId = "current";

    explicit AvatarGalleryState(QObject *parent = nullptr);
    AvatarGalleryState(MessengerRepository *repository, const Clock &clock, QObject *parent = nullptr);

    MessengerRepository *repository() const { return _repository; }
    void setRepository(MessengerRepository *repository);
    QString userId() const { return _profile.id; }
    void setUserId(const QString &userId);
    ChatViewState *chat() const { return _chat; }
    void setChat(ChatViewState *chat);

    // Looks the profile up by userId, then loads its photos.
    Q_INVOKABLE void start();
    // Loads the photos of that profile.
    void open(const UserProfile &profile);
    QCoro::Task<void> load(UserProfile profile);

    bool loading() const { return !_avatars.has_value(); }
    int count() const { return _avatars ? int(_avatars->size()) : 0; }
    int index() const { return _index; }
    void setIndex(int index);
    bool mine() const;
    QString caption() const;
    QString detail() const;
    int fileRevision() const { return _fileRevision; }
    const QList<AvatarInfo> &avatars() const;

    // The photo's file when it is known, else "" (and the request is started or, after a
    // failure, started again).
    Q_INVOKABLE QString filePath(int i);
    // Pages to photo i when there is one.
    Q_INVOKABLE void go(int i);
    Q_INVOKABLE void save();
    Q_INVOKABLE void remove();

    QCoro::Task<std::optional<QString>> file(AvatarInfo entry);
    QCoro::Task<void> saveCurrent();
    QCoro::Task<void> removeCurrent();

Q_SIGNALS:
    void repositoryChanged();
    void userIdChanged();
    void chatChanged();
    void listChanged();
    void indexChanged();
    void captionChanged();
    void filesChanged();
    // A file request ended, well or not.
    void fileSettled();
    void goRequested(int index);
    void closeRequested();

private:
    struct FileEntry
    {
        bool done = false;
        std::optional<QString> path;
    };

    QCoro::Task<void> _lookUpAndLoad(QString userId);
    // Asks for the file of an entry already marked as on its way in _files.
    QCoro::Task<std::optional<QString>> _fetch(AvatarInfo entry);
    void _setList(QList<AvatarInfo> avatars);
    const Clock &_clock() const;

    QPointer<MessengerRepository> _repository;
    QPointer<ChatViewState> _chat;
    const Clock *_clockOverride = nullptr;
    UserProfile _profile;
    std::optional<QList<AvatarInfo>> _avatars;
    int _index = 0;
    QHash<QString, FileEntry> _files;
    int _fileRevision = 0;
};
