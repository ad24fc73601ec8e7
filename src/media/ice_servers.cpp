// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/ice_servers.h"

#include <QRegularExpression>
#include <QUrl>

namespace media {

namespace {

// Turns the ICE server list of a configuration into URL texts for webrtcbin. Each entry's
// addresses are collected under either spelling of the key, matched against one strict pattern and
// rewritten with the entry's user name and password where TURN needs them. Malformed input gives
// fewer servers, not an error.
QStringList urlsOf(const Json &entry)
{
    QStringList urls;
    const auto add = [&urls](const Json &value) {
        if (value.is_string())
            urls.append(QString::fromStdString(value.get<std::string>()));
    };
    for (const char *key : { "urls", "url" }) {
        const auto found = entry.find(key);
        if (found == entry.end())
            continue;
        if (found->is_array()) {
            for (const auto &value : *found)
                add(value);
        } else {
            add(*found);
        }
    }
    return urls;
}

QString textMember(const Json &entry, const char *key)
{
    const auto found = entry.find(key);
    return found != entry.end() && found->is_string() ? QString::fromStdString(found->get<std::string>()) : QString();
}

} // namespace

IceServerUrls iceServerUrls(const Json &configuration)
{
    // scheme:host[:port][?transport=udp|tcp]; the host is a name or an address, never a path.
    static const QRegularExpression shape(QStringLiteral(R"(\A(stun|turns?):([A-Za-z0-9.\-]+|\[[0-9A-Fa-f:.]+\])(:[0-9]{1,5})?(\?transport=(udp|tcp))?\z)"));
    IceServerUrls out;
    // The default iterator only fills the place for a non-object; the is_object test on the next
    // line comes first, so it is not compared.
    const auto servers = configuration.is_object() ? configuration.find("iceServers") : Json::const_iterator();
    if (!configuration.is_object() || servers == configuration.end() || !servers->is_array())
        return out;
    for (const auto &entry : *servers) {
        if (!entry.is_object())
            continue;
        const QString user = textMember(entry, "username");
        const QString password = textMember(entry, "credential");
        for (const QString &url : urlsOf(entry)) {
            const auto match = shape.match(url);
            if (!match.hasMatch())
                continue;
            const QString scheme = match.captured(1);
            // Drops the scheme and its colon: "turn:host:3478" loses five characters and leaves
            // "host:3478", with a transport suffix kept if there is one.
            const QString rest = url.mid(scheme.size() + 1);
            if (scheme == u"stun") {
                if (out.stun.isEmpty())
                    out.stun = QStringLiteral("stun://") + rest;
            } else if (!user.isEmpty() && !password.isEmpty()) {
                // Encoding keeps a colon or an at sign inside the credentials from being read as a
                // separator: the user "a:b" becomes "a%3Ab".
                out.turn.append(scheme + QStringLiteral("://") + QString::fromLatin1(QUrl::toPercentEncoding(user)) + u':'
                                + QString::fromLatin1(QUrl::toPercentEncoding(password)) + u'@' + rest);
            }
        }
    }
    return out;
}

} // namespace media
