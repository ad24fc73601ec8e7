// SPDX-License-Identifier: GPL-3.0-or-later
// The layouts' inputs, the divider, keys and back, dropped files and the phone's menu actions.
#include "home_state.h"

#include "core/detach.h"
#include "core/text.h"
#include "home_chat_list_model.h"
#include "home_layout.h"
#include "i18n.h"
#include "repo/messenger_repository.h"
#include "state/app_state.h"
#include "theme_toggle.h"
#include "ui/bridge/ui_host.h"
#include "ui/bridge/ui_services.h"
#include "ui/bridge/ui_task.h"
#include "ui/files/picked_from_paths.h"
#include "ui/format/chat_avatar.h"

#include <QDebug>
#include <QUrl>

// Turns layout input, keys, dropped files and menu actions into changes of the home screen's state
// or into signals for the view. The window width and the stored or dragged pane width feed
// home_layout, whose answers drive the layout. Where a wide window changes its selection in place,
// a narrow one asks for a page instead. Settings and repository work runs as tasks, and the
// coroutines check guarded pointers after a wait before they touch the object again. A width
// change compares wide() and infoVisible() before and after, so those two signals go out only when
// the answer flips.
void HomeState::setWindowWidth(double width)
{
    if (width == _windowWidth)
        return;
    const bool wasWide = wide();
    const bool wasVisible = infoVisible();
    _windowWidth = width;
    Q_EMIT windowWidthChanged();
    Q_EMIT dragChanged();
    if (wasWide != wide())
        Q_EMIT wideChanged();
    if (wasVisible != infoVisible())
        Q_EMIT infoVisibleChanged();
}

bool HomeState::wide() const
{
    return _windowWidth >= home_layout::wideFrom;
}

bool HomeState::infoVisible() const
{
    return home_layout::infoVisible(_showInfo, !_selectedId.isEmpty(), _windowWidth);
}

// The width asked for, before it is fitted to the window: a running drag wins over the stored
// setting, and 340 stands in while there is no app state.
double HomeState::wantedPaneWidth() const
{
    if (_dragWidth)
        return *_dragWidth;
    return _app ? _app->settings().sidebarWidth : 340.0;
}

double HomeState::paneWidth() const
{
    return home_layout::paneWidth(wantedPaneWidth(), _windowWidth);
}

bool HomeState::showsRail() const
{
    // Judged by the wanted width, not by the fitted one from paneWidth(), so resizing the window
    // alone does not change the answer.
    return home_layout::showsRail(wantedPaneWidth());
}

QString HomeState::title() const
{
    return home_layout::title(isOnline(), _connection, _archived);
}

void HomeState::onInfo()
{
    // From infoFrom up the pane is toggled in place; below it _showInfo stays as it is, and with
    // no chat selected nothing happens.
    if (_windowWidth >= home_layout::infoFrom)
        setShowInfo(!_showInfo);
    else if (!_selectedId.isEmpty())
        Q_EMIT infoPageRequested(_selectedId);
}

void HomeState::dragStart()
{
    // Reads the setting rather than wantedPaneWidth(), so a leftover drag width cannot become the
    // start of a new drag.
    _dragWidth = home_layout::dragStart(_app ? _app->settings().sidebarWidth : 340.0);
    Q_EMIT dragChanged();
}

void HomeState::dragUpdate(double dx)
{
    // An update without a start begins the drag itself, so the dereference below has a value.
    if (!_dragWidth)
        dragStart();
    _dragWidth = home_layout::dragUpdate(*_dragWidth, dx);
    Q_EMIT dragChanged();
}

double HomeState::dragEnd()
{
    // Must be read before the reset below drops the dragged width; an end without a drag falls
    // back to the stored setting.
    const double stored = home_layout::dragEnd(_dragWidth.value_or(wantedPaneWidth()));
    _dragWidth.reset();
    if (_app) {
        // The width is captured by value because the change may be applied after this function has
        // returned.
        const auto storeWidth = [stored](Settings &s) { s.sidebarWidth = stored; };
        runUiTask(_app->updateSettings(storeWidth), this);
    }
    Q_EMIT dragChanged();
    return stored;
}

void HomeState::startSearch()
{
    setSearching(true);
}

void HomeState::stopSearch()
{
    setSearching(false);
    // startSearch() does not touch the query, so it is emptied here or the next search would begin
    // with the old text.
    setQuery(QString());
}

// Returns true only for a key it has used, so the caller can pass the others on. Alt or Meta turns
// every key away, and apart from a plain Escape Ctrl is required: Ctrl+Shift+F opens the search
// screen, while Ctrl+F returns false.
bool HomeState::handleKey(int key, int modifiers)
{
    if (!wide())
        return false;
    const bool ctrl = modifiers & Qt::ControlModifier;
    const bool shift = modifiers & Qt::ShiftModifier;
    const bool alt = modifiers & (Qt::AltModifier | Qt::MetaModifier);
    if (alt)
        return false;
    if (key == Qt::Key_Escape && !ctrl && !shift)
        return handleEscape();
    if (!ctrl)
        return false;
    switch (key) {
    case Qt::Key_N:
        if (shift)
            return false;
        newChat();
        return true;
    case Qt::Key_F:
        if (!shift)
            return false;
        openSearch(QString());
        return true;
    case Qt::Key_K:
        if (shift)
            return false;
        setSearching(true);
        Q_EMIT searchFieldFocusRequested();
        return true;
    case Qt::Key_Comma:
        openSettings();
        return true;
    case Qt::Key_I:
        if (shift)
            return false;
        // Flips the wish even with no chat selected; infoVisible() still weighs the selection and
        // the window width.
        setShowInfo(!_showInfo);
        return true;
    default:
        return false;
    }
}

bool HomeState::handleEscape()
{
    // One press closes one layer, the search before the chat; false means there was nothing to
    // close.
    if (_searching) {
        stopSearch();
        return true;
    }
    if (!_selectedId.isEmpty()) {
        closeChat();
        return true;
    }
    return false;
}

bool HomeState::requestBack()
{
    // Each call undoes one layer, and true means nothing is left and the caller may go back
    // itself. In a narrow window on tab 2 with a search running, the first call returns to tab 0,
    // the second ends the search and the third returns true.
    if (!wide() && _tab != 0) {
        _tab = 0;
        Q_EMIT tabChanged();
        Q_EMIT fabVisibleChanged();
        return false;
    }
    if (_searching) {
        stopSearch();
        return false;
    }
    if (_archived) {
        setArchived(false);
        return false;
    }
    return true;
}

void HomeState::newChat()
{
    Q_EMIT newChatRequested();
}

void HomeState::openSearch(const QString &query)
{
    Q_EMIT searchScreenRequested(query);
}

void HomeState::openSettings()
{
    Q_EMIT settingsRequested();
}

void HomeState::openMyProfile()
{
    Q_EMIT myProfileRequested();
}

void HomeState::openContacts()
{
    Q_EMIT contactsRequested();
}

// Dropped files

void HomeState::drop(const QVariantList &urls)
{
    setDropping(false);
    QStringList paths;
    for (const QVariant &value : urls) {
        // A file URL becomes its local path, and a value without a scheme is taken as a path
        // already; anything else, such as an https URL, is skipped.
        const QUrl url = value.toUrl();
        if (url.isLocalFile())
            paths.append(url.toLocalFile());
        else if (url.scheme().isEmpty() && !value.toString().isEmpty())
            paths.append(value.toString());
    }
    runUiTask(onDrop(paths), this);
}

QCoro::Task<void> HomeState::onDrop(QStringList paths)
{
    // The home state and the repository may go away during a wait; QPointer then turns null, so
    // each is checked before its next use.
    const QPointer<HomeState> self(this);
    const QPointer<MessengerRepository> repo = _repo;
    UiHost *host = ui_services::host();
    const QList<PickedFile> files = pickedFromPaths(paths);
    if (files.isEmpty() || !repo || !host)
        co_return;
    const QString me = repo->meId();
    // Copied at the drop, so selecting another chat while the dialogs are open does not redirect
    // the files.
    QString target = _selectedId;
    if (target.isEmpty()) {
        const QList<Chat> chats = co_await repo->listChats(false);
        if (!self || !repo)
            co_return;
        PickChatRequest request;
        request.title = ::tr(QStringLiteral("send_to"));
        for (const Chat &chat : chats)
            request.chats.append(PickChatRow{.id = chat.id, .title = chatTitle(chat, me), .avatar = chatAvatar(chat, me)});
        const std::optional<QString> picked = co_await host->pickChat(request);
        if (!self || !repo || !picked || picked->isEmpty())
            co_return;
        target = *picked;
    }
    // Looked up by id even after a pick, because the chat may be gone by now; then nothing is
    // sent.
    const std::optional<Chat> chat = co_await repo->getChat(target);
    if (!self || !repo || !chat)
        co_return;
    SendFilesRequest sendRequest;
    sendRequest.files = files;
    sendRequest.chatTitle = chatTitle(*chat, me);
    sendRequest.limitBytes = repo->maxUploadBytes();
    const std::optional<QString> caption = co_await host->confirmSendFiles(sendRequest);
    if (!self || !repo || !caption)
        co_return;
    SendFilesOptions options;
    // A caption of only spaces is left unset, so the files go out without one.
    const QString trimmed = text::trimmed(*caption);
    if (!trimmed.isEmpty())
        options.caption = trimmed;
    co_await repo->sendFiles(target, files, options);
    if (!self)
        co_return;
    _play(QStringLiteral("sent"));
    if (wide() && _selectedId != target)
        setSelectedId(target);
}

// The phone layout

void HomeState::onOverscroll(double offset)
{
    // Revealing and hiding have separate limits, so offsets between them change nothing. The
    // haptic count goes up once per reveal, as _archiveRevealed blocks a repeat until the archive
    // is hidden again.
    if (!_archiveRevealed && offset < revealBelow && _archivedCount > 0 && !_archived) {
        ++_hapticCount;
        Q_EMIT hapticCountChanged();
        setArchiveRevealed(true);
    } else if (_archiveRevealed && offset > hideAbove) {
        setArchiveRevealed(false);
    }
}

void HomeState::toggleTheme()
{
    if (!_app)
        return;
    const ThemeMode next = theme_toggle::toggled(_app->settings());
    const auto storeTheme = [next](Settings &s) { s.theme = next; };
    runUiTask(_app->updateSettings(storeTheme), this);
}

void HomeState::markAllRead()
{
    if (!_repo)
        return;
    for (const Chat &chat : _rail->allChats()) {
        // Chats already read are skipped to spare a repository call; the calls are detached, so
        // none waits for the one before.
        if (chat.unread > 0)
            detach(_repo->markRead(chat.id));
    }
}

void HomeState::openSaved()
{
    runUiTask(_openSaved(), this);
}

QCoro::Task<void> HomeState::_openSaved()
{
    const QPointer<HomeState> self(this);
    const QPointer<MessengerRepository> repo = _repo;
    if (!repo)
        co_return;
    const Chat saved = co_await repo->openSaved();
    if (self)
        open(saved.id);
}

void HomeState::newGroup()
{
    Q_EMIT newGroupRequested();
}

void HomeState::createGroup(const QString &title, const QStringList &userIds)
{
    runUiTask(_createGroup(title, userIds), this);
}

// Takes its arguments by value, unlike createGroup(), because the coroutine can outlive the
// caller's strings.
QCoro::Task<void> HomeState::_createGroup(QString title, QStringList userIds)
{
    const QPointer<HomeState> self(this);
    const QPointer<MessengerRepository> repo = _repo;
    // A blank title creates nothing; any other is handed on as typed, since the trimmed copy
    // serves only this test.
    if (!repo || text::trimmed(title).isEmpty())
        co_return;
    const Chat group = co_await repo->createGroup(title, userIds);
    if (self)
        open(group.id);
}
