// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/chat/link_previews.h"

#include "core/detach.h"
#include "repo/messenger_repository.h"
#include "ui/chat/message_values.h"

#include <QBuffer>
#include <QImageReader>

namespace {

// A server's picture: decoded no wider than a bubble shows it, and refused when its stated
// size is absurd, so a few bytes cannot ask for gigabytes.
QImage decodePicture(const QByteArray &bytes)
{
    constexpr int maxWidth = 720;
    constexpr qint64 maxPixels = 64LL * 1024 * 1024;
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    // The size is asked for before any pixels are decoded, so the limit below applies before
    // memory is taken for them.
    const QSize full = reader.size();
    // The product is computed in 64 bits, as two large int sides could overflow. A picture that
    // does not state its size is refused as well.
    if (!full.isValid() || full.isEmpty() || qint64(full.width()) * full.height() > maxPixels)
        return {};
    // 1440 x 900 becomes 720 x 450. A very flat 2000 x 1 would round to height 0, which qMax lifts
    // to 1.
    if (full.width() > maxWidth)
        reader.setScaledSize(QSize(maxWidth, qMax(1, int(qint64(full.height()) * maxWidth / full.width()))));
    return reader.read();
}

} // namespace

LinkPreviews::LinkPreviews(QObject *parent) : QObject(parent) { }

QObject *LinkPreviews::repository() const
{
    return _repository.data();
}

void LinkPreviews::setRepository(QObject *repository)
{
    auto *repo = qobject_cast<MessengerRepository *>(repository);
    if (repo == _repository)
        return;
    _repository = repo;
    // Answers belong to the repository that gave them; a request still running finds its entry
    // gone and drops its result.
    _answers.clear();
    Q_EMIT repositoryChanged();
}

void LinkPreviews::fetch(const QString &url)
{
    if (url.isEmpty() || _answers.contains(url))
        return;
    // The unfinished entry goes in before the request starts, so a second fetch of the same URL
    // returns above instead of asking again.
    _answers.insert(url, Answer{});
    if (!_repository) {
        // Without a repository the answer is "none" at once, and it stays so until another
        // repository is set.
        _answers[url].done = true;
        Q_EMIT ready(url);
        return;
    }
    detach(request(url));
}

QCoro::Task<void> LinkPreviews::request(QString url)
{
    const QPointer<LinkPreviews> self(this);
    const QPointer<MessengerRepository> repository = _repository;
    Answer answer{.done = true};
    try {
        QCoro::Task<std::optional<LinkPreview>> lookup = repository->linkPreview(url);
        answer.preview = co_await std::move(lookup);
    } catch (...) {
        // A preview that fails leaves no trace.
    }
    // While the request waited, the object may have gone or the repository changed; an answer from
    // the earlier one must not enter the new list.
    if (!self || self->_repository != repository || !self->_answers.contains(url))
        co_return;
    if (answer.preview && answer.preview->image)
        answer.picture = decodePicture(*answer.preview->image);
    // Stored before ready is emitted, so a listener can read the preview straight from its
    // handler.
    self->_answers.insert(url, std::move(answer));
    Q_EMIT self->ready(url);
}

QVariant LinkPreviews::preview(const QString &url) const
{
    // An entry still waiting has no preview either, so it reads the same as an unknown URL.
    const auto found = _answers.constFind(url);
    if (found == _answers.cend() || !found->preview)
        return {};
    QVariantMap map = message_values::fromLinkPreview(*found->preview);
    map.remove(QStringLiteral("image"));
    map.insert(QStringLiteral("hasImage"), !found->picture.isNull());
    return map;
}

QImage LinkPreviews::picture(const QString &url) const
{
    // value() gives a default Answer for an unknown URL, hence a null image, and adds no entry
    // that would make fetch skip it.
    return _answers.value(url).picture;
}

bool LinkPreviews::answered(const QString &url) const
{
    return _answers.value(url).done;
}
