// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "data/models.h"
#include "repo/picked_file.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

class ChatViewState;
class MessengerRepository;
class SoundService;
class UiHost;
class ViewTimer;
class ViewTimerFactory;

// The composer of one chat view: a mirror of the field that the view owns, the keys it takes,
// mentions, emoji, the reply and edit modes, sending and editing, and the chat's draft. The view
// reports every change of the field (inputChanged); the state answers with explicit edits
// (editRequested). Only changes the user makes announce typing and schedule a draft save.
class ComposerState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(ChatViewState *chat READ chat WRITE setChat NOTIFY chatChanged)
    Q_PROPERTY(QString text READ text NOTIFY textChanged)
    Q_PROPERTY(bool hasText READ hasText NOTIFY hasTextChanged)
    Q_PROPERTY(bool editing READ editing NOTIFY modeChanged)
    Q_PROPERTY(bool replying READ replying NOTIFY modeChanged)
    Q_PROPERTY(QString stripTitle READ stripTitle NOTIFY modeChanged)
    Q_PROPERTY(QString stripPreview READ stripPreview NOTIFY modeChanged)
    Q_PROPERTY(bool emojiOpen READ emojiOpen WRITE setEmojiOpen NOTIFY emojiOpenChanged)
    Q_PROPERTY(bool mentionActive READ mentionActive NOTIFY mentionChanged)
    Q_PROPERTY(QString mentionQuery READ mentionQuery NOTIFY mentionChanged)
    // [{id, userName, displayName, avatar}] offered now.
    Q_PROPERTY(QVariantList mentionCandidates READ mentionCandidates NOTIFY mentionChanged)

public:
    static constexpr int draftDelayMs = 700;

    explicit ComposerState(QObject *parent = nullptr);
    ~ComposerState() override;

    // Tests hand in their timers, the window's host and the sounds; the program takes the
    // installed ones.
    void setTimers(ViewTimerFactory &timers);
    void setHost(UiHost *host) { _host = host; }
    void setSounds(SoundService *sounds) { _sounds = sounds; }
    // Read at key time; the application settings by default.
    void setEnterToSend(std::function<bool()> enterToSend) { _enterToSend = std::move(enterToSend); }
    // The window's sounds for every composer the QML creates.
    static void installSounds(SoundService *sounds);

    ChatViewState *chat() const;
    void setChat(ChatViewState *chat);
    QString text() const { return _text; }
    int cursor() const { return _cursor; }
    bool hasText() const { return _hasText; }
    bool editing() const { return _editing.has_value(); }
    bool replying() const { return _replyTo.has_value(); }
    const std::optional<Message> &editTarget() const { return _editing; }
    const std::optional<Message> &replyTarget() const { return _replyTo; }
    QString stripTitle() const;
    QString stripPreview() const;
    bool emojiOpen() const { return _emojiOpen; }
    void setEmojiOpen(bool open);
    bool mentionActive() const { return _mentionActive; }
    QString mentionQuery() const { return _mentionQuery; }
    QVariantList mentionCandidates() const;
    QList<UserProfile> candidateUsers() const;

    // The field changed (text, caret or selection): a text unlike the mirror is the user's typing.
    Q_INVOKABLE void inputChanged(const QString &text, int cursor, int selectionStart, int selectionEnd);
    // A key-down in the field; true when the composer took it.
    Q_INVOKABLE bool onKey(int key, int modifiers, bool autoRepeat);
    // Whether onKey would take the key now, for the view's shortcut override.
    Q_INVOKABLE bool takesKey(int key, int modifiers) const;
    Q_INVOKABLE void insertEmoji(const QString &emoji);
    Q_INVOKABLE void insertMention(const QString &userId);
    Q_INVOKABLE void startReply(const QString &messageId);
    Q_INVOKABLE void startEdit(const QString &messageId);
    // The strip's close button: empties the field of an edit, then leaves the mode.
    Q_INVOKABLE void cancelMode();
    // The emoji button: closes the panel into the field, or opens it away from the field.
    Q_INVOKABLE void toggleEmoji();
    // The field took the focus.
    Q_INVOKABLE void fieldFocused();
    // The back-navigation guard: closes the panel, else a reply or edit; true when it did.
    Q_INVOKABLE bool cancelOne();
    Q_INVOKABLE void sendClicked();
    Q_INVOKABLE void paste();
    // The attach button: the chosen files go out at once with the field's text as caption.
    Q_INVOKABLE void attach();

    QCoro::Task<void> send();
    QCoro::Task<void> pasteClipboard();
    QCoro::Task<void> attachFiles();
    // A recorded voice or round note: sent as the reply if one is set, no caption.
    QCoro::Task<void> sendNote(PickedFile note);

Q_SIGNALS:
    void chatChanged();
    void textChanged();
    void hasTextChanged();
    void modeChanged();
    void emojiOpenChanged();
    void mentionChanged();
    // Commands to the view: replace [start, end) with the text, then put the caret there.
    void editRequested(int start, int end, const QString &replacement, int cursorAfter);
    void focusRequested(bool focused);
    // A message went out: the list goes to its newest end.
    void jumpToNewest();

private:
    enum class Change { user, program };

    void _setUp();
    void _tearDown();
    MessengerRepository *_repo() const;
    QString _chatId() const;
    std::optional<Message> _findInWindow(const QString &messageId) const;
    std::optional<Message> _lastOwnEditable() const;
    void _replace(int start, int end, const QString &replacement, int cursorAfter, Change change);
    void _setWholeText(const QString &text, Change change);
    void _afterChange(bool textChanged, Change change);
    void _updateMention();
    void _setMode(std::optional<Message> editing, std::optional<Message> replyTo);
    void _saveDraft();
    void _insertAtSelection(const QString &inserted, Change change);
    bool _enterToSendOn() const;
    void _showError(std::exception_ptr error);
    void _playSent();
    QCoro::Task<void> _sendFiles(QList<PickedFile> files, QString temporaryFolder);

    QPointer<ChatViewState> _chat;
    bool _setUpDone = false;
    ViewTimerFactory *_timers = nullptr;
    std::unique_ptr<ViewTimer> _draftTimer;
    UiHost *_host = nullptr;
    SoundService *_sounds = nullptr;
    std::function<bool()> _enterToSend;

    QString _text;
    int _cursor = 0;
    int _selectionStart = 0;
    int _selectionEnd = 0;
    bool _hasText = false;
    std::optional<Message> _editing;
    std::optional<Message> _replyTo;
    bool _emojiOpen = false;
    bool _mentionActive = false;
    QString _mentionQuery;
};
