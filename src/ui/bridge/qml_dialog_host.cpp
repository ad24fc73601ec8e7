// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/bridge/qml_dialog_host.h"

#include "core/completion.h"
#include "ui/bridge/ui_services.h"

#include <QJSEngine>

QmlDialogHost::QmlDialogHost(QObject *parent) : QObject(parent) { }

QmlDialogHost::~QmlDialogHost()
{
    dismissAll();
}

QmlDialogHost *QmlDialogHost::create(QQmlEngine *, QJSEngine *)
{
    auto *host = dynamic_cast<QmlDialogHost *>(ui_services::host());
    if (host)
        QJSEngine::setObjectOwnership(host, QJSEngine::CppOwnership);
    return host;
}

QCoro::Task<QVariant> QmlDialogHost::_ask(void (QmlDialogHost::*signal)(int, const QVariantMap &),
                                          QVariantMap request)
{
    const int id = _nextId++;
    auto answer = std::make_shared<Completion<QVariant>>();
    _pending.insert(id, answer);
    Q_EMIT openRequestsChanged();
    Q_EMIT(this->*signal)(id, request);
    // The host may be gone when this resumes: only the completion is touched.
    co_await answer->ready();
    co_return answer->take();
}

QCoro::Task<std::optional<QString>> QmlDialogHost::promptText(PromptRequest request)
{
    // Built apart: GCC 12 miscompiles initialiser lists inside a co_await expression.
    QVariantMap description;
    description.insert(QStringLiteral("title"), request.title);
    description.insert(QStringLiteral("hint"), request.hint);
    description.insert(QStringLiteral("initial"), request.initial);
    description.insert(QStringLiteral("maxLength"), request.maxLength);
    description.insert(QStringLiteral("obscure"), request.obscure);
    const QVariant answer = co_await _ask(&QmlDialogHost::promptRequested, std::move(description));
    if (!answer.isValid() || answer.isNull())
        co_return std::nullopt;
    co_return answer.toString();
}

QCoro::Task<bool> QmlDialogHost::confirm(ConfirmRequest request)
{
    QVariantMap description;
    description.insert(QStringLiteral("message"), request.message);
    description.insert(QStringLiteral("title"), request.title);
    description.insert(QStringLiteral("confirmLabel"), request.confirmLabel);
    description.insert(QStringLiteral("danger"), request.danger);
    const QVariant answer = co_await _ask(&QmlDialogHost::confirmRequested, std::move(description));
    co_return answer.isValid() && answer.typeId() == QMetaType::Bool && answer.toBool();
}

QCoro::Task<std::optional<int>> QmlDialogHost::choose(QString title, QStringList options)
{
    QVariantMap description;
    description.insert(QStringLiteral("title"), title);
    description.insert(QStringLiteral("options"), options);
    const QVariant answer = co_await _ask(&QmlDialogHost::chooseRequested, std::move(description));
    bool ok = false;
    const int index = answer.toInt(&ok);
    if (!answer.isValid() || answer.isNull() || !ok || index < 0 || index >= options.size())
        co_return std::nullopt;
    co_return index;
}

QCoro::Task<std::optional<QString>> QmlDialogHost::confirmSendFiles(SendFilesRequest request)
{
    QVariantList files;
    for (const PickedFile &file : request.files) {
        QVariantMap entry;
        entry.insert(QStringLiteral("path"), file.path);
        entry.insert(QStringLiteral("name"), file.name);
        entry.insert(QStringLiteral("size"), qint64(file.size));
        entry.insert(QStringLiteral("mime"), file.mime);
        files.append(entry);
    }
    QVariantMap description;
    description.insert(QStringLiteral("files"), files);
    description.insert(QStringLiteral("chatTitle"), request.chatTitle);
    description.insert(QStringLiteral("limitBytes"), qint64(request.limitBytes));
    const QVariant answer = co_await _ask(&QmlDialogHost::sendFilesRequested, std::move(description));
    if (!answer.isValid() || answer.isNull())
        co_return std::nullopt;
    co_return answer.toString();
}

QCoro::Task<std::optional<QString>> QmlDialogHost::pickChat(PickChatRequest request)
{
    QVariantList chats;
    for (const PickChatRow &row : request.chats) {
        QVariantMap entry;
        entry.insert(QStringLiteral("id"), row.id);
        entry.insert(QStringLiteral("title"), row.title);
        entry.insert(QStringLiteral("avatar"), QVariant::fromValue(row.avatar));
        chats.append(entry);
    }
    QVariantMap description;
    description.insert(QStringLiteral("title"), request.title);
    description.insert(QStringLiteral("chats"), chats);
    const QVariant answer = co_await _ask(&QmlDialogHost::pickChatRequested, std::move(description));
    if (!answer.isValid() || answer.isNull() || answer.toString().isEmpty())
        co_return std::nullopt;
    co_return answer.toString();
}

void QmlDialogHost::showInfo(const QString &text)
{
    Q_EMIT snackRequested(text);
}

void QmlDialogHost::respond(int id, const QVariant &value)
{
    const auto answer = _pending.take(id);
    if (!answer)
        return;
    Q_EMIT openRequestsChanged();
    Q_EMIT requestClosed(id);
    answer->setValue(value);
}

void QmlDialogHost::dismissAll()
{
    const auto open = _pending.keys();
    for (int id : open)
        respond(id, QVariant());
}
