// SPDX-License-Identifier: GPL-3.0-or-later
#include "changelog.h"

#include "i18n.h"

const QStringList &ChangelogEntry::items() const
{
    return I18n::instance().language() == u"ru" ? itemsRu : itemsEn;
}

const QList<ChangelogEntry> &changelogEntries()
{
    // Some releases went out with their Russian notes in both languages; they stay as shipped.
    static const QList<ChangelogEntry> entries = [] {
        const QStringList notes065 = {
            QStringLiteral("Видео в звонках"),
            QStringLiteral("голосовые фиксированной ширины"),
            QStringLiteral("кружки не замирают"),
            QStringLiteral("играет только одно медиа"),
        };
        const QStringList notes063 = {
            QStringLiteral("Исправлена запись голосовых и кружков"),
            QStringLiteral("Разрешения на микрофон и камеру при первом запуске"),
        };
        const QStringList notes062 = {
            QStringLiteral("Голосовые и видеокружки"),
            QStringLiteral("Аудио- и видеозвонки"),
            QStringLiteral("Смена адреса сервера"),
        };
        const QStringList notes061 = {QStringLiteral("Установщик для Windows")};
        return QList<ChangelogEntry>{
            {QStringLiteral("0.6.5"), QStringLiteral("2026-10-27"), notes065, notes065},
            {QStringLiteral("0.6.4"), QStringLiteral("2026-10-27"),
             {
                 QStringLiteral("Видео в звонках теперь показывается (и при включении камеры во время аудиозвонка)"),
                 QStringLiteral("Голосовые фиксированной ширины — волна помещается в пузырь"),
                 QStringLiteral("Кружки больше не замирают через секунду"),
                 QStringLiteral("Одновременно играет только одно голосовое/видео"),
             },
             {
                 QStringLiteral("Video in calls now shows (also when turning the camera on mid-call)"),
                 QStringLiteral("Fixed-width voice messages: the waveform fits the bubble"),
                 QStringLiteral("Video notes no longer freeze after a second"),
                 QStringLiteral("Only one voice/video message plays at a time"),
             }},
            {QStringLiteral("0.6.3"), QStringLiteral("2026-10-27"), notes063, notes063},
            {QStringLiteral("0.6.2"), QStringLiteral("2026-10-27"), notes062, notes062},
            {QStringLiteral("0.6.1"), QStringLiteral("2026-10-25"), notes061, notes061},
        };
    }();
    return entries;
}
