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
};
