// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/shared_media/shared_media_state.h"

#include "core/detach.h"
#include "core/errors.h"
#include "core/event_subscription.h"
#include "core/time.h"
#include "i18n.h"
#include "repo/event_stream.h"
#include "repo/messenger_repository.h"
#include "ui/bridge/ui_host.h"
#include "ui/bridge/ui_services.h"
#include "ui/chat/attachment_opener.h"
#include "ui/chat/message_text.h"
#include "ui/chat/message_values.h"
#include "ui/format/time_format.h"
#include "ui/shared_media/shared_media_grid.h"

#include <QFileInfo>

#include <algorithm>
#include <array>

using namespace Qt::StringLiterals;

namespace {

// Holds the shared content of one chat and hands it to the view. A new repository or chat id runs
// `start`, which empties everything, begins `reload` and subscribes to message changes that reload
// again. `reload` asks for the kinds in the order of this array and passes each list to `store`;
// tabs and rows are worked out from those lists when read. Nothing loads until both the repository
// and the chat id are set. Opening an attachment is a separate path through `openTask`.
constexpr std::array<SharedKind, 4> kinds = {SharedKind::media, SharedKind::files, SharedKind::links,
                                             SharedKind::audio};

QString labelOf(SharedKind kind)
{
    switch (kind) {
    case SharedKind::media: return ::tr(u"shared_media"_s);
    case SharedKind::files: return ::tr(u"shared_files"_s);
    case SharedKind::links: return ::tr(u"shared_links"_s);
    case SharedKind::audio: return ::tr(u"shared_audio"_s);
    }
    return {};
}

} // namespace

// `_paths` is declared before `_grid`, so it exists when the grid receives its address. On
// destruction it goes first, as children are deleted by the QObject base; the grid's QPointer is
// null by then.
SharedMediaState::SharedMediaState(QObject *parent)
    : QObject(parent), _clock(&Clock::system()), _grid(new SharedMediaGrid(&_paths, this))
{
}

SharedMediaState::~SharedMediaState() = default;

QObject *SharedMediaState::repository() const
{
    return _repo.data();
}

void SharedMediaState::setRepository(QObject *repository)
{
    // An object of another type casts to null and so counts as having no repository.
    auto *repo = qobject_cast<MessengerRepository *>(repository);
    if (repo == _repo)
        return;
    _repo = repo;
    // The path cache must know the new repository before `start` runs, so that no lookup for the
    // new lists goes to the old one.
    _paths.setRepository(repo);
    Q_EMIT repositoryChanged();
    start();
}

void SharedMediaState::setChatId(const QString &chatId)
{
    if (chatId == _chatId)
        return;
    _chatId = chatId;
    Q_EMIT chatIdChanged();
    start();
}

void SharedMediaState::start()
{
    // The old subscription ends before anything else, so an event of the previous repository
    // cannot start a reload for the new state. On the first run the pointer is null and the delete
    // does nothing.
    delete _subscription.data();
    // The lists become unset rather than empty, so `loaded` is false again and `empty` does not
    // report a chat that is still loading. The signals below clear the view even if nothing is
    // loaded afterwards.
    _lists = {};
    _grid->setItems({});
    Q_EMIT listsChanged();
    Q_EMIT rowsChanged();
    if (!_repo || _chatId.isEmpty())
        return;
    detach(reload());
    if (_repo->events()) {
        // Deleting the context drops what the stream still posts.
        auto *context = new QObject(this);
        _subscription = context;
        subscribe(_repo->events(), &EventStream::event, context, [this](const RepoEvent &event) {
            const auto *changed = std::get_if<MessagesChanged>(&event);
            // The stream covers more than this chat, so other event types and other chats' changes
            // are passed over.
            if (changed && changed->chatId == _chatId)
                detach(reload());
        });
    }
}

QCoro::Task<void> SharedMediaState::reload()
{
    QPointer<SharedMediaState> self(this);
    QPointer<MessengerRepository> repo = _repo;
    // The chat id and the repository are kept as they were at the start, to compare with the
    // members after each wait.
    const QString chatId = _chatId;
    for (size_t i = 0; i < kinds.size(); ++i) {
        const SharedKind kind = kinds[i];
        if (!self || !repo || self->_repo != repo || self->_chatId != chatId)
            co_return;
        QList<Message> messages;
        try {
            QCoro::Task<QList<Message>> asking = repo->sharedMessages(chatId, kind);
            messages = co_await std::move(asking);
        } catch (...) {
            // The kinds loaded so far stay; the next change of the chat tries again.
            co_return;
        }
        // Any of these can change during the wait. If the user moves from chat A to chat B while
        // A's files are on their way, the answer is dropped here instead of landing in B's lists.
        if (!self || self->_repo != repo || self->_chatId != chatId)
            co_return;
        self->store(kind, std::move(messages));
    }
    // Reached only when all four requests succeeded. After a failed one the tab stays where it
    // was, as an unset list would be mistaken for an empty one.
    const SharedKind chosen = shared_content::tabAfterLoad(self->_tab, self->_lists);
    if (chosen != self->_tab)
        self->setTab(int(chosen));
}

void SharedMediaState::store(SharedKind kind, QList<Message> messages)
{
    _lists[size_t(kind)] = std::move(messages);
    // The grid is filled before the signals go out, so a view that reacts to them finds the new
    // cells in place.
    if (kind == SharedKind::media)
        _grid->setItems(shared_content::mediaItems(*_lists[size_t(kind)]));
    Q_EMIT listsChanged();
    // Rows are built from the current tab only, so a list for another tab does not make the view
    // read them again.
    if (kind == _tab)
        Q_EMIT rowsChanged();
}

std::optional<qsizetype> SharedMediaState::count(SharedKind kind) const
{
    const auto &list = _lists[size_t(kind)];
    return list ? std::optional<qsizetype>(list->size()) : std::nullopt;
}

QVariantList SharedMediaState::tabs() const
{
    QVariantList tabs;
    for (const SharedKind kind : kinds) {
        const auto &list = _lists[size_t(kind)];
        if (!list || list->isEmpty())
            continue;
        // The number counts messages, not attachments: one message with three pictures adds 1.
        tabs.append(QVariantMap{{u"kind"_s, int(kind)}, {u"label"_s, labelOf(kind) + u' ' + QString::number(list->size())},
                                {u"count"_s, int(list->size())}});
    }
    return tabs;
}

void SharedMediaState::setTab(int tab)
{
    // The range is checked before the cast because the value later indexes `_lists`, which has
    // four entries.
    if (tab < 0 || tab > 3 || SharedKind(tab) == _tab)
        return;
    _tab = SharedKind(tab);
    Q_EMIT tabChanged();
    Q_EMIT rowsChanged();
}

bool SharedMediaState::loaded() const
{
    return std::all_of(_lists.begin(), _lists.end(), [](const auto &list) { return list.has_value(); });
}

bool SharedMediaState::empty() const
{
    // `loaded` has to come first: the second test dereferences every list, which is only allowed
    // once all are set.
    return loaded() && std::all_of(_lists.begin(), _lists.end(), [](const auto &list) { return list->isEmpty(); });
}

QVariantList SharedMediaState::fileRows() const
{
    QVariantList rows;
    // The links and media tabs have no file rows. `setTab` emits `rowsChanged` for this reason, as
    // the answer depends on the tab.
    if (_tab != SharedKind::files && _tab != SharedKind::audio)
        return rows;
    const auto &list = _lists[size_t(_tab)];
    if (!list)
        return rows;
    for (const shared_content::FileRow &row : shared_content::fileRows(*list, _tab)) {
        rows.append(QVariantMap{
            {u"attachment"_s, message_values::fromAttachment(row.attachment)},
            {u"name"_s, row.attachment.name},
            {u"meta"_s, formatBytes(row.attachment.size) + u" · "_s + formatChatTime(row.createdAt, *_clock)},
            {u"audio"_s, _tab == SharedKind::audio},
        });
    }
    return rows;
}

QVariantList SharedMediaState::linkRows() const
{
    QVariantList rows;
    const auto &list = _lists[size_t(SharedKind::links)];
    // With another tab open the result is empty, even if the links have arrived.
    if (_tab != SharedKind::links || !list)
        return rows;
    for (const shared_content::LinkRow &row : shared_content::linkRows(*list))
        rows.append(QVariantMap{{u"link"_s, row.link}, {u"initial"_s, row.initial}, {u"subtitle"_s, row.subtitle}});
    return rows;
}

void SharedMediaState::openLink(const QString &link)
{
    MessageText().openUrl(link);
}

void SharedMediaState::open(const QVariantMap &attachment)
{
    detach(openTask(message_values::toAttachment(attachment)));
}

// Finds the file, then either asks the view for a page or hands the file to the system. Each wait
// can outlive this object, so `self` is tested before members or signals are used again.
QCoro::Task<void> SharedMediaState::openTask(Attachment attachment)
{
    QPointer<SharedMediaState> self(this);
    QPointer<MessengerRepository> repo = _repo;
    if (!repo)
        co_return;
    QString path;
    try {
        QCoro::Task<QString> finding = repo->attachmentPath(attachment);
        path = co_await std::move(finding);
    } catch (const std::exception &e) {
        // The message is shown only while the section still exists; the coroutine ends either way.
        if (self) {
            if (UiHost *host = ui_services::host())
                host->showInfo(::tr(errorKey(e)));
        }
        co_return;
    }
    if (!self)
        co_return;
    switch (shared_content::openTarget(attachment.mime)) {
    case shared_content::OpenTarget::imageViewer:
        Q_EMIT pageRequested(u"image"_s, path, attachment.name);
        co_return;
    case shared_content::OpenTarget::videoPlayer:
        Q_EMIT pageRequested(u"video"_s, path, attachment.name);
        co_return;
    case shared_content::OpenTarget::system:
        break;
    }
    const AttachmentOpener::SaveAs saveAs = AttachmentOpener::installedSaveAs();
    // The opener is a local of the coroutine, so it stays alive in the frame until the wait below
    // is over.
    AttachmentOpener opener(ui_services::host(), saveAs);
    QCoro::Task<AttachmentOpener::Outcome> opening = opener.open(path, attachment.name);
    // A copy is offered only for the outcome `failed`, and only if a save function is installed
    // and the file is still on disk.
    const AttachmentOpener::Outcome outcome = co_await std::move(opening);
    // Nothing on this computer opens it: offer to keep a copy instead.
    if (outcome != AttachmentOpener::Outcome::failed || !saveAs || !self || !QFileInfo(path).isFile())
        co_return;
    std::optional<QString> saved;
    try {
        QCoro::Task<std::optional<QString>> saving = saveAs(path, attachment.name);
        saved = co_await std::move(saving);
    } catch (const std::exception &e) {
        if (UiHost *host = ui_services::host())
            host->showError(e);
        co_return;
    }
    // Without a saved path there is nothing to report, so no message appears.
    if (saved && self) {
        if (UiHost *host = ui_services::host())
            host->showInfo(::tr(u"saved_to"_s, {{u"path"_s, *saved}}));
    }
}
