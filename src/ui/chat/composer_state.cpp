// SPDX-License-Identifier: GPL-3.0-or-later
// The field's mirror, the keys, mentions, emoji, the reply and edit modes and the draft.
#include "composer_state.h"

#include "chat_view_state.h"
#include "composer_mentions.h"
#include "core/detach.h"
#include "i18n.h"
#include "repo/messenger_repository.h"
#include "state/app_state.h"
#include "ui/bridge/ui_host.h"
#include "ui/bridge/ui_services.h"
#include "ui/format/chat_avatar.h"
#include "view_timer.h"

#include <QVariantMap>

#include <algorithm>

namespace {

// Keeps a copy of the chat's text field and decides what keys, mentions, emoji, replies and edits
// do to it. The field's own changes arrive in inputChanged, while changes made here pass through
// _replace, which updates the copy and then tells the view; both end in _afterChange. Setting a
// chat loads its draft as soon as there is a repository, and _tearDown saves it again. The reply
// and edit modes share one setter and one signal, and an active edit blocks draft saving.
SoundService *installedSounds = nullptr;

bool isEnter(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

// Ctrl+V and Shift+Insert count as paste; Ctrl+Shift+V and a plain Insert do not.
bool isPaste(int key, int modifiers)
{
    const bool command = modifiers & (Qt::ControlModifier | Qt::MetaModifier);
    const bool shift = modifiers & Qt::ShiftModifier;
    // Shift+Insert is the field's other paste: it takes the same road.
    return (key == Qt::Key_V && command && !shift) || (key == Qt::Key_Insert && shift && !command);
}

} // namespace

// The installed sounds are read once, here, so installSounds must run before a composer is created
// to reach it.
ComposerState::ComposerState(QObject *parent) : QObject(parent), _timers(&ViewTimerFactory::qt()), _sounds(installedSounds)
{
}

ComposerState::~ComposerState()
{
    // Whichever of the two goes first, the draft is saved once.
    if (_chat && _setUpDone) {
        // The saver goes first, so the chat keeps no callback into this composer. _tearDown clears
        // _setUpDone, which makes a second call do nothing.
        _chat->setDraftSaver({});
        _tearDown();
    }
}

void ComposerState::installSounds(SoundService *sounds)
{
    installedSounds = sounds;
}

// Must come before _setUp, which makes the draft timer from this factory.
void ComposerState::setTimers(ViewTimerFactory &timers)
{
    _timers = &timers;
}

ChatViewState *ComposerState::chat() const
{
    return _chat;
}

// The chat can be swapped only while the composer is not set up; after that the call is ignored
// until _tearDown has run.
void ComposerState::setChat(ChatViewState *chat)
{
    if (_chat == chat || _setUpDone)
        return;
    if (_chat)
        disconnect(_chat, nullptr, this, nullptr);
    _chat = chat;
    Q_EMIT chatChanged();
    if (!_chat)
        return;
    // The repository may not exist yet. _setUp then returns without effect and gets another chance
    // when the chat starts.
    connect(_chat, &ChatViewState::startedChanged, this, &ComposerState::_setUp);
    // Mentions depend on the chat's type, so they are worked out again when its data changes;
    // modeChanged makes the strip read its texts again.
    connect(_chat, &ChatViewState::chatChanged, this, [this] {
        _updateMention();
        Q_EMIT modeChanged();
    });
    _setUp();
}

MessengerRepository *ComposerState::_repo() const
{
    return _chat ? _chat->repository() : nullptr;
}

QString ComposerState::_chatId() const
{
    return _chat ? _chat->chatId() : QString();
}

void ComposerState::_setUp()
{
    MessengerRepository *repo = _repo();
    if (_setUpDone || !repo)
        return;
    _setUpDone = true;
    _draftTimer = _timers->make(false, [this] { _saveDraft(); });
    // The stored draft goes in before anything listens: it is neither typing nor a new draft.
    _setWholeText(repo->draft(_chatId()).value_or(QString()), Change::program);
    QPointer<ComposerState> self(this);
    _chat->setDraftSaver([self] {
        if (self)
            self->_tearDown();
    });
}

// The timer is dropped before the save, so a waiting save is replaced by this immediate one and
// cannot fire afterwards.
void ComposerState::_tearDown()
{
    if (!_setUpDone)
        return;
    _setUpDone = false;
    _draftTimer.reset();
    _saveDraft();
}

// During an edit the field holds the message's text, which would overwrite the stored draft. This
// also stops a timer that was started before the edit began. An empty text is saved like any
// other.
void ComposerState::_saveDraft()
{
    MessengerRepository *repo = _repo();
    if (!repo || _editing)
        return;
    detach(repo->saveDraft(_chatId(), _text));
}

// The injected function wins, then the application settings; without an application state Enter
// sends.
bool ComposerState::_enterToSendOn() const
{
    if (_enterToSend)
        return _enterToSend();
    AppState *app = ui_services::state();
    return app ? app->settings().enterToSend : true;
}

// ---- The field

void ComposerState::inputChanged(const QString &text, int cursor, int selectionStart, int selectionEnd)
{
    // After _replace the copy already holds the new text, so the view's report of that edit
    // compares equal and is not taken for typing.
    const bool changed = text != _text;
    _text = text;
    _cursor = std::clamp(cursor, 0, int(_text.size()));
    // A selection made backwards arrives reversed: 7 and 3 are stored as 3 and 7. The clamp keeps
    // later edits inside the text.
    _selectionStart = std::clamp(std::min(selectionStart, selectionEnd), 0, int(_text.size()));
    _selectionEnd = std::clamp(std::max(selectionStart, selectionEnd), 0, int(_text.size()));
    if (changed)
        Q_EMIT textChanged();
    _afterChange(changed, Change::user);
}

// Expects start <= end, both within _text. The copy changes before the signals go out, so a view
// that reports back at once meets the new text in inputChanged.
void ComposerState::_replace(int start, int end, const QString &replacement, int cursorAfter, Change change)
{
    _text.replace(start, end - start, replacement);
    _cursor = _selectionStart = _selectionEnd = cursorAfter;
    Q_EMIT textChanged();
    Q_EMIT editRequested(start, end, replacement, cursorAfter);
    _afterChange(true, change);
}

// An equal text sends no edit and leaves the caret alone, but the derived state is still
// refreshed.
void ComposerState::_setWholeText(const QString &text, Change change)
{
    if (text == _text) {
        _afterChange(false, change);
        return;
    }
    _replace(0, int(_text.size()), text, int(text.size()), change);
}

void ComposerState::_afterChange(bool textChanged, Change change)
{
    // White space alone counts as no text, and the signal goes out only when the answer flips.
    const bool hasText = !_text.trimmed().isEmpty();
    if (hasText != _hasText) {
        _hasText = hasText;
        Q_EMIT hasTextChanged();
    }
    _updateMention();
    if (!textChanged || change != Change::user)
        return;
    // Both are off the key path: the save waits for a pause, the repository spaces the notices.
    if (!_editing && _draftTimer)
        _draftTimer->start(draftDelayMs);
    if (MessengerRepository *repo = _repo())
        repo->notifyTyping(_chatId());
}

// Replaces the selection, or inserts at the caret when it is empty. A selection from 3 to 5
// replaced by two code units puts the caret at 5.
void ComposerState::_insertAtSelection(const QString &inserted, Change change)
{
    const int start = _selectionStart;
    const int end = _selectionEnd;
    _replace(start, end, inserted, start + int(inserted.size()), change);
}

void ComposerState::insertEmoji(const QString &emoji)
{
    if (emoji.isEmpty())
        return;
    _insertAtSelection(emoji, Change::user);
}

// ---- Mentions

void ComposerState::_updateMention()
{
    std::optional<QString> query;
    const bool group = _chat && _chat->chat() && _chat->chat()->type == ChatType::group;
    if (group && _selectionStart == _selectionEnd)
        query = composer_mentions::queryAt(_text, _cursor);
    const bool active = query.has_value();
    const QString value = query.value_or(QString());
    // Both values are compared because a lone "@" is an active mention with an empty query, which
    // the query alone cannot tell from no mention.
    if (active == _mentionActive && value == _mentionQuery)
        return;
    _mentionActive = active;
    _mentionQuery = value;
    Q_EMIT mentionChanged();
}

// Worked out afresh on each call, so the list shown, the key handling and insertMention follow the
// same members and query.
QList<UserProfile> ComposerState::candidateUsers() const
{
    if (!_mentionActive || !_chat || !_chat->chat())
        return {};
    return composer_mentions::candidates(_chat->chat()->members, _chat->meId(), _mentionQuery);
}

QVariantList ComposerState::mentionCandidates() const
{
    QVariantList rows;
    for (const UserProfile &user : candidateUsers()) {
        rows.append(QVariantMap{{QStringLiteral("id"), user.id},
                                {QStringLiteral("userName"), user.username},
                                {QStringLiteral("displayName"), user.displayName},
                                {QStringLiteral("avatar"), QVariant::fromValue(userAvatar(user))}});
    }
    return rows;
}

// An id outside the current candidates is ignored. Choosing bob in "hi @bo" replaces 3 to 6 with
// "@bob " and puts the caret at 8.
void ComposerState::insertMention(const QString &userId)
{
    const QList<UserProfile> users = candidateUsers();
    const auto found = std::find_if(users.begin(), users.end(), [&](const UserProfile &u) { return u.id == userId; });
    if (found == users.end())
        return;
    const auto done = composer_mentions::completion(_text, _selectionStart, found->username);
    if (!done)
        return;
    _replace(done->start, done->end, done->replacement, done->start + int(done->replacement.size()), Change::user);
    if (_mentionActive) {
        _mentionActive = false;
        _mentionQuery.clear();
        Q_EMIT mentionChanged();
    }
    Q_EMIT focusRequested(true);
}

// ---- Keys

bool ComposerState::takesKey(int key, int modifiers) const
{
    // These tests repeat the ones in onKey without acting on them, so a change to one belongs in
    // the other too.
    if ((isEnter(key) || key == Qt::Key_Tab) && !candidateUsers().isEmpty())
        return true;
    if (isPaste(key, modifiers))
        return true;
    if (isEnter(key) && !(modifiers & Qt::ShiftModifier) && _enterToSendOn())
        return true;
    return key == Qt::Key_Escape && (_editing || _replyTo);
}

bool ComposerState::onKey(int key, int modifiers, bool autoRepeat)
{
    // A held key's repeats go to the field: a held Enter sends once, then breaks lines.
    if (autoRepeat)
        return false;
    const QList<UserProfile> users = candidateUsers();
    // Comes before the send test, so Enter picks the first candidate instead of sending a
    // half-typed name.
    if ((isEnter(key) || key == Qt::Key_Tab) && !users.isEmpty()) {
        insertMention(users.first().id);
        return true;
    }
    if (isPaste(key, modifiers)) {
        paste();
        return true;
    }
    // Shift+Enter, or Enter with the setting off, falls through to false and stays with the field.
    if (isEnter(key) && !(modifiers & Qt::ShiftModifier) && _enterToSendOn()) {
        sendClicked();
        return true;
    }
    if (key == Qt::Key_Escape) {
        if (!_editing && !_replyTo)
            return false;
        cancelMode();
        return true;
    }
    // Only in an empty field, where Up has no text to move through. A reply in progress gives way
    // to the edit.
    if (key == Qt::Key_Up && _text.isEmpty() && !_editing) {
        const std::optional<Message> own = _lastOwnEditable();
        if (!own)
            return false;
        startEdit(own->id);
        return true;
    }
    return false;
}

// ---- Reply and edit

std::optional<Message> ComposerState::_findInWindow(const QString &messageId) const
{
    return _chat ? _chat->inWindow(messageId) : std::nullopt;
}

// Walks the loaded window from its end and takes the first own message that is not deleted and has
// a text; older messages outside the window are not found.
std::optional<Message> ComposerState::_lastOwnEditable() const
{
    if (!_chat)
        return std::nullopt;
    const QString me = _chat->meId();
    const QList<Message> &window = _chat->window();
    for (auto it = window.crbegin(); it != window.crend(); ++it) {
        if (it->senderId == me && !it->deleted && it->text.has_value())
            return *it;
    }
    return std::nullopt;
}

// Both modes change before the single signal, so listeners see no half-changed pair. Taking values
// lets a caller pass the current _editing back in.
void ComposerState::_setMode(std::optional<Message> editing, std::optional<Message> replyTo)
{
    _editing = std::move(editing);
    _replyTo = std::move(replyTo);
    Q_EMIT modeChanged();
}

void ComposerState::startReply(const QString &messageId)
{
    std::optional<Message> message = _findInWindow(messageId);
    if (!message)
        return;
    // A reply ends an edit without emptying the field.
    _setMode(std::nullopt, std::move(message));
    Q_EMIT focusRequested(true);
}

void ComposerState::startEdit(const QString &messageId)
{
    std::optional<Message> message = _findInWindow(messageId);
    if (!message)
        return;
    const QString text = message->text.value_or(QString());
    // The edit is set before the text changes, so the change schedules no draft save.
    _setMode(std::move(message), std::nullopt);
    _setWholeText(text, Change::program);
    Q_EMIT focusRequested(true);
}

// Cancelling a reply keeps the typed text; only an edit empties the field.
void ComposerState::cancelMode()
{
    if (!_editing && !_replyTo)
        return;
    // The field empties while the edit is still set: the draft stored before it stays.
    if (_editing)
        _setWholeText(QString(), Change::program);
    _setMode(std::nullopt, std::nullopt);
}

QString ComposerState::stripTitle() const
{
    if (_editing)
        return ::tr(QStringLiteral("editing"));
    if (!_replyTo || !_chat)
        return QString();
    return _chat->users().value(_replyTo->senderId).displayName;
}

QString ComposerState::stripPreview() const
{
    if (_editing)
        return _editing->preview();
    return _replyTo ? _replyTo->preview() : QString();
}

// ---- Emoji panel and focus

void ComposerState::setEmojiOpen(bool open)
{
    if (open == _emojiOpen)
        return;
    _emojiOpen = open;
    Q_EMIT emojiOpenChanged();
}

void ComposerState::toggleEmoji()
{
    const bool open = !_emojiOpen;
    setEmojiOpen(open);
    // Focus is the opposite of the panel: opening takes it from the field, closing gives it back.
    // The panel is already closed when fieldFocused answers, so that call changes nothing.
    Q_EMIT focusRequested(!open);
}

void ComposerState::fieldFocused()
{
    setEmojiOpen(false);
}

// Undoes one layer per call: with the panel open over a reply, the first call closes the panel and
// the second drops the reply.
bool ComposerState::cancelOne()
{
    if (_emojiOpen) {
        setEmojiOpen(false);
        return true;
    }
    if (_editing || _replyTo) {
        cancelMode();
        return true;
    }
    return false;
}
