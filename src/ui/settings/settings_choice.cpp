// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings_choice.h"

#include "ui/bridge/ui_host.h"
#include "ui/bridge/ui_services.h"

#include <QStringList>

namespace settings_kit {

QCoro::Task<std::optional<QVariant>> choose(QString title, QVariant current, QList<Option> options)
{
    UiHost *host = ui_services::host();
    if (!host)
        co_return std::nullopt;
    QStringList labels;
    int marked = -1;
    for (qsizetype i = 0; i < options.size(); ++i) {
        labels.append(options.at(i).label);
        // The first match wins, so equal values still mark a single row; without a match marked
        // stays -1.
        if (marked < 0 && options.at(i).value == current)
            marked = int(i);
    }
    const std::optional<int> picked = co_await host->chooseMarked(title, labels, marked);
    // The answer is used as an index, so one outside the list, such as 3 for three options, counts
    // as dismissed.
    if (!picked || *picked < 0 || *picked >= options.size())
        co_return std::nullopt;
    co_return options.at(*picked).value;
}

} // namespace settings_kit
