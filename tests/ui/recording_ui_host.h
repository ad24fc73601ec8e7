// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ui/bridge/ui_host.h"
#include "ui/bridge/ui_services.h"

#include <QStringList>

#include <deque>
#include <optional>

// A UiHost for tests without a window: prompts, confirmations and choices take their answers from
// queues (nothing when a queue is empty); every snack bar and every question is recorded.
class RecordingUiHost : public UiHost
{
public:
    // Each entry is itself optional: an entry that holds nothing plays a prompt that was
    // cancelled, which differs from an empty string. Entries are used front first, so a test
    // pushes them to the back in the order the questions will come.
    std::deque<std::optional<QString>> promptAnswers;
    std::deque<bool> confirmAnswers;
    std::deque<std::optional<int>> chooseAnswers;
    std::deque<std::optional<QString>> sendFilesAnswers;
    std::deque<std::optional<QString>> pickChatAnswers;
    QList<PromptRequest> prompts;
    QList<ConfirmRequest> confirms;
    QList<SendFilesRequest> sendFilesRequests;
    QList<PickChatRequest> pickChatRequests;
    std::deque<std::optional<QStringList>> pickUsersAnswers;
    QList<PickUsersRequest> pickUsersRequests;
    // Also filled by chooseMarked, which goes through choose. When a test mixes both kinds of
    // question, an index in chooseMarks therefore does not match the same index here.
    QList<std::pair<QString, QStringList>> chooses; // title and options
    QStringList snacks;
    // The marked index of each chooseMarked (its title and options are in chooses).
    QList<int> chooseMarks;
    std::deque<std::optional<QString>> emojiStatusAnswers;
    QList<bool> emojiStatusRequests; // hasStatus
    std::deque<std::optional<QString>> sheetAnswers;
    QList<QList<SheetItem>> sheets;

    QCoro::Task<std::optional<QString>> promptText(PromptRequest request) override
    {
        prompts.append(request);
        // The queue holds optionals, so take() gives an optional of an optional and value_or
        // removes the outer level. A queued "x" comes back as "x", while a queued nullopt and an
        // empty queue both come back as nothing.
        co_return take(promptAnswers).value_or(std::nullopt);
    }
    QCoro::Task<bool> confirm(ConfirmRequest request) override
    {
        confirms.append(request);
        // With no answer queued the question counts as refused, so a test has to push true to get
        // past it.
        co_return take(confirmAnswers).value_or(false);
    }
    QCoro::Task<std::optional<int>> choose(QString title, QStringList options) override
    {
        chooses.append({title, options});
        co_return take(chooseAnswers).value_or(std::nullopt);
    }
    QCoro::Task<std::optional<QString>> confirmSendFiles(SendFilesRequest request) override
    {
        sendFilesRequests.append(request);
        co_return take(sendFilesAnswers).value_or(std::nullopt);
    }
    QCoro::Task<std::optional<QString>> pickChat(PickChatRequest request) override
    {
        pickChatRequests.append(request);
        co_return take(pickChatAnswers).value_or(std::nullopt);
    }
    void showInfo(const QString &text) override { snacks.append(text); }
    QCoro::Task<std::optional<int>> chooseMarked(QString title, QStringList options, int current) override
    {
        chooseMarks.append(current);
        // The answer comes from chooseAnswers, the same queue plain choices use, so answers for
        // both are queued in one order.
        co_return co_await choose(std::move(title), std::move(options));
    }
    QCoro::Task<std::optional<QString>> pickEmojiStatus(bool hasStatus) override
    {
        emojiStatusRequests.append(hasStatus);
        co_return take(emojiStatusAnswers).value_or(std::nullopt);
    }
    QCoro::Task<std::optional<QString>> sheet(QList<SheetItem> items) override
    {
        sheets.append(items);
        co_return take(sheetAnswers).value_or(std::nullopt);
    }
    QCoro::Task<std::optional<QStringList>> pickUsers(PickUsersRequest request) override
    {
        pickUsersRequests.append(request);
        co_return take(pickUsersAnswers).value_or(std::nullopt);
    }
    std::deque<std::optional<QString>> editAvatarAnswers;
    QStringList editAvatarPaths;
    QCoro::Task<std::optional<QString>> editAvatar(QString path) override
    {
        editAvatarPaths.append(path);
        co_return take(editAvatarAnswers).value_or(std::nullopt);
    }

    // Starts afresh as the views' host over the state; uninstall() before the state goes.
    void installFor(AppState &state)
    {
        *this = RecordingUiHost();
        // The assignment above has emptied every queue and record, so answers have to be queued
        // after this call; those pushed before it are lost.
        ui_services::install(&state, this);
    }
    static void uninstall() { ui_services::install(nullptr, nullptr); }

private:
    // Takes the front entry out of a queue, or gives nothing when the queue is empty. Each entry
    // answers one question only, and the last one is not repeated.
    template<typename T>
    static std::optional<T> take(std::deque<T> &queue)
    {
        if (queue.empty())
            return std::nullopt;
        // The value has to leave the queue before pop_front, which destroys the element that
        // front() refers to.
        T value = std::move(queue.front());
        queue.pop_front();
        return value;
    }
};
