// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/bridge/qml_dialog_host.h"

#include "core/completion.h"
#include "core/worker.h"
#include "i18n.h"
#include "repo/messenger_repository.h"
#include "ui/bridge/ui_services.h"
#include "ui/settings/avatar_editor_image.h"
#include "ui/settings/avatar_editor_state.h"

#include <QJSEngine>
#include <QPointer>

// Turns dialog requests from C++ coroutines into signals for the QML dialog layer, and the layer's
// answers back into typed results. A request method packs its fields into a QVariantMap and awaits
// _ask(), which files a completion under a fresh id in _pending and emits the signal. respond()
// takes that entry out and completes it, after which the waiting method checks the QVariant and
// converts it. An invalid answer means the dialog was dismissed, and dismissAll() gives that
// answer to each request still open.
QmlDialogHost::QmlDialogHost(QObject *parent) : QObject(parent) { }

QmlDialogHost::~QmlDialogHost()
{
    dismissAll();
}

QmlDialogHost *QmlDialogHost::create(QQmlEngine *, QJSEngine *)
{
    // Gives null when no host is installed or the installed UiHost is of another class.
    auto *host = dynamic_cast<QmlDialogHost *>(ui_services::host());
    // AppWindow holds the host in a unique_ptr. Without this the QML engine would take the
    // singleton for its own and delete it a second time.
    if (host)
        QJSEngine::setObjectOwnership(host, QJSEngine::CppOwnership);
    return host;
}

QCoro::Task<QVariant> QmlDialogHost::_ask(void (QmlDialogHost::*signal)(int, const QVariantMap &),
                                          QVariantMap request)
{
    const int id = _nextId++;
    // Shared by this coroutine and _pending: respond() drops the reference in the map, and the one
    // here keeps the completion alive until its value has been taken.
    auto answer = std::make_shared<Completion<QVariant>>();
    // Filed before the signals go out, so that a slot answering at once already finds the id in
    // respond().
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
    // An empty text passes this test and is returned as an entered value, distinct from a
    // cancelled prompt.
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
    // The type is checked as well as the value, because toBool() would also turn the number 1 or a
    // text such as "yes" into a confirmation.
    co_return answer.isValid() && answer.typeId() == QMetaType::Bool && answer.toBool();
}

QCoro::Task<std::optional<int>> QmlDialogHost::choose(QString title, QStringList options)
{
    // -1 stands for no current row, so chooseMarked() leaves "current" out of the request.
    co_return co_await chooseMarked(std::move(title), std::move(options), -1);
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
    // As in promptText(), an empty string is a real answer here, and only a missing one means that
    // nothing is to be sent.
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
    // The answer has to be a chat's id, so an empty string counts as no choice too.
    if (!answer.isValid() || answer.isNull() || answer.toString().isEmpty())
        co_return std::nullopt;
    co_return answer.toString();
}

QCoro::Task<std::optional<QStringList>> QmlDialogHost::pickUsers(PickUsersRequest request)
{
    QVariantMap description;
    description.insert(QStringLiteral("title"), ::tr(request.titleKey));
    // Handed over as a QObject pointer, which QML can work with; the map does not keep the
    // repository alive.
    description.insert(QStringLiteral("repository"), QVariant::fromValue<QObject *>(request.repository));
    description.insert(QStringLiteral("exclude"), request.exclude);
    const QVariant answer = co_await _ask(&QmlDialogHost::pickUsersRequested, std::move(description));
    // Without the conversion test, an answer of an unsuitable type would become an empty list and
    // read as "done" with nobody picked.
    if (!answer.isValid() || answer.isNull() || !answer.canConvert<QStringList>())
        co_return std::nullopt;
    co_return answer.toStringList();
}

void QmlDialogHost::showInfo(const QString &text)
{
    Q_EMIT snackRequested(text);
}

void QmlDialogHost::respond(int id, const QVariant &value)
{
    // Taking the entry out lets an id be answered once: a second answer or an unknown id yields a
    // null pointer and is ignored.
    const auto answer = _pending.take(id);
    if (!answer)
        return;
    Q_EMIT openRequestsChanged();
    Q_EMIT requestClosed(id);
    // Comes last because the waiting flow may resume from here and open its next dialog; by now
    // this one is out of the count and the layer has been told to close it.
    answer->setValue(value);
}

void QmlDialogHost::dismissAll()
{
    // The keys are copied first, since respond() removes entries from the hash while the loop
    // runs.
    const auto open = _pending.keys();
    for (int id : open)
        respond(id, QVariant());
}

QCoro::Task<std::optional<int>> QmlDialogHost::chooseMarked(QString title, QStringList options, int current)
{
    QVariantMap description;
    description.insert(QStringLiteral("title"), title);
    description.insert(QStringLiteral("options"), options);
    // Radio rows only for a choice with a current value.
    if (current >= 0)
        description.insert(QStringLiteral("current"), current);
    const QVariant answer = co_await _ask(&QmlDialogHost::chooseRequested, std::move(description));
    bool ok = false;
    // A failed conversion returns 0, which would look like the first row, so ok is tested as well.
    // With three options, 0 to 2 are accepted, while 3 or -1 gives nothing.
    const int index = answer.toInt(&ok);
    if (!answer.isValid() || answer.isNull() || !ok || index < 0 || index >= options.size())
        co_return std::nullopt;
    co_return index;
}

QCoro::Task<std::optional<QString>> QmlDialogHost::pickEmojiStatus(bool hasStatus)
{
    QVariantMap description;
    description.insert(QStringLiteral("hasStatus"), hasStatus);
    const QVariant answer = co_await _ask(&QmlDialogHost::emojiStatusRequested, std::move(description));
    if (!answer.isValid() || answer.isNull())
        co_return std::nullopt;
    co_return answer.toString();
}

QCoro::Task<std::optional<QString>> QmlDialogHost::sheet(QList<SheetItem> items)
{
    QVariantList entries;
    // Kept in the coroutine through the wait, to check the answer against.
    QStringList keys;
    for (const SheetItem &item : items) {
        QVariantMap entry;
        entry.insert(QStringLiteral("key"), item.key);
        entry.insert(QStringLiteral("title"), item.title);
        entry.insert(QStringLiteral("subtitle"), item.subtitle);
        entry.insert(QStringLiteral("icon"), item.icon);
        entry.insert(QStringLiteral("danger"), item.danger);
        entries.append(entry);
        keys.append(item.key);
    }
    QVariantMap description;
    description.insert(QStringLiteral("items"), entries);
    const QVariant answer = co_await _ask(&QmlDialogHost::sheetRequested, std::move(description));
    const QString key = answer.toString();
    // Only a key that was offered.
    if (!answer.isValid() || answer.isNull() || !keys.contains(key))
        co_return std::nullopt;
    co_return key;
}

QCoro::Task<std::optional<QString>> QmlDialogHost::editAvatar(QString path)
{
    // The host can be destroyed while the picture is being decoded, so no member is used after
    // that wait until this has been tested.
    QPointer<QmlDialogHost> self(this);
    // Decoded off the UI thread: a large photo takes longer than a frame.
    QImage picture = co_await worker::run(&avatar_image::decode, std::move(path));
    if (!self)
        co_return std::nullopt;
    if (picture.isNull()) {
        showInfo(::tr(QStringLiteral("error_image_unreadable")));
        co_return std::nullopt;
    }
    // A child of this host, so it is destroyed with it if the window goes while the editor is
    // open. The QPointer then reads null and the deleteLater() below is skipped.
    QPointer<AvatarEditorState> editor = new AvatarEditorState(std::move(picture), this, {}, this);
    QJSEngine::setObjectOwnership(editor, QJSEngine::CppOwnership);
    QVariantMap description;
    description.insert(QStringLiteral("editor"), QVariant::fromValue<QObject *>(editor.data()));
    const QVariant answer = co_await _ask(&QmlDialogHost::avatarEditorRequested, std::move(description));
    // The page is closed by now; the decoded picture goes with the state.
    if (editor)
        editor->deleteLater();
    const QString written = answer.toString();
    // An empty string is no result either: the caller gets a non-empty text or nothing.
    if (!answer.isValid() || answer.isNull() || written.isEmpty())
        co_return std::nullopt;
    co_return written;
}
