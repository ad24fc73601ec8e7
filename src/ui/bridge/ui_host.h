// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QCoro/QCoroTask>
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
    // A snack bar with the text as given.
    virtual void showInfo(const QString &text) = 0;
    // A snack bar with the translation of the failure's key ("error_generic" for the unknown).
    void showError(const std::exception &error);
    void showError(std::exception_ptr error);
};
