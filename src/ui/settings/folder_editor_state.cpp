// SPDX-License-Identifier: GPL-3.0-or-later
#include "folder_editor_state.h"

#include "core/detach.h"
#include "core/time.h"
#include "folder_chats_model.h"
#include "folder_name.h"
#include "i18n.h"
#include "repo/messenger_repository.h"
#include "settings_guard.h"
#include "state/app_state.h"
#include "ui/bridge/ui_host.h"
#include "ui/bridge/ui_services.h"

#include <QDebug>

#include <functional>

// Holds a draft of one chat folder and writes it to the settings on save. start() copies the
// stored folder into the fields and starts _loadChats(), which fills the chat list later; the
// setters touch just the draft. saveFlow() takes a snapshot of the draft, hands it to AppState as
// a change and then emits closeRequested(). Pointers are checked again after each wait, since the
// editor or the repository may be gone by then.
FolderEditorState::FolderEditorState(QObject *parent)
    : QObject(parent), _app(ui_services::state()), _chats(new FolderChatsModel(this))
{
}

FolderEditorState::FolderEditorState(AppState &app, QString folderId, QObject *parent)
    : QObject(parent), _app(&app), _chats(new FolderChatsModel(this)), _folderId(std::move(folderId))
{
}

FolderEditorState::~FolderEditorState() = default;

void FolderEditorState::setFolderId(const QString &folderId)
{
    // Once started, the fields belong to the loaded folder; a new id would make saveFlow() write
    // them over another one.
    if (_started || folderId == _folderId)
        return;
    _folderId = folderId;
    Q_EMIT changed();
}

void FolderEditorState::start()
{
    if (_started || !_app)
        return;
    _started = true;
    if (!creating()) {
        for (const ChatFolder &folder : _app->settings().folders) {
            if (folder.id != _folderId)
                continue;
            // For a folder without its own name this is the translation, so the field shows what
            // the tab shows. saveFlow() compares with the same translation to notice that it was
            // left alone.
            _name = folderName(folder);
            _direct = folder.direct;
            _groups = folder.groups;
            _unreadOnly = folder.unreadOnly;
            // Ticks can be set before the chats arrive, as the model keeps ids it has no row for.
            _chats->setChosen(folder.chatIds);
            break;
        }
    }
    // Taken once: the editor stays with this repository even if another becomes current.
    _repo = _app->repo();
    Q_EMIT changed();
    if (!_repo)
        return;
    // A repository closed under the editor (a restore, a revoked session) takes its chats along.
    connect(_repo, &QObject::destroyed, this, [this] {
        // QPointer is already null when destroyed() is emitted, so hasRepo reads false when
        // changed() follows.
        _chats->setChats({}, {});
        Q_EMIT changed();
    });
    detach(_loadChats());
}

void FolderEditorState::setName(const QString &name)
{
    if (name == _name)
        return;
    _name = name;
    Q_EMIT changed();
}

void FolderEditorState::setDirect(bool on)
{
    if (on == _direct)
        return;
    _direct = on;
    Q_EMIT changed();
}

void FolderEditorState::setGroups(bool on)
{
    if (on == _groups)
        return;
    _groups = on;
    Q_EMIT changed();
}

void FolderEditorState::setUnreadOnly(bool on)
{
    if (on == _unreadOnly)
        return;
    _unreadOnly = on;
    Q_EMIT changed();
}

QCoro::Task<void> FolderEditorState::_loadChats()
{
    const QPointer<FolderEditorState> self(this);
    const QPointer<MessengerRepository> repo = _repo;
    QList<Chat> all;
    try {
        // Both asked at once; the archived ones follow the active ones on screen.
        QCoro::Task<QList<Chat>> activeLoad = repo->listChats(false);
        QCoro::Task<QList<Chat>> archivedLoad = repo->listChats(true);
        all = co_await activeLoad;
        const QList<Chat> archived = co_await archivedLoad;
        all.append(archived);
    } catch (...) {
        // The section stays empty; the folder can still be saved.
        qDebug() << "folder editor: the chats could not be listed";
        // The active chats may have arrived before the archived request failed; half a list is not
        // shown.
        all.clear();
    }
    // Either object may have been destroyed during the wait, and meId() below needs a live
    // repository.
    if (!self || !repo || repo != _repo)
        co_return;
    _chats->setChats(std::move(all), repo->meId());
    Q_EMIT chatsLoaded();
}

void FolderEditorState::save()
{
    settings_kit::runGuarded(this, saveFlow());
}

QCoro::Task<void> FolderEditorState::saveFlow()
{
    const QPointer<FolderEditorState> self(this);
    const QPointer<AppState> app = _app;
    if (!app)
        co_return;
    // Trimmed first, so a name of spaces counts as blank and outer spaces are not stored.
    const QString name = _name.trimmed();
    if (name.isEmpty()) {
        if (UiHost *host = ui_services::host())
            host->showInfo(::tr(QStringLiteral("folder_name_required")));
        co_return;
    }
    const QString folderId = _folderId;
    // The letter f and the clock's milliseconds: at 1700000000000 the id is "f1700000000000". It
    // is used just when creating.
    const QString newId = QStringLiteral("f") + QString::number(app->clock().nowMs());
    const bool direct = _direct;
    const bool groups = _groups;
    const bool unreadOnly = _unreadOnly;
    const QStringList chatIds = _chats->chosen();
    // Captures copies of the local values and not the editor, so the change neither depends on the
    // editor's lifetime nor picks up edits made during the write.
    const std::function<void(Settings &)> change = [=](Settings &s) {
        if (folderId.isEmpty()) {
            s.folders.append(ChatFolder{.id = newId, .name = name, .direct = direct, .groups = groups,
                                        .unreadOnly = unreadOnly, .chatIds = chatIds});
            return;
        }
        for (ChatFolder &folder : s.folders) {
            if (folder.id != folderId)
                continue;
            // An unchanged translated name stays empty, so that it keeps following the language.
            folder.name = name == ::tr(QStringLiteral("folder_") + folderId) ? QString() : name;
            folder.direct = direct;
            folder.groups = groups;
            folder.unreadOnly = unreadOnly;
            folder.chatIds = chatIds;
            return;
        }
    };
    // If this throws, closeRequested() is not reached and the editor stays open with its draft.
    co_await app->updateSettings(change);
    if (!self)
        co_return;
    Q_EMIT closeRequested();
}
