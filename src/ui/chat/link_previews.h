// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "data/models.h"

#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <optional>

class MessengerRepository;

// The link previews of one open chat: one request per URL, the answer kept for the chat's life,
// so cards that are rebuilt or repeated ask nothing again. A failed request counts as "no preview".
class LinkPreviews : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject *repository READ repository WRITE setRepository NOTIFY repositoryChanged)

public:
    explicit LinkPreviews(QObject *parent = nullptr);

    QObject *repository() const;
    void setRepository(QObject *repository);

    // Asks once per URL; ready(url) follows when the answer is in, also when it is "none".
    Q_INVOKABLE void fetch(const QString &url);
    // The fromLinkPreview map (its image as hasImage, the bytes stay here), or undefined while
    // asking and when there is none.
    Q_INVOKABLE QVariant preview(const QString &url) const;
    // The decoded preview picture; null when there is none or it does not decode.
    QImage picture(const QString &url) const;
    bool answered(const QString &url) const;

Q_SIGNALS:
    void repositoryChanged();
    void ready(const QString &url);

private:
    struct Answer
    {
        bool done = false;
        std::optional<LinkPreview> preview;
        QImage picture;
    };

    QCoro::Task<void> request(QString url);

    QPointer<MessengerRepository> _repository;
    QHash<QString, Answer> _answers;
};
