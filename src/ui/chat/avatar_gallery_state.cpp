// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/chat/avatar_gallery_state.h"

#include "core/detach.h"
#include "core/time.h"
#include "core/worker.h"
#include "i18n.h"
#include "repo/messenger_repository.h"
#include "state/app_state.h"
#include "ui/bridge/ui_host.h"
#include "ui/bridge/ui_services.h"
#include "ui/bridge/ui_task.h"
#include "ui/chat/avatar_save_name.h"
#include "ui/chat/chat_view_state.h"
#include "ui/files/save_as.h"
#include "ui/format/time_format.h"

#include <QCoro/QCoroSignal>
#include <QFile>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Holds the photo list, the position and the photo files of one user's avatar gallery. start or
// open leads to load, which asks the repository for the list, and _setList brings the index into
// range and tells the views. Files are fetched when filePath or file first asks for them; an entry
// in _files that is not done marks a running request, so later requests for that photo do not
// start another. The coroutines hold a QPointer to this object and check it after a wait before
// they touch members again.
QByteArray readWhole(QString path)
{
    QFile file(path);
    // A file that cannot be opened reads as empty, which saveCurrent takes as nothing to save.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

AvatarGalleryState::AvatarGalleryState(QObject *parent) : QObject(parent) { }

// The clock is kept by address, so it has to outlive this object.
AvatarGalleryState::AvatarGalleryState(MessengerRepository *repository, const Clock &clock, QObject *parent)
    : QObject(parent), _repository(repository), _clockOverride(&clock)
{
}

const Clock &AvatarGalleryState::_clock() const
{
    if (_clockOverride)
        return *_clockOverride;
    if (const AppState *state = ui_services::state())
        return state->clock();
    return Clock::system();
}

void AvatarGalleryState::setRepository(MessengerRepository *repository)
{
    if (repository == _repository)
        return;
    _repository = repository;
    Q_EMIT repositoryChanged();
}

void AvatarGalleryState::setUserId(const QString &userId)
{
    if (userId == _profile.id)
        return;
    // The whole profile is replaced, so the name and picture of the previous user do not linger.
    // Until start looks the user up, just the id is known.
    _profile = UserProfile{.id = userId};
    Q_EMIT userIdChanged();
}

void AvatarGalleryState::setChat(ChatViewState *chat)
{
    if (chat == _chat)
        return;
    _chat = chat;
    // A null chat leaves the repository as it was.
    if (chat)
        setRepository(chat->repository());
    Q_EMIT chatChanged();
}

void AvatarGalleryState::start()
{
    if (_chat) {
        const std::optional<Chat> &chat = _chat->chat();
        // A chat takes precedence over a user id set before. Without a peer an empty profile is
        // loaded, which gives an empty gallery.
        const std::optional<UserProfile> peer = chat && _repository ? chat->peer(_repository->meId()) : std::nullopt;
        runUiTask(load(peer.value_or(UserProfile{})), this);
        return;
    }
    runUiTask(_lookUpAndLoad(_profile.id), this);
}

void AvatarGalleryState::open(const UserProfile &profile)
{
    runUiTask(load(profile), this);
}

QCoro::Task<void> AvatarGalleryState::_lookUpAndLoad(QString userId)
{
    QPointer<AvatarGalleryState> self(this);
    if (!_repository)
        co_return;
    std::optional<UserProfile> profile;
    try {
        // The own profile is at hand in the repository and needs no request.
        if (userId == _repository->meId())
            profile = _repository->me();
        else
            profile = co_await _repository->getUser(userId);
    } catch (const std::exception &) {
        // Unknown here: the gallery shows no photos rather than an error.
    }
    if (!self)
        co_return;
    // Built before the co_await: GCC 12 destroys a braced temporary inside one twice.
    UserProfile shown = profile.value_or(UserProfile{.id = userId});
    co_await load(std::move(shown));
}

QCoro::Task<void> AvatarGalleryState::load(UserProfile profile)
{
    QPointer<AvatarGalleryState> self(this);
    _profile = std::move(profile);
    QList<AvatarInfo> listed;
    if (_repository && !_profile.id.isEmpty()) {
        try {
            listed = co_await _repository->listAvatars(_profile.id);
        } catch (const std::exception &) {
            // A failed list counts as an empty one.
        }
    }
    if (!self)
        co_return;
    if (listed.isEmpty() && _profile.avatarPath && !_profile.avatarPath->isEmpty())
        listed.append(AvatarInfo{.id = QString::fromLatin1(currentId), .createdAt = _clock().now()});
    _setList(std::move(listed));
}

void AvatarGalleryState::_setList(QList<AvatarInfo> avatars)
{
    _avatars = std::move(avatars);
    // The inner max keeps the upper bound from falling to -1 for an empty list, since std::clamp
    // needs ordered bounds. Index 4 in a new list of three photos becomes 2, and in an empty list
    // 0.
    const int clamped = std::clamp(_index, 0, std::max(0, count() - 1));
    const bool indexMoved = clamped != _index;
    // Corrected before listChanged goes out, so a view that reacts to it reads an index that fits
    // the new list.
    _index = clamped;
    Q_EMIT listChanged();
    if (indexMoved)
        Q_EMIT indexChanged();
    // The caption contains the number of photos, so it can change even when the index does not.
    Q_EMIT captionChanged();
}

const QList<AvatarInfo> &AvatarGalleryState::avatars() const
{
    // There is no list before the first load; a static empty one gives the returned reference
    // something lasting to point to.
    static const QList<AvatarInfo> none;
    return _avatars ? *_avatars : none;
}

void AvatarGalleryState::setIndex(int index)
{
    if (index == _index || index < 0 || index >= count())
        return;
    _index = index;
    Q_EMIT indexChanged();
    Q_EMIT captionChanged();
}

bool AvatarGalleryState::mine() const
{
    // The empty id is excluded explicitly, so a gallery without a user does not count as one's
    // own.
    return _repository && !_profile.id.isEmpty() && _profile.id == _repository->meId();
}

QString AvatarGalleryState::caption() const
{
    if (count() == 0)
        return {};
    // The index counts from 0 and the caption from 1: index 0 of three photos gives i = 1 and n =
    // 3.
    return ::tr(u"photo_n_of"_s, {{u"i"_s, _index + 1}, {u"n"_s, count()}});
}

QString AvatarGalleryState::detail() const
{
    if (count() == 0)
        return {};
    const AvatarInfo &entry = (*_avatars)[_index];
    // The stand-in has no date of its own.
    if (entry.id == QLatin1String(currentId))
        return _profile.displayName;
    return _profile.displayName + u" • "_s + formatDay(entry.createdAt, _clock()) + u' '
        + formatTime(entry.createdAt);
}

QString AvatarGalleryState::filePath(int i)
{
    if (i < 0 || i >= count())
        return {};
    const AvatarInfo &entry = (*_avatars)[i];
    const auto found = _files.constFind(entry.id);
    // A request still running and a finished one without a path both read as empty, and neither
    // starts a new request.
    if (found != _files.constEnd())
        return found->done ? found->path.value_or(QString()) : QString();
    // Asked from bindings: the answer comes later, through filesChanged, never while they run.
    _files.insert(entry.id, FileEntry{});
    // The entry inserted above keeps repeated reads from queueing a second fetch before this one
    // runs. The photo's data is captured by value, since the list may be replaced first.
    QMetaObject::invokeMethod(
        this, [self = QPointer<AvatarGalleryState>(this), entry] {
            if (self)
                detach(self->_fetch(entry));
        },
        Qt::QueuedConnection);
    return {};
}

QCoro::Task<std::optional<QString>> AvatarGalleryState::file(AvatarInfo entry)
{
    QPointer<AvatarGalleryState> self(this);
    if (!_files.contains(entry.id)) {
        _files.insert(entry.id, FileEntry{});
        co_return co_await _fetch(std::move(entry));
    }
    // Another request for this photo is on its way: share its answer.
    while (self && _files.contains(entry.id) && !_files.value(entry.id).done)
        co_await qCoro(this, &AvatarGalleryState::fileSettled);
    // fileSettled does not say which photo it is for, so the loop above checks its own entry again
    // after each signal. It also ends when the gallery is gone.
    if (!self)
        co_return std::nullopt;
    // A failed request has removed its entry, so value() returns a default one and the waiting
    // caller gets no path.
    co_return _files.value(entry.id).path;
}

QCoro::Task<std::optional<QString>> AvatarGalleryState::_fetch(AvatarInfo entry)
{
    QPointer<AvatarGalleryState> self(this);
    // Copied, because the entry itself is moved into the request while the id is still needed
    // afterwards.
    const QString id = entry.id;
    std::optional<QString> path;
    bool failed = false;
    if (id == QLatin1String(currentId)) {
        path = _profile.avatarPath;
    } else if (_repository) {
        try {
            path = co_await _repository->avatarFile(_profile.id, std::move(entry));
        } catch (const std::exception &) {
            failed = true;
        }
    } else {
        // Having no repository counts as a failure, so the photo can be asked for again once there
        // is one.
        failed = true;
    }
    if (!self)
        co_return std::nullopt;
    // A failed request is forgotten, so the next look at the photo asks again; the views are not
    // told, or they would ask at once and for ever.
    if (failed) {
        _files.remove(id);
    } else {
        _files.insert(id, FileEntry{.done = true, .path = path});
        ++_fileRevision;
        Q_EMIT filesChanged();
    }
    // Sent after a failure too, or callers waiting in file() would never resume.
    Q_EMIT fileSettled();
    co_return path;
}

void AvatarGalleryState::go(int i)
{
    // The index stays as it is here; the view is only asked to move.
    if (i >= 0 && i < count())
        Q_EMIT goRequested(i);
}

void AvatarGalleryState::save()
{
    runUiTask(saveCurrent(), this);
}

void AvatarGalleryState::remove()
{
    runUiTask(removeCurrent(), this);
}

QCoro::Task<void> AvatarGalleryState::saveCurrent()
{
    QPointer<AvatarGalleryState> self(this);
    if (count() == 0)
        co_return;
    // Index and username are copied before the first wait, since the user may move to another
    // photo meanwhile and the suggested name has to match the one being saved.
    const int index = _index;
    const QString username = _profile.username;
    const std::optional<QString> path = co_await file((*_avatars)[index]);
    if (!self || !path)
        co_return;
    QByteArray bytes = co_await worker::run(&readWhole, *path);
    if (!self || bytes.isEmpty())
        co_return;
    // The name is worked out from the bytes, so this has to come before they are moved into the
    // save call.
    const QString name = suggestedSaveName(username, index, bytes);
    std::optional<QString> saved;
    try {
        saved = co_await saveBytesAs(name, std::move(bytes), ::tr(u"save_as"_s));
    } catch (const std::exception &) {
        // The gallery does not report a failed save dialog or write.
    }
    if (!self || !saved)
        co_return;
    if (UiHost *host = ui_services::host())
        host->showInfo(::tr(u"saved_to"_s, {{u"path"_s, *saved}}));
}

QCoro::Task<void> AvatarGalleryState::removeCurrent()
{
    QPointer<AvatarGalleryState> self(this);
    UiHost *host = ui_services::host();
    // Deleting needs a confirmation, so without a host nothing is removed.
    if (count() == 0 || !host || !_repository)
        co_return;
    ConfirmRequest request{.message = ::tr(u"remove_photo_confirm"_s),
                           .title = ::tr(u"remove_photo"_s),
                           .confirmLabel = ::tr(u"delete"_s),
                           .danger = true};
    const bool confirmed = co_await host->confirm(std::move(request));
    // The list and the repository are checked again, because either may have changed while the
    // question was open.
    if (!self || !confirmed || count() == 0 || !_repository)
        co_return;
    const QString id = (*_avatars)[_index].id;
    try {
        co_await _repository->deleteAvatar(id);
        if (!self)
            co_return;
        // The photo is taken out by id rather than by index, since the list or the position may
        // have changed during the deletion. When none is left, the gallery asks to be closed
        // instead of showing an empty list.
        QList<AvatarInfo> left = *_avatars;
        left.removeIf([&id](const AvatarInfo &entry) { return entry.id == id; });
        if (left.isEmpty())
            Q_EMIT closeRequested();
        else
            _setList(std::move(left));
    } catch (...) {
        // The host is fetched anew, because the one from before the waits may no longer be there.
        if (self && ui_services::host())
            ui_services::host()->showError(std::current_exception());
    }
}
