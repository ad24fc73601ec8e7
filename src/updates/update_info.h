// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QMetaType>
#include <QString>
#include <QUrl>

// A newer package the server offers, as the update check read it from the manifest.
struct UpdateInfo
{
    Q_GADGET
    Q_PROPERTY(QString version MEMBER version)
    Q_PROPERTY(QUrl url MEMBER url)
    Q_PROPERTY(QString notes MEMBER notes)
    Q_PROPERTY(qint64 size MEMBER size)
    Q_PROPERTY(QString file MEMBER file)
    Q_PROPERTY(QString sha256 MEMBER sha256)

public:
    QString version;
    QUrl url;
    QString notes;
    qint64 size = 0;
    QString file;
    QString sha256;

    bool operator==(const UpdateInfo &) const = default;
};

Q_DECLARE_METATYPE(UpdateInfo)
