// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QVariant>

#include <optional>

namespace settings_kit {

struct Option
{
    QVariant value;
    QString label;
};

// A dialog titled title with one radio row per option, in order, the one whose value equals
// current marked. The tapped option's value, or nothing when dismissed (or without a host).
QCoro::Task<std::optional<QVariant>> choose(QString title, QVariant current, QList<Option> options);

} // namespace settings_kit
