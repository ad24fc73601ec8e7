// SPDX-License-Identifier: GPL-3.0-or-later
#include "changelog.h"

#include "i18n.h"

// Holds the release notes in the program itself and chooses their language when they are read.
// changelogEntries builds the list once, with the Russian and the English notes side by side in
// each entry, and items picks one of the two by the current language. Any language other than "ru"
// gets the English list. The result is a reference into the entry, so it must not outlive that
// entry.
const QStringList &ChangelogEntry::items() const
{
    return I18n::instance().language() == u"ru" ? itemsRu : itemsEn;
}

const QList<ChangelogEntry> &changelogEntries()
{
    // Some releases went out with their Russian notes in both languages; they stay as shipped.
    static const QList<ChangelogEntry> entries = [] {
        // Named because its row below passes it twice, once for each language: items() then
        // returns these same Russian lines whatever the language is. The row for 0.6.4 has
        // separate lists instead, so its notes do change with the language.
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
        // A single note still needs a list, because the row hands it over as the full set of items
        // for each language.
        const QStringList notes061 = {QStringLiteral("Установщик для Windows")};
        // Rows run from the newest release to the oldest, and nothing here sorts them, so a new
        // release goes on top. Within a row the order is version, date, Russian notes, English
        // notes. Both note lists have the same type, so swapping them would still compile and show
        // each reader the other language.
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
            {QStringLiteral("0.6.0"), QStringLiteral("2026-10-12"),
             {QStringLiteral("Несколько аккаунтов и быстрое переключение между ними"),
              QStringLiteral("Папки чатов")},
             {QStringLiteral("Several accounts with quick switching"), QStringLiteral("Chat folders")}},
            {QStringLiteral("0.5.2"), QStringLiteral("2026-09-28"),
             {QStringLiteral("Закреплённые сообщения"), QStringLiteral("Исправлена прокрутка длинных чатов")},
             {QStringLiteral("Pinned messages"), QStringLiteral("Long chats scroll smoothly again")}},
            {QStringLiteral("0.5.1"), QStringLiteral("2026-09-14"),
             {QStringLiteral("Предпросмотр ссылок"), QStringLiteral("Ответы и пересылка")},
             {QStringLiteral("Link previews"), QStringLiteral("Replies and forwarding")}},
            {QStringLiteral("0.5.0"), QStringLiteral("2026-08-30"),
             {QStringLiteral("Сквозное шифрование личных чатов"), QStringLiteral("Проверка кодов безопасности")},
             {QStringLiteral("End-to-end encryption of direct chats"), QStringLiteral("Safety number checks")}},
            {QStringLiteral("0.4.0"), QStringLiteral("2026-08-02"),
             {QStringLiteral("Группы"), QStringLiteral("Отправка файлов и фотографий")},
             {QStringLiteral("Groups"), QStringLiteral("Sending files and photos")}},
            {QStringLiteral("0.3.0"), QStringLiteral("2026-07-05"),
             {QStringLiteral("Вход на сервер и синхронизация"), QStringLiteral("Уведомления")},
             {QStringLiteral("Signing in to a server and syncing"), QStringLiteral("Notifications")}},
            {QStringLiteral("0.2.0"), QStringLiteral("2026-06-07"),
             {QStringLiteral("PIN-код и блокировка"), QStringLiteral("Тёмная тема")},
             {QStringLiteral("PIN code and lock"), QStringLiteral("Dark theme")}},
            {QStringLiteral("0.1.0"), QStringLiteral("2026-05-10"),
             {QStringLiteral("Первая версия: локальный режим с профилями")},
             {QStringLiteral("First release: local mode with profiles")}},
        };
    }();
    // The lambda above runs only on the first call; later calls return the same list, and the
    // reference stays valid until the program shuts down. Keeping it across a language change is
    // fine, because no language is looked up while it is built: items() asks for the current one
    // each time. Text a caller has already taken from items() does not change by itself and has to
    // be read again after a switch.
    return entries;
}
