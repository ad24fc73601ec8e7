// SPDX-License-Identifier: GPL-3.0-or-later
// Presence with its short-lived cache, typing notices and link previews.
#include "repo/online/online_repository.h"

#include "core/errors.h"
#include "core/json.h"
#include "core/text.h"
#include "core/time.h"
#include "repo/online/api_client.h"

#include <QSet>

namespace {

// Age in milliseconds below which presence() answers from the cache: a value stored at 10 000 is
// used up to 69 999 and fetched again from 70 000 on.
constexpr int64_t presenceFreshMs = 60'000;
constexpr int64_t typingIntervalMs = 3'000;
// Most ids in one request of loadPresence: 450 users are asked for in batches of 200, 200 and 50.
constexpr qsizetype presenceBatch = 200;

const QString presencePath = QStringLiteral("/api/v1/presence");

struct PresenceEntry
{
    QString userId;
    Presence presence;
};

// The whole answer or nothing: a malformed entry leaves the cache as it was.
QList<PresenceEntry> readPresenceAnswer(const Json &answer)
{
    QList<PresenceEntry> entries;
    for (const Json &entry : json::reqArray(answer, "presence")) {
        PresenceEntry read;
        read.userId = json::reqString(entry, "user_id");
        // Just a JSON true counts as online; a missing field or another type reads as offline
        // instead of failing the answer.
        read.presence.online = json::isExactlyTrue(entry, "online");
        if (const auto lastSeen = json::optString(entry, "last_seen"))
            read.presence.lastSeen = timeutil::parseIso(*lastSeen);
        read.presence.approx = json::optString(entry, "approx").value_or(QString());
        entries << read;
    }
    return entries;
}

// The bytes of a "data:image/...;base64,..." text; none for anything else, throws when the
// base64 part is broken.
std::optional<QByteArray> dataUrlImage(const QString &image)
{
    if (!image.startsWith(QLatin1String("data:image/")))
        return std::nullopt;
    // Everything after the first comma is the data: in "data:image/png;base64,AAAA" the comma is
    // at index 21, and "AAAA" decodes to three bytes. Without a comma there are no bytes, which
    // ends in the same error as broken base64.
    const qsizetype comma = image.indexOf(u',');
    const std::optional<QByteArray> bytes = comma < 0 ? std::nullopt : text::fromBase64Strict(image.mid(comma + 1));
    if (!bytes)
        throw FormatError(QStringLiteral("bad_data_url"));
    return bytes;
}

} // namespace

// Gives the last known value whatever its age; the freshness limit is applied by presence() alone.
// The cache holds pairs of the value and the monotonic time it was stored.
std::optional<Presence> OnlineRepository::cachedPresence(const QString &userId)
{
    const auto found = _presenceCache.find(userId);
    if (found == _presenceCache.end())
        return std::nullopt;
    return found->second.first;
}

QCoro::Task<std::optional<Presence>> OnlineRepository::presence(QString userId)
{
    if (const auto found = _presenceCache.find(userId);
        found != _presenceCache.end() && _clock.monotonicMs() - found->second.second < presenceFreshMs)
        co_return found->second.first;
    // The load is run under the user id as its key, and the caller waits for the task that
    // _presenceLoads returns.
    const auto fetch = [this, userId] { return _fetchPresence(userId); };
    QCoro::Task<std::optional<Presence>> shared = _presenceLoads.run(userId, fetch);
    co_return co_await std::move(shared);
}

// Refreshes one user and then reads the result back from the cache. So a failed request, or an
// answer that leaves this user out, gives the older value if there is one and none otherwise; the
// caller sees no exception.
QCoro::Task<std::optional<Presence>> OnlineRepository::_fetchPresence(QString userId)
{
    const Self self(this);
    try {
        const ApiClient::Query query{{QStringLiteral("ids"), userId}};
        const Json answer = co_await _api->get(presencePath, query);
        if (!_live(self))
            co_return std::nullopt;
        for (const QString &id : _cachePresence(answer))
            _emit(PresenceChanged{id});
    } catch (...) {
        // Presence is a hint: the last known value stands.
    }
    if (!_live(self))
        co_return std::nullopt;
    co_return cachedPresence(userId);
}

QStringList OnlineRepository::_cachePresence(const Json &answer)
{
    QStringList stored;
    // One time for the whole answer, taken from the monotonic clock, so a change of the system
    // time neither ages nor renews the entries.
    const int64_t now = _clock.monotonicMs();
    for (const PresenceEntry &entry : readPresenceAnswer(answer)) {
        _presenceCache[entry.userId] = {entry.presence, now};
        stored << entry.userId;
    }
    return stored;
}

// Loads many users at once without looking at the age of what is cached. Batches run one after
// another; the first failure ends the load without an event, though the batches before it stay
// cached.
QCoro::Task<void> OnlineRepository::loadPresence(QStringList userIds)
{
    const Self self(this);
    QStringList ids;
    // Starting with this account's own id leaves it out of the request, by the same test that
    // drops duplicates.
    QSet<QString> seen{meId()};
    for (const QString &id : userIds) {
        if (!seen.contains(id)) {
            seen.insert(id);
            ids << id;
        }
    }
    for (qsizetype start = 0; start < ids.size(); start += presenceBatch) {
        const ApiClient::Query query{{QStringLiteral("ids"), ids.mid(start, presenceBatch).join(u',')}};
        try {
            const Json answer = co_await _api->get(presencePath, query);
            if (!_live(self))
                co_return;
            _cachePresence(answer);
        } catch (...) {
            co_return;
        }
    }
    // One event for the whole load, naming no single user, where _fetchPresence sends one for
    // each.
    if (_live(self))
        _emit(PresenceChanged{QString()});
}

void OnlineRepository::notifyTyping(const QString &chatId)
{
    if (!typingEnabled || _disposed)
        return;
    // One clock for all chats: the notice says "typing somewhere" at most every 3 s.
    const int64_t now = _clock.monotonicMs();
    // With a notice sent at 5 000, calls up to 7 999 are dropped, also for another chat, and one
    // at 8 000 goes out. The very first call has no earlier time and passes.
    if (_lastTypingSentMs && now - *_lastTypingSentMs < typingIntervalMs)
        return;
    _lastTypingSentMs = now;
    _rt->sendTyping(chatId);
}

// The running task itself is put in the map, before its result is known, so a second call for the
// same link during the request waits for the first one's answer. The key is the exact text of the
// url.
QCoro::Task<std::optional<LinkPreview>> OnlineRepository::linkPreview(QString url)
{
    auto found = _linkPreviews.find(url);
    if (found == _linkPreviews.end())
        found = _linkPreviews.emplace(url, SharedTask<std::optional<LinkPreview>>(_fetchLinkPreview(url))).first;
    return found->second.wait();
}

QCoro::Task<std::optional<LinkPreview>> OnlineRepository::_fetchLinkPreview(QString url)
{
    try {
        const ApiClient::Query query{{QStringLiteral("url"), url}};
        const Json answer = co_await _api->get(QStringLiteral("/api/v1/link-preview"), query);
        LinkPreview preview;
        preview.url = url;
        preview.siteName = json::optString(answer, "site_name").value_or(QString());
        preview.title = json::optString(answer, "title").value_or(QString());
        preview.description = json::optString(answer, "description").value_or(QString());
        // An image that is no data url leaves the preview without a picture. One that claims to be
        // and cannot be decoded throws, and the whole preview becomes none.
        if (const auto image = json::optString(answer, "image"))
            preview.image = dataUrlImage(*image);
        co_return preview;
    } catch (...) {
        // Failures stay cached as none: the same link is never asked for again.
        co_return std::nullopt;
    }
}
