// SPDX-License-Identifier: GPL-3.0-or-later
#include "repo/repo_event.h"
#include "repo/event_stream.h"

namespace {

// Makes repository events usable with Qt's signals, renders them as short text and sends them out
// through a stream. The overload set built from lambdas lets std::visit pick the text by the
// event's type. Two constants register the meta types while the program's statics are initialised,
// and the stream's constructor refers to them. An emitted event reaches the listeners through the
// stream's one signal until the stream is closed.
template <class... Ts> struct Overloaded : Ts... { using Ts::operator()...; };
template <class... Ts> Overloaded(Ts...) -> Overloaded<Ts...>;

const int repoEventMetaType = qRegisterMetaType<RepoEvent>();
const int connectionStatusMetaType = qRegisterMetaType<ConnectionStatus>();

} // namespace

QString toString(ConnectionStatus status)
{
    switch (status) {
    case ConnectionStatus::offline: return QStringLiteral("ConnectionStatus.offline");
    case ConnectionStatus::connecting: return QStringLiteral("ConnectionStatus.connecting");
    case ConnectionStatus::online: return QStringLiteral("ConnectionStatus.online");
    }
    // Reached only by a value outside the enumerators, which gives a null string.
    return {};
}

QString describe(const RepoEvent &event)
{
    auto withArgs = [](const char *name, const QString &args) {
        return QString::fromLatin1(name) + u'(' + args + u')';
    };
    // There is no catch-all lambda, so a new alternative in RepoEvent does not compile until it
    // gets a text here.
    return std::visit(Overloaded{
        [](const ChatsChanged &) { return QStringLiteral("ChatsChanged"); },
        [&](const MessagesChanged &e) { return withArgs("MessagesChanged", e.chatId); },
        [&](const RepoError &e) { return withArgs("RepoError", e.code); },
        [](const UploadProgress &) { return QStringLiteral("UploadProgress"); },
        [](const DownloadProgress &) { return QStringLiteral("DownloadProgress"); },
        [&](const ConnectionChanged &e) { return withArgs("ConnectionChanged", toString(e.status)); },
        [&](const PresenceChanged &e) { return withArgs("PresenceChanged", e.userId); },
        [&](const TypingEvent &e) { return withArgs("TypingEvent", e.chatId + u',' + e.userId); },
        [&](const IncomingMessage &e) { return withArgs("IncomingMessage", e.message.id); },
        [](const SessionRevoked &) { return QStringLiteral("SessionRevoked"); },
    }, event);
}

EventStream::EventStream(QObject *parent) : QObject(parent)
{
    Q_UNUSED(repoEventMetaType);
    Q_UNUSED(connectionStatusMetaType);
}

void EventStream::emitEvent(const RepoEvent &event)
{
    // Events that arrive after closing are dropped silently.
    if (_closed)
        return;
    Q_EMIT this->event(event);
}
