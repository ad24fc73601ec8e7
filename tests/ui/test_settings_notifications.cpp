// SPDX-License-Identifier: GPL-3.0-or-later
#include "app_state_fixture.h"
#include "recording_ui_host.h"
#include "test_registry.h"

#include "ui/desktop/sound_player.h"
#include "ui/desktop/sounds.h"
#include "ui/settings/notifications_page_state.h"

#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Players that load at once and record each play by their id ("vr_notify_bell").
class RecordingPlayers : public SoundPlayerFactory
{
public:
    // Shared between the factory and each player it makes, so all plays land in one list in the
    // order they happen, and the list lives as long as any of them.
    std::shared_ptr<QStringList> played = std::make_shared<QStringList>();

    std::unique_ptr<SoundPlayer> create(const QString &id) override
    {
        return std::make_unique<Player>(played, id);
    }

private:
    struct Player : SoundPlayer
    {
        // Inside the parentheses the names mean the parameters, which hide the members, so each
        // member is moved from its argument.
        Player(std::shared_ptr<QStringList> log, QString id) : log(std::move(log)), id(std::move(id)) { }
        // Finishes without suspending and ignores both arguments, so the tests need neither sample
        // files nor an audio device.
        QCoro::Task<void> load(QString, double) override { co_return; }
        void replay() override { *log << id; }
        std::shared_ptr<QStringList> log;
        QString id;
    };
};

} // namespace

// The notifications page over a real sound player: the options it writes, the samples that
// leave the player's switches alone, and the tone dialog's previews.
class TestSettingsNotifications : public QObject
{
    Q_OBJECT

    AppStateFixture _fixture;
    std::unique_ptr<AppState> _state;
    RecordingUiHost _host;
    // Also handed to the sound player; init() replaces it, so each case starts with an empty log.
    std::shared_ptr<RecordingPlayers> _players;
    std::unique_ptr<Sounds> _sounds;

    // What the window does on every settings change.
    void syncPlayer()
    {
        const Settings &settings = _state->settings();
        // Two settings feed one switch: with sounds on but everything muted this gives true &&
        // !true, so the player stays off.
        _sounds->enabled = settings.sounds && !settings.notificationsMuted;
        _sounds->sendSound = settings.sendSound;
        _sounds->setNotifyTone(settings.notifySound);
    }
    // Returns a copy of the log as it is now, so QTRY_COMPARE has to call this again on every
    // attempt.
    QStringList played() const { return *_players->played; }

private Q_SLOTS:
    void init()
    {
        _state = _fixture.start();
        // The data folder outlives each case: start from the defaults.
        QCoro::waitFor(_state->updateSettings([](Settings &s) {
            // Only the fields of this page are copied over from the defaults; other settings in
            // the folder keep their values.
            const Settings defaults = Settings::memory();
            s.notificationsMuted = defaults.notificationsMuted;
            s.systemNotifications = defaults.systemNotifications;
            s.hideNotificationText = defaults.hideNotificationText;
            s.sounds = defaults.sounds;
            s.sendSound = defaults.sendSound;
            s.notifySound = defaults.notifySound;
            s.inAppNotifications = defaults.inAppNotifications;
        }));
        _host.installFor(*_state);
        _players = std::make_shared<RecordingPlayers>();
        // The player runs on the fixture's clock, so a test can move its time forward without
        // waiting.
        _sounds = std::make_unique<Sounds>(_players, _fixture.clock);
        // Connected only once the player exists, because syncPlayer() dereferences it.
        connect(_state.get(), &AppState::changed, this, [this] { syncPlayer(); });
        // The signal reports later changes only, so the first copy is made by hand.
        syncPlayer();
    }
    void cleanup()
    {
        // The handler uses the player, so the connection is cut before the player is destroyed; a
        // change signalled in between would reach a null pointer.
        disconnect(_state.get(), nullptr, this, nullptr);
        _sounds.reset();
        RecordingUiHost::uninstall();
        _state.reset();
    }

    // Each switch writes its own setting, saved, and nothing else.
    void switchesWrite_data()
    {
        // Holds the page's property name; the test derives the setter's name from it. The row
        // names are only labels.
        QTest::addColumn<QString>("option");
        QTest::newRow("mute_all") << u"muted"_s;
        QTest::newRow("system_notifications_on") << u"systemNotifications"_s;
        QTest::newRow("hide_notification_text") << u"hideText"_s;
        QTest::newRow("in_app_sounds") << u"sounds"_s;
        QTest::newRow("send_sound") << u"sendSound"_s;
        QTest::newRow("in_app_notifications") << u"inAppNotifications"_s;
    }
    void switchesWrite()
    {
        QFETCH(QString, option);
        NotificationsPageState page(*_state, _sounds.get());
        // Lists the six switches in one fixed order, so that two snapshots can be compared index
        // by index.
        const auto read = [&](const Settings &s) -> QList<bool> {
            return {s.notificationsMuted, s.systemNotifications, s.hideNotificationText, s.sounds, s.sendSound,
                    s.inAppNotifications};
        };
        const QList<bool> before = read(_state->settings());
        const bool was = page.property(option.toLatin1()).toBool();
        // Upper-cases the first letter and adds the prefix: "sounds" becomes "setSounds".
        const QString setter = u"set"_s + option.at(0).toUpper() + option.mid(1);
        // Calling by name returns false if the page has no such invokable setter. Passing the
        // opposite of the current value forces a change whatever the default is.
        QVERIFY(QMetaObject::invokeMethod(&page, setter.toLatin1(), Q_ARG(bool, !was)));
        QCOMPARE(page.property(option.toLatin1()).toBool(), !was);
        const QList<bool> after = read(_state->settings());
        int changedOptions = 0;
        for (qsizetype i = 0; i < before.size(); ++i)
            changedOptions += before.at(i) != after.at(i) ? 1 : 0;
        // A setter that wrote nothing would give 0, and one that touched a second switch would
        // give 2.
        QCOMPARE(changedOptions, 1);
        // Read back from the data folder and not from memory, so the change must already be on
        // disk when the setter returns.
        QCOMPARE(read(Settings::load(_fixture.dir.path())), after);
    }

    // Sounds turned on under "mute_all": one sample, and the player stays muted afterwards.
    void soundsOnWhileMutedPlaysOneSample()
    {
        NotificationsPageState page(*_state, _sounds.get());
        // Muted comes first, so the player is disabled both before and after the sounds are turned
        // on; a play heard here must have gone past that switch.
        page.setMuted(true);
        page.setSounds(false);
        QVERIFY(!_sounds->enabled);
        page.setSounds(true);
        QTRY_COMPARE(played(), QStringList{u"vr_notify_chime"_s});
        QVERIFY(!_sounds->enabled);
        // A message arriving now plays nothing.
        _fixture.clock.advance(5000);
        // The clock was moved on by 5000 beforehand, so the silence here does not hang on how
        // recently the sample played.
        QCoro::waitFor(_sounds->play(AppSound::notify));
        QCOMPARE(played().size(), 1);
        QVERIFY(_state->settings().sounds);
    }

    void sendSoundSample()
    {
        NotificationsPageState page(*_state, _sounds.get());
        // Off first, so that the next call is a real change from off to on whatever the default
        // is.
        page.setSendSound(false);
        QCOMPARE(_sounds->sendSound, false);
        page.setSendSound(true);
        QTRY_COMPARE(played(), QStringList{u"vr_sent_chime"_s});
        // Turning off plays nothing.
        page.setSendSound(false);
        page.setSounds(false);
        // Gives a sample that was started by mistake the chance to run before the count. Waiting
        // with QTRY_COMPARE would prove nothing, as the count is already 1.
        QCoreApplication::processEvents();
        QCOMPARE(played().size(), 1);
    }

    // Previews play each tone, also while sounds are off; cancel leaves the stored tone and puts
    // the player back on it; save stores the selection ("none" included).
    void toneDialog_data()
    {
        // An invalid answer stands for cancel. The stored column is expected in the settings, on
        // the page, on disk and in the player alike.
        QTest::addColumn<QStringList>("previews");
        QTest::addColumn<QVariant>("answer");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QStringList>("heard");
        QTest::newRow("cancel") << QStringList{u"bell"_s, u"pop"_s} << QVariant() << u"chime"_s
                                << QStringList{u"vr_notify_bell"_s, u"vr_notify_pop"_s};
        QTest::newRow("save") << QStringList{u"bell"_s, u"drop"_s} << QVariant(u"drop"_s) << u"drop"_s
                              << QStringList{u"vr_notify_bell"_s, u"vr_notify_drop"_s};
        // "none" has no sample, so its preview is silent, but it is a valid selection and gets
        // stored.
        QTest::newRow("save none") << QStringList{u"none"_s} << QVariant(u"none"_s) << u"none"_s << QStringList{};
        // "siren" is not one of the tones, so the answer ends like a cancel: the default "chime"
        // stays.
        QTest::newRow("an unknown answer") << QStringList{} << QVariant(u"siren"_s) << u"chime"_s << QStringList{};
        // Previewing the tone that is already selected must be heard again, so the log holds it
        // twice.
        QTest::newRow("the same tone twice") << QStringList{u"note"_s, u"note"_s} << QVariant() << u"chime"_s
                                             << QStringList{u"vr_notify_note"_s, u"vr_notify_note"_s};
    }
    void toneDialog()
    {
        QFETCH(QStringList, previews);
        QFETCH(QVariant, answer);
        QFETCH(QString, stored);
        QFETCH(QStringList, heard);
        NotificationsPageState page(*_state, _sounds.get());
        // With sounds off, every play in the log shows that previews do not depend on the player's
        // switch.
        page.setSounds(false);
        for (const QString &tone : std::as_const(previews)) {
            page.previewTone(tone);
            // Each preview gets a turn of the event loop before the next, as between two clicks of
            // a user.
            QCoreApplication::processEvents();
        }
        QTRY_COMPARE(played(), heard);
        page.finishTone(answer);
        // The previews may have left the player on another tone: after "pop" and a cancel it has
        // to come back to "chime".
        QTRY_COMPARE(_sounds->notifyTone(), stored);
        QCOMPARE(_state->settings().notifySound, stored);
        QCOMPARE(page.notifySound(), stored);
        QCOMPARE(Settings::load(_fixture.dir.path()).notifySound, stored);
        QVERIFY(_host.snacks.isEmpty());
    }
};

VARNEL_TEST(TestSettingsNotifications)
#include "test_settings_notifications.moc"
