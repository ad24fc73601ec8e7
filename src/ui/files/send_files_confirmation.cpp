// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/files/send_files_confirmation.h"

#include "ui/bridge/ui_host.h"
#include "ui/bridge/ui_services.h"

// Passes a send request to a dialog host and returns its answer. A host given by the caller wins
// over the installed one; without a host or files it answers with nothing and shows no dialog.
QCoro::Task<std::optional<QString>> confirmSendFiles(QList<PickedFile> files, QString chatTitle, int64_t limitBytes,
                                                     UiHost *host)
{
    if (!host)
        host = ui_services::host();
    if (!host || files.isEmpty())
        co_return std::nullopt;
    SendFilesRequest request{std::move(files), std::move(chatTitle), limitBytes};
    co_return co_await host->confirmSendFiles(std::move(request));
}
