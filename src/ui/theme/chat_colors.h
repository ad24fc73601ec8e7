// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QList>
#include <QMetaType>
#include <QtQml/qqmlregistration.h>
#include <QString>
#include <QVariantList>

#include <optional>

struct ChatColorsChange;

// The chat palette of one theme: bars, bubbles, wallpaper, service chips, badges, chat list
// texts. QML reads it as Theme.chat.<field>.
class ChatColors
{
    Q_GADGET
    QML_VALUE_TYPE(chatColors)
    Q_PROPERTY(QColor bar MEMBER bar)
    Q_PROPERTY(QColor onBar MEMBER onBar)
    Q_PROPERTY(QColor onBarMuted MEMBER onBarMuted)
    Q_PROPERTY(QVariantList wallpaper READ wallpaperColours)
    Q_PROPERTY(QColor patternColor MEMBER patternColor)
    Q_PROPERTY(QColor bubbleOut MEMBER bubbleOut)
    Q_PROPERTY(QColor bubbleIn MEMBER bubbleIn)
    Q_PROPERTY(QColor textOut MEMBER textOut)
    Q_PROPERTY(QColor textIn MEMBER textIn)
    Q_PROPERTY(QColor metaOut MEMBER metaOut)
    Q_PROPERTY(QColor metaIn MEMBER metaIn)
    Q_PROPERTY(QColor readTick MEMBER readTick)
    Q_PROPERTY(QColor linkOut MEMBER linkOut)
    Q_PROPERTY(QColor linkIn MEMBER linkIn)
    Q_PROPERTY(QColor serviceBg MEMBER serviceBg)
    Q_PROPERTY(QColor serviceText MEMBER serviceText)
    Q_PROPERTY(QColor badge MEMBER badge)
    Q_PROPERTY(QColor badgeMuted MEMBER badgeMuted)
    Q_PROPERTY(QColor online MEMBER online)
    Q_PROPERTY(QColor title MEMBER title)
    Q_PROPERTY(QColor subtitle MEMBER subtitle)
    Q_PROPERTY(QColor composerBg MEMBER composerBg)
    Q_PROPERTY(bool patternOn MEMBER patternOn)
    Q_PROPERTY(QString wallpaperFile READ wallpaperFilePath) // "" for none
    Q_PROPERTY(double radius MEMBER radius)

public:
    QColor bar;
    QColor onBar = Qt::white;
    QColor onBarMuted;
    QList<QColor> wallpaper; // top left to bottom right, three colours
    QColor patternColor;
    QColor bubbleOut, bubbleIn;
    QColor textOut, textIn;
    QColor metaOut, metaIn;
    QColor readTick;
    QColor linkOut, linkIn;
    QColor serviceBg;
    QColor serviceText = Qt::white;
    QColor badge, badgeMuted;
    QColor online;
    QColor title, subtitle;
    QColor composerBg;
    bool patternOn = true;
    std::optional<QString> wallpaperFile;
    double radius = 16.0;

    static const ChatColors &builtInLight();
    static const ChatColors &builtInDark();

    // The fields given in the change replace these; onBar and serviceText stay white.
    ChatColors copyWith(const ChatColorsChange &change) const;

    QVariantList wallpaperColours() const;
    QString wallpaperFilePath() const { return wallpaperFile.value_or(QString()); }

    bool operator==(const ChatColors &) const = default;
};

// The fields a copy may change, each left out unless given.
struct ChatColorsChange
{
    std::optional<QColor> bar, onBarMuted;
    std::optional<QList<QColor>> wallpaper;
    std::optional<QColor> bubbleOut, metaOut, readTick, linkOut, linkIn, serviceBg, badge, online;
    std::optional<bool> patternOn;
    std::optional<QString> wallpaperFile;
    // Drops the file whatever wallpaperFile says.
    bool clearWallpaperFile = false;
    std::optional<double> radius;
};

Q_DECLARE_METATYPE(ChatColors)
