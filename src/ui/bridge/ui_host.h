// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "repo/picked_file.h"
#include "ui/format/chat_avatar.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <exception>
#include <optional>

class MessengerRepository;

struct PromptRequest
{
    QString title;
    QString hint;
    QString initial;
    int maxLength = 128;
    bool obscure = false;
};

struct ConfirmRequest
{
    QString message;
    QString title;
    // Empty: the translation of "ok".
    QString confirmLabel;
    bool danger = false;
};

// The send dialog of dropped and pasted files: the files against the upload limit, a caption.
struct SendFilesRequest
{
    QList<PickedFile> files;
    QString chatTitle;
    int64_t limitBytes = 0;
};

// The "send_to" picker of dropped files: one row per chat, in the list's order.
struct PickChatRow
{
    QString id;
    QString title;
    ChatAvatar avatar;
};

struct PickChatRequest
{
    QString title;
    QList<PickChatRow> chats;
};

// One item of a bottom sheet; danger draws it in the error colour.
struct SheetItem
{
    QString key;
    QString title;
    QString subtitle;
    QString icon;
    bool danger = false;
};

// The user picker: users of the repository's search, never those of exclude.
struct PickUsersRequest
{
    // A translation key: "select_members" for a new group.
    QString titleKey = QStringLiteral("select_members");
    MessengerRepository *repository = nullptr;
    QStringList exclude;
};

// The dialogs and snack bars that C++ flows await. The window's implementation shows them in the
// root view; tests script the answers. Every answer arrives once; a dismissal is "nothing".
class UiHost
{
public:
    virtual ~UiHost() = default;

    // The text as typed (never trimmed; may be empty), or nothing for cancel and dismissal.
    virtual QCoro::Task<std::optional<QString>> promptText(PromptRequest request) = 0;
    // True only for the confirm button.
    virtual QCoro::Task<bool> confirm(ConfirmRequest request) = 0;
    // The index of the chosen option, or nothing.
    virtual QCoro::Task<std::optional<int>> choose(QString title, QStringList options) = 0;
    // The caption as typed (never trimmed; may be empty) for send, or nothing.
    virtual QCoro::Task<std::optional<QString>> confirmSendFiles(SendFilesRequest request) = 0;
    // The id of the chosen chat, or nothing.
    virtual QCoro::Task<std::optional<QString>> pickChat(PickChatRequest request) = 0;
    // A snack bar with the text as given.
    virtual void showInfo(const QString &text) = 0;
    // A snack bar with the translation of the failure's key ("error_generic" for the unknown).
    void showError(const std::exception &error);
    void showError(std::exception_ptr error);

    // One radio row per option with the current one marked (-1: none); a tap answers at once
    // with its index, a dismissal with nothing. Hosts without radio rows ask choose().
    virtual QCoro::Task<std::optional<int>> chooseMarked(QString title, QStringList options, int current);
    // The emoji-status picker: an emoji, "" to clear (offered only while a status is set), or
    // nothing for cancel and dismissal.
    virtual QCoro::Task<std::optional<QString>> pickEmojiStatus(bool hasStatus);
    // A modal bottom sheet: the key of the tapped item, or nothing.
    virtual QCoro::Task<std::optional<QString>> sheet(QList<SheetItem> items);
    // The multi-select user picker over the repository's user search: the ids picked, in pick
    // order (possibly none), or nothing for cancel and dismissal.
    virtual QCoro::Task<std::optional<QStringList>> pickUsers(PickUsersRequest request) = 0;
    // The avatar editor over the picture at path: the path of the written square PNG
    // ("<temp>/vr_avatar_XXXXXX/avatar.png", 64 to 512 px a side), or nothing when the user
    // cancelled or the file is no readable picture (the host has shown "error_image_unreadable").
    // Hosts without an editor answer nothing.
    virtual QCoro::Task<std::optional<QString>> editAvatar(QString path);
};
