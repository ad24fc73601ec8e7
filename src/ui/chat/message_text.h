// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <optional>

// A message's text as the bubble shows it: plain pieces escaped, links and @mentions made into
// spans of our own. The peer's text never becomes markup, and a span's target is an index into
// the text's own tokens ("tok:3"), never a URL the text spelled out.
namespace message_text {

struct Span
{
    enum class Kind { plain, link, mention };
    Kind kind = Kind::plain;
    int start = 0;
    int length = 0;
    // The link as written, or the user name without its "@"; empty for plain text.
    QString value;

    bool operator==(const Span &) const = default;
};

// The text cut into plain, link and mention spans, left to right, covering all of it.
QList<Span> tokenize(const QString &text);
// The first link in the text, "https://" put before a bare "www." one.
std::optional<QString> firstUrl(const QString &text);
// What a link opens: only http, https and mailto URLs; "www." gets "https://". None for the rest.
std::optional<QUrl> urlToOpen(const QString &link);

struct Style
{
    QColor linkColor;
};
// Rich text for a read-only text item: escaped plain pieces (line breaks kept, runs of blanks
// kept), link spans underlined, mention spans in weight 500, all in the link colour.
QString toRichText(const QString &text, const Style &style);

// The token a span target names, from toRichText's "tok:N"; none for anything else.
std::optional<Span> tokenAt(const QString &text, const QString &href);

} // namespace message_text

// The text rules above for QML, and the one way a bubble opens a link.
class MessageText : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    Q_INVOKABLE QString richText(const QString &text, const QColor &linkColor) const;
    // "" when the text has no link.
    Q_INVOKABLE QString firstUrl(const QString &text) const;
    // {kind: "link"|"mention", value} for a span target of richText, or {} for anything else.
    Q_INVOKABLE QVariantMap token(const QString &text, const QString &href) const;
    // Hands an http, https or mailto link to the system's handler; false (nothing opened) for
    // any other text.
    Q_INVOKABLE bool openUrl(const QString &link) const;
};
