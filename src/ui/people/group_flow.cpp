// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/people/group_flow.h"

#include "core/text.h"
#include "i18n.h"
#include "repo/messenger_repository.h"
#include "ui/bridge/ui_host.h"
#include "ui/bridge/ui_services.h"

#include <QPointer>

namespace group_flow {

// Runs the picker, the title prompt and the creation as one coroutine. The repository and the page
// can both go while a dialog waits for the user, so each answer is used only after both are
// checked again.
QCoro::Task<std::optional<QString>> run(MessengerRepository *repository, std::function<bool()> stillShown)
{
    QPointer<MessengerRepository> repo(repository);
    UiHost *host = ui_services::host();
    if (!repo || !host)
        co_return std::nullopt;
    PickUsersRequest pick{.repository = repo.data()};
    const std::optional<QStringList> members = co_await host->pickUsers(std::move(pick));
    if (!members || !repo || !stillShown())
        co_return std::nullopt;
    // Fetched again because the pointer taken before the wait may no longer be the current host.
    host = ui_services::host();
    if (!host)
        co_return std::nullopt;
    PromptRequest prompt{.title = ::tr(QStringLiteral("group_title")), .hint = ::tr(QStringLiteral("group_title_hint")),
                         .maxLength = 128};
    const std::optional<QString> title = co_await host->promptText(std::move(prompt));
    if (!title || text::trimmed(*title).isEmpty() || !repo || !stillShown())
        co_return std::nullopt;
    try {
        QCoro::Task<Chat> creating = repo->createGroup(*title, *members);
        const Chat chat = co_await std::move(creating);
        // The group exists by now; a page that has gone only misses its id.
        if (!stillShown())
            co_return std::nullopt;
        co_return chat.id;
    } catch (...) {
        // A failure is shown only while the page is, and then falls through to the empty result.
        if (stillShown()) {
            if (UiHost *now = ui_services::host())
                now->showError(std::current_exception());
        }
    }
    co_return std::nullopt;
}

} // namespace group_flow
