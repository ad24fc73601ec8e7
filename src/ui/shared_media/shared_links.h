// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

namespace shared_links {

// The links of a message text: each distinct one once, in the order they first stand there. A
// link starts with "http://", "https://" or "www." (any case), runs to white space or a quote,
// and does not end in punctuation.
QStringList linksIn(const QString &text);

// The letter of a link's circle: the first character of its host without "www.", upper-cased;
// "?" when the link does not parse, empty when it has no host.
QString hostInitial(const QString &link);

} // namespace shared_links
