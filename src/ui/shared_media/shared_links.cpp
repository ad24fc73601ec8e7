// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/shared_media/shared_links.h"

#include <QRegularExpression>
#include <QTextBoundaryFinder>
#include <QUrl>

namespace shared_links {

namespace {

// Unicode white space, spelled out: Qt's \s is ASCII only, and the Unicode option would change
// \w elsewhere.
#define VARNEL_LINK_SPACE R"(\s\x{00A0}\x{1680}\x{2000}-\x{200A}\x{2028}\x{2029}\x{202F}\x{205F}\x{3000}\x{FEFF})"

const QRegularExpression &linkPattern()
{
    static const QRegularExpression pattern(
        QStringLiteral(R"((?:https?://|www\.)[^)" VARNEL_LINK_SPACE R"(<>"'«»]+[^)" VARNEL_LINK_SPACE
                       R"(<>"'«».,;:!?)\]}])"),
        QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

#undef VARNEL_LINK_SPACE

} // namespace

QStringList linksIn(const QString &text)
{
    QStringList links;
    auto matches = linkPattern().globalMatch(text);
    while (matches.hasNext()) {
        const QString link = matches.next().captured(0);
        if (!links.contains(link))
            links.append(link);
    }
    return links;
}

QString hostInitial(const QString &link)
{
    const QString address = link.startsWith(QLatin1String("www.")) ? QStringLiteral("http://") + link : link;
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid())
        return QStringLiteral("?");
    // Unicode, not the ACE form QUrl keeps for domains outside its display list ("xn--…").
    QString host = QUrl::fromAce(url.host(QUrl::FullyEncoded).toLatin1(), QUrl::IgnoreIDNWhitelist);
    if (const qsizetype www = host.indexOf(QLatin1String("www.")); www >= 0)
        host.remove(www, 4);
    if (host.isEmpty())
        return {};
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, host);
    const qsizetype end = graphemes.toNextBoundary();
    return host.left(end > 0 ? end : 1).toUpper();
}

} // namespace shared_links
