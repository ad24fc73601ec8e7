// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/errors.h"
#include "deep_json.h"
#include "state/settings.h"
#include "test_files.h"
#include "test_registry.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Checks how Settings reads, repairs and writes settings.json. Tests put raw bytes or a saved
// Settings in a temporary folder, load them back, and mostly compare the JSON that toJson() gives,
// so a key that is lost or altered shows up. The folder is shared by all tests of the class, and
// init() removes the settings file before each one. The account below is a valid entry, used both
// among bad entries and in a full round trip.
const char *const accountJson =
    R"({"server":"https://chat.example.org","user_id":"u1","username":"alice","device_id":"d1","device_number":2})";

} // namespace

class TestSettings : public QObject
{
    Q_OBJECT

private:
    // Qt Test runs all the slots on one object, so files written here last from one test to the
    // next unless removed.
    QTemporaryDir _dir;
    QString settingsPath() const { return QDir(_dir.path()).filePath(QStringLiteral("settings.json")); }
    // Writes the bytes as they are, with no check, so broken content reaches Settings::load()
    // unchanged.
    Settings loadFrom(const QByteArray &bytes)
    {
        writeTestFile(settingsPath(), bytes);
        return Settings::load(_dir.path());
    }

private Q_SLOTS:
    // Runs before each test and each data row. Only the settings file goes:
    // memorySettingsNeverSave() expects no files at all, so a test that creates another one must
    // see it removed.
    void init() { QFile::remove(settingsPath()); }

    void defaultsWhenUnusable_data()
    {
        QTest::addColumn<QByteArray>("content"); // empty: no file
        QTest::newRow("missing") << QByteArray();
        QTest::newRow("not json") << QByteArray("{\"theme\": \"dark\",");
        QTest::newRow("a list") << QByteArray("[{\"theme\": \"dark\"}]");
        QTest::newRow("a text") << QByteArray("\"dark\"");
        QTest::newRow("empty object") << QByteArray("{}");
        // The length is given because a plain C string would end at the NUL and leave a valid
        // object. The object takes 16 bytes, the NUL and the "x" make 18.
        QTest::newRow("bytes after a NUL") << QByteArray("{\"theme\":\"dark\"}\0x", 18);
        // If a hostile text were accepted, the dark theme and the muted sounds would differ from
        // the defaults and fail the comparison.
        deep_json::addHostileRows(QStringLiteral("settings"), R"("theme":"dark","sounds":false)",
                                  [](const QString &name, const QByteArray &text) {
                                      QTest::newRow(qPrintable(name)) << text;
                                  });
    }
    void defaultsWhenUnusable()
    {
        QFETCH(QByteArray, content);
        const Settings settings = content.isEmpty() ? Settings::load(_dir.path()) : loadFrom(content);
        // Comparing the whole dump catches a half-applied file, where one value was taken before
        // the rest was refused. The path is checked separately, since memory settings have none.
        QCOMPARE(json::dump(settings.toJson()), json::dump(Settings::memory().toJson()));
        QCOMPARE(settings.file(), settingsPath());
        QCOMPARE(settings.folders.size(), 3);
        QVERIFY(settings.onlineAccounts.isEmpty());
    }

    // One key in the file, and what the loaded settings write for it.
    void readRules_data()
    {
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QByteArray>("expected");
        // Out of range is pulled to the nearest limit, not replaced by the default: 2 becomes 1.6
        // here, and 0.5 becomes 0.8 below.
        QTest::newRow("scale above") << QByteArray("text_scale") << QByteArray("2") << QByteArray("1.6");
        QTest::newRow("scale below") << QByteArray("text_scale") << QByteArray("0.5") << QByteArray("0.8");
        // An integer is accepted for a real and written back as a real, so 1 becomes 1.0.
        QTest::newRow("scale integer") << QByteArray("text_scale") << QByteArray("1") << QByteArray("1.0");
        QTest::newRow("radius below") << QByteArray("bubble_radius") << QByteArray("1") << QByteArray("4.0");
        QTest::newRow("radius above") << QByteArray("bubble_radius") << QByteArray("30.5") << QByteArray("22.0");
        QTest::newRow("sidebar above") << QByteArray("sidebar_width") << QByteArray("1000") << QByteArray("600.0");
        QTest::newRow("sidebar below") << QByteArray("sidebar_width") << QByteArray("10") << QByteArray("72.0");
        QTest::newRow("theme dark") << QByteArray("theme") << QByteArray("\"dark\"") << QByteArray("\"dark\"");
        // Theme names are case-sensitive; an unknown one falls back to "system".
        QTest::newRow("theme Dark") << QByteArray("theme") << QByteArray("\"Dark\"") << QByteArray("\"system\"");
        QTest::newRow("auto-lock 0") << QByteArray("auto_lock_minutes") << QByteArray("0") << QByteArray("0");
        QTest::newRow("auto-lock unclamped") << QByteArray("auto_lock_minutes") << QByteArray("600") << QByteArray("600");
        // The other way round, a real with a whole value is accepted for an integer key.
        QTest::newRow("auto-lock real") << QByteArray("auto_lock_minutes") << QByteArray("15.0") << QByteArray("15");
        // Above 2147483647, so a signed 32-bit integer could not hold it.
        QTest::newRow("accent 64-bit") << QByteArray("accent") << QByteArray("4281569516") << QByteArray("4281569516");
        QTest::newRow("accent white") << QByteArray("accent") << QByteArray("4294967295") << QByteArray("4294967295");
        QTest::newRow("checked at") << QByteArray("update_checked_at") << QByteArray("1700000000123")
                                    << QByteArray("1700000000123");
        QTest::newRow("optional set") << QByteArray("last_mode") << QByteArray("\"local\"") << QByteArray("\"local\"");
        // null does not clear a key that has a default; the default stays.
        QTest::newRow("null keeps default") << QByteArray("locale") << QByteArray("null") << QByteArray("\"ru\"");
        QTest::newRow("wrong type: real") << QByteArray("text_scale") << QByteArray("\"big\"") << QByteArray("1.0");
        QTest::newRow("wrong type: bool") << QByteArray("sounds") << QByteArray("\"no\"") << QByteArray("true");
        QTest::newRow("wrong type: optional") << QByteArray("last_mode") << QByteArray("5") << QByteArray("null");
        QTest::newRow("wrong type: integer") << QByteArray("accent") << QByteArray("[1]") << QByteArray("4281569516");
        // Does not fit in 32 bits. The default 5 is expected, not a wrapped or clamped number.
        QTest::newRow("integer too big") << QByteArray("auto_lock_minutes") << QByteArray("99999999999")
                                         << QByteArray("5");
        // An empty list is a valid choice and stays empty, while a value that is not a list, as in
        // the next row, brings back the default folders.
        QTest::newRow("folders empty") << QByteArray("folders") << QByteArray("[]") << QByteArray("[]");
        QTest::newRow("folders not a list") << QByteArray("folders") << QByteArray("{}")
                                            << json::dump(Settings::memory().toJson()["folders"]);
        QTest::newRow("accounts not a list") << QByteArray("online_accounts") << QByteArray("\"x\"")
                                             << QByteArray("[]");
    }
    void readRules()
    {
        QFETCH(QByteArray, key);
        QFETCH(QByteArray, value);
        QFETCH(QByteArray, expected);
        const Settings settings = loadFrom("{\"" + key + "\": " + value + "}");
        const Json written = settings.toJson()[key.toStdString()];
        // Parsing the expected text and dumping it again evens out the formatting but keeps 1 and
        // 1.0 apart, so the number's type is checked too.
        QCOMPARE(json::dump(written), json::dump(json::parse(expected)));
    }

    // One bad value, or one bad list entry, costs only itself.
    void wrongValuesKeepTheRest()
    {
        // The bad values sit before, between and after good ones, so a reader that stopped at the
        // first error would lose "locale", "sounds" or "accent".
        const Settings settings = loadFrom(QByteArray(R"({
            "text_scale": "big",
            "locale": "en",
            "online_accounts": ["x", {"server": 1}, )") + accountJson + R"(],
            "sounds": false,
            "folders": [7, {"id": 5}, {"id": "work", "name": "Work", "groups": true, "chats": ["c2", "c1", "c2"]}],
            "accent": 4278190080
        })");
        QCOMPARE(settings.textScale, 1.0);
        QCOMPARE(settings.locale, QStringLiteral("en"));
        QCOMPARE(settings.sounds, false);
        // 4278190080 in the file, opaque black if read as ARGB; it must not turn negative.
        QCOMPARE(settings.accent, int64_t(0xFF000000));
        // "x" is not an object and {"server": 1} is not a usable account, so only the third entry
        // is left.
        QCOMPARE(settings.onlineAccounts.size(), 1);
        QCOMPARE(settings.onlineAccounts[0].username(), QStringLiteral("alice"));
        // 7 and {"id": 5} are dropped, and the default folders are not added to the one that
        // remains.
        QCOMPARE(settings.folders.size(), 1);
        QCOMPARE(settings.folders[0].name, QStringLiteral("Work"));
        // Repeated chats keep their first place: c2, c1, c2 becomes c2, c1.
        QCOMPARE(settings.folders[0].chatIds, QStringList({QStringLiteral("c2"), QStringLiteral("c1")}));
    }

    void firstSaveWritesEveryKeyInOrder()
    {
        Settings settings = Settings::load(_dir.path());
        settings.save();
        const QByteArray text = readTestFile(settingsPath());
        // The check below relies on Json keeping keys in file order; a type that sorted them would
        // report another order.
        const Json written = json::parse(text);
        QStringList keys;
        for (const auto &item : written.items())
            keys << QString::fromStdString(item.key());
        QCOMPARE(keys, QStringList({
            u"theme"_s, u"text_scale"_s, u"locale"_s, u"last_mode"_s, u"last_local_profile"_s,
            u"online_accounts"_s, u"active_online_account"_s, u"last_server"_s, u"auto_lock_minutes"_s,
            u"send_read_receipts"_s, u"send_typing"_s, u"in_app_notifications"_s, u"enter_to_send"_s,
            u"sounds"_s, u"send_sound"_s, u"sidebar_width"_s, u"close_to_tray"_s,
            u"notifications_muted"_s, u"link_previews"_s, u"system_notifications"_s,
            u"hide_notification_text"_s, u"background_service"_s, u"background_hint_shown"_s,
            u"media_permissions_asked"_s, u"notify_sound"_s, u"last_seen_version"_s,
            u"update_checked_at"_s, u"skipped_update"_s, u"accent"_s, u"wallpaper"_s,
            u"wallpaper_file"_s, u"bubble_radius"_s, u"show_folder_tabs"_s, u"folders"_s,
        }));
        // These checks fix the text itself: two-space indent, reals with a decimal point, unset
        // optionals as null and empty lists on one line.
        QVERIFY(text.startsWith("{\n  \"theme\": \"system\",\n  \"text_scale\": 1.0,\n"));
        QVERIFY(text.contains("\n  \"last_mode\": null,\n"));
        QVERIFY(text.contains("\n  \"online_accounts\": [],\n"));
        QVERIFY(text.contains("\n  \"sidebar_width\": 340.0,\n"));
        QVERIFY(text.contains("\n  \"accent\": 4281569516,\n"));
        QVERIFY(text.contains("\n  \"bubble_radius\": 16.0,\n"));
        QVERIFY(text.contains("\n  \"folders\": [\n    {\n      \"id\": \"personal\",\n      \"name\": \"\",\n"
                              "      \"direct\": true,\n      \"groups\": false,\n      \"unread_only\": false,\n"
                              "      \"chats\": []\n    },\n"));
        // The temporary file must have been renamed into place, not copied and left behind.
        QVERIFY(!QFile::exists(settingsPath() + u".tmp"_s));
    }

    void savedSettingsReadBack()
    {
        Settings settings = Settings::load(_dir.path());
        settings.theme = ThemeMode::dark;
        settings.lastMode = u"online"_s;
        settings.onlineAccounts.append(OnlineAccount::fromJson(json::parse(accountJson)));
        // The active account is referred to by its key, so the account has to be in the list
        // first.
        settings.activeOnlineAccount = settings.onlineAccounts[0].key();
        settings.folders = {ChatFolder{.id = u"work"_s, .name = u"Work"_s, .chatIds = {u"c1"_s}}};
        settings.accent = 0xFFFFFFFF;
        // The backslashes have to be escaped in the JSON and come back single.
        settings.wallpaperFile = u"C:\\Users\\a\\wall.png"_s;
        settings.save();
        QCOMPARE(json::dump(Settings::load(_dir.path()).toJson()), json::dump(settings.toJson()));
    }

    // A save that died after writing ".tmp" (fully or half) and before the rename.
    void crashBeforeReplaceLeavesReadableFile_data()
    {
        QTest::addColumn<QByteArray>("leftover");
        QTest::newRow("half written") << QByteArray("{\n  \"theme\": \"li");
        QTest::newRow("complete") << QByteArray("{\"theme\": \"light\"}");
    }
    void crashBeforeReplaceLeavesReadableFile()
    {
        QFETCH(QByteArray, leftover);
        Settings settings = Settings::load(_dir.path());
        settings.theme = ThemeMode::dark;
        settings.save();
        // Written after a good save, so the folder holds a dark settings.json beside an unfinished
        // or light ".tmp".
        writeTestFile(settingsPath() + u".tmp"_s, leftover);

        Settings reloaded = Settings::load(_dir.path());
        // Dark shows that load() reads only the real file: the complete leftover would have given
        // light.
        QCOMPARE(reloaded.theme, ThemeMode::dark);
        reloaded.sounds = false;
        // The old ".tmp" must not block the next save, which replaces it and renames it away.
        reloaded.save();
        QVERIFY(!QFile::exists(settingsPath() + u".tmp"_s));
        QCOMPARE(Settings::load(_dir.path()).sounds, false);
    }

    void memorySettingsNeverSave()
    {
        Settings settings = Settings::memory();
        QVERIFY(settings.file().isEmpty());
        // With no file path, save() must do nothing and must not throw.
        settings.save();
        QVERIFY(QDir(_dir.path()).entryList(QDir::Files).isEmpty());
    }

    void failedSaveReachesTheCaller()
    {
        // The folder "gone" does not exist. Loading from it still gives settings, but save() does
        // not create the folder and throws.
        Settings settings = Settings::load(QDir(_dir.path()).filePath(u"gone"_s));
        QVERIFY_THROWS_EXCEPTION(FileError, settings.save());
    }

    void defaultFoldersAreFresh()
    {
        QList<ChatFolder> folders = Settings::defaultFolders();
        QCOMPARE(folders.size(), 3);
        QCOMPARE(folders[2].id, u"unread"_s);
        QVERIFY(folders[2].direct && folders[2].groups && folders[2].unreadOnly);
        // Changes the returned list, then asks for a new one: an edit by one caller must not leak
        // into the defaults of the next.
        folders[0].chatIds << u"c1"_s;
        QVERIFY(Settings::defaultFolders()[0].chatIds.isEmpty());
    }
};

VARNEL_TEST(TestSettings)
#include "test_settings.moc"
