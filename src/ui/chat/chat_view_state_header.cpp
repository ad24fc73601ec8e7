// SPDX-License-Identifier: GPL-3.0-or-later
// What the header, its menu and the pinned bar show.
#include "chat_view_state.h"

#include "core/detach.h"
#include "i18n.h"
#include "presence_text.h"
#include "repo/messenger_repository.h"
#include "state/app_state.h"
#include "ui/bridge/ui_task.h"
#include "ui/format/time_format.h"

// Works out display values on demand from the loaded chat, the message window and the repository,
// so they follow whatever reload() stored last. Until a chat is loaded there is no peer, and the
// title and subtitle are empty. The subtitle alone is cached: typing, presence and reload code
// must call _refreshSubtitle(), which recomputes it and tells the view. Menu and pin actions run
// as repository tasks and leave the cached chat and window untouched.
std::optional<UserProfile> ChatViewState::_peer() const
{
    if (!_chat)
        return std::nullopt;
    return _chat->peer(meId());
}

QString ChatViewState::title() const
{
    return _chat ? chatTitle(*_chat, meId()) : QString();
}

ChatAvatar ChatViewState::avatar() const
{
    return _chat ? chatAvatar(*_chat, meId()) : ChatAvatar();
}

bool ChatViewState::isGroup() const
{
    return _chat && _chat->type == ChatType::group;
}

bool ChatViewState::isSaved() const
{
    return _chat && _chat->isSaved(meId());
}

bool ChatViewState::canCall() const
{
    return online() && _peer().has_value() && !isSaved();
}

bool ChatViewState::previewsOn() const
{
    // Without an application state there is no setting to consult, so being online is enough.
    return online() && (!_app || _app->settings().linkPreviews);
}

QVariantList ChatViewState::menuItems() const
{
    QVariantList items;
    const auto item = [&items](const QString &value, const QString &label, const QString &icon) {
        items.append(QVariantMap{{QStringLiteral("value"), value},
                                 {QStringLiteral("label"), ::tr(label)},
                                 {QStringLiteral("icon"), icon}});
    };
    // setStandalone() also emits chatChanged, so this entry comes and goes with the layout.
    if (canCall() && _standalone)
        item(QStringLiteral("video_call"), QStringLiteral("call_video_start"), QStringLiteral("videocam"));
    item(QStringLiteral("info"), QStringLiteral("chat_info"), QStringLiteral("info"));
    // Both labels share the value "mute", because menuAction() toggles from the chat's current
    // state.
    if (muted())
        item(QStringLiteral("mute"), QStringLiteral("unmute"), QStringLiteral("notifications"));
    else
        item(QStringLiteral("mute"), QStringLiteral("mute"), QStringLiteral("notifications_off"));
    item(QStringLiteral("pinned"), QStringLiteral("pinned_messages"), QStringLiteral("push_pin"));
    return items;
}

void ChatViewState::menuAction(const QString &value)
{
    if (!_chat || !_repo)
        return;
    if (value == u"info") {
        Q_EMIT infoRequested();
    } else if (value == u"mute") {
        // The label follows after the reload that the change causes.
        ChatPrefsChange change;
        // Only the repository is told; muted() keeps its old value until a reload replaces _chat.
        change.muted = !_chat->muted;
        runUiTask(_repo->setChatPrefs(_chatId, change), this);
    } else if (value == u"pinned") {
        showPinned();
    }
    // "video_call" starts a call once calls exist.
}

// The first match wins: typing, saved chat, group, offline, cached presence, encryption. If none
// applies, the text stays empty.
ChatViewState::Subtitle ChatViewState::_computeSubtitle() const
{
    Subtitle subtitle;
    if (!_chat)
        return subtitle;
    const bool saved = isSaved();
    // A saved chat gets no peer, hence no presence and no highlight from it.
    const std::optional<UserProfile> peer = saved ? std::nullopt : _peer();
    std::optional<Presence> presence;
    if (peer && _repo)
        presence = _repo->cachedPresence(peer->id);

    QStringList names;
    for (const QString &userId : typingUserIds())
        names << _users.value(userId).displayName;
    if (!names.isEmpty()) {
        // Only a group names who is typing: "Ann" and "Bob" become "Ann, Bob".
        subtitle.text = isGroup() ? ::tr(QStringLiteral("typing_named"), {{QStringLiteral("name"), names.join(u", ")}})
                                  : ::tr(QStringLiteral("typing"));
        subtitle.highlighted = true;
        // Returning here leaves the lock off while someone types.
        return subtitle;
    }
    if (saved)
        subtitle.text = ::tr(online() ? QStringLiteral("saved_desc_online") : QStringLiteral("saved_desc"));
    else if (isGroup())
        subtitle.text = ::tr(QStringLiteral("members_count"), {{QStringLiteral("n"), int(_chat->members.size())}});
    else if (!online())
        subtitle.text = ::tr(QStringLiteral("local_chat"));
    else if (presence)
        subtitle.text = presenceText(*presence, _now());
    else if (_chat->e2ee)
        subtitle.text = ::tr(QStringLiteral("e2ee_on"));
    subtitle.highlighted = presence && presence->online;
    subtitle.lock = _chat->e2ee && online() && !saved;
    return subtitle;
}

void ChatViewState::_refreshSubtitle()
{
    // Timers and events call this often, and presence text also depends on the current time.
    // Comparing text, highlight and lock first keeps an unchanged subtitle from signalling the
    // view.
    Subtitle fresh = _computeSubtitle();
    if (fresh == _subtitle)
        return;
    _subtitle = std::move(fresh);
    Q_EMIT subtitleChanged();
}

// Keeps the window's order, oldest first, so last() is the newest pinned message. A deleted
// message is skipped even if its pinned flag is still set.
QList<Message> ChatViewState::_pinnedInWindow() const
{
    QList<Message> pinned;
    for (const Message &m : _messages) {
        if (m.pinned && !m.deleted)
            pinned.append(m);
    }
    return pinned;
}

int ChatViewState::pinnedCount() const
{
    return int(_pinnedInWindow().size());
}

QString ChatViewState::pinnedTitle() const
{
    const int n = pinnedCount();
    // Zero takes the counted form too; only exactly one gets the singular.
    return n == 1 ? ::tr(QStringLiteral("pinned_message")) : ::tr(QStringLiteral("pinned_n"), {{QStringLiteral("n"), n}});
}

QString ChatViewState::pinnedPreview() const
{
    const QList<Message> pinned = _pinnedInWindow();
    // last() must not be called on an empty list, hence the check.
    return pinned.isEmpty() ? QString() : pinned.last().preview();
}

QString ChatViewState::pinnedId() const
{
    const QList<Message> pinned = _pinnedInWindow();
    // The same message that pinnedPreview() describes, so the text and the id belong together.
    return pinned.isEmpty() ? QString() : pinned.last().id;
}

void ChatViewState::showPinned()
{
    runUiTask(_showPinned(), this);
}

QCoro::Task<void> ChatViewState::_showPinned()
{
    QPointer<ChatViewState> self(this);
    QPointer<MessengerRepository> repo = _repo;
    if (!repo)
        co_return;
    // Asks the repository instead of the loaded window, so the result need not match
    // pinnedCount().
    const QList<Message> pinned = co_await repo->pinnedMessages(_chatId);
    // The state may be destroyed during the wait, and both _clock and the signal below need it.
    if (!self)
        co_return;
    QVariantList rows;
    for (const Message &m : pinned) {
        rows.append(QVariantMap{{QStringLiteral("id"), m.id},
                                {QStringLiteral("preview"), m.preview()},
                                {QStringLiteral("time"), formatChatTime(m.createdAt, *_clock)}});
    }
    Q_EMIT pinnedListReady(rows);
}

// The pinned bar changes only once a reload brings in the updated message and emits pinnedChanged.
void ChatViewState::unpin(const QString &messageId)
{
    if (_repo)
        runUiTask(_repo->setPinned(messageId, false), this);
}
