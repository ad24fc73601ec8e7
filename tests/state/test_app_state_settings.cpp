// SPDX-License-Identifier: GPL-3.0-or-later
#include "app_state_fixture.h"
#include "i18n.h"
#include "async_test.h"
#include "test_registry.h"

#include <QDir>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

class TestAppStateSettings : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { QCoro::waitFor(I18n::instance().load(u"ru"_s)); }

    void updateSavesThenNotifies()
    {
        AppStateFixture computer;
        auto state = computer.start();
        QSignalSpy changed(state.get(), &AppState::changed);
        QCoro::waitFor(state->updateSettings([](Settings &s) {
            s.textScale = 1.25;
            s.sendReadReceipts = false;
        }));
        QCOMPARE(changed.size(), 1);
        const Settings onDisk = Settings::load(computer.dir.path());
        QCOMPARE(onDisk.textScale, 1.25);
        QCOMPARE(onDisk.sendReadReceipts, false);
    }

    // Screens must show what the program now uses: the change is announced before the save.
    void failedSaveKeepsTheChangeAndNotifies()
    {
        AppStateFixture computer;
        auto state = computer.start();
        // A folder where the file should be: the rename over it fails.
        QVERIFY(QDir(computer.dir.path()).mkpath(u"settings.json/inside"_s));
        QSignalSpy changed(state.get(), &AppState::changed);
        const QString outcome = outcomeOf(state->updateSettings([](Settings &s) { s.sounds = false; }));
        QVERIFY2(outcome.startsWith(u"FileSystemException: "), qPrintable(outcome));
        QCOMPARE(state->settings().sounds, false);
        QCOMPARE(changed.size(), 1);
        // Not waited for: the failure is announced instead of lost.
        QSignalSpy failed(state.get(), &AppState::settingsSaveFailed);
        state->updateSettingsDetached([](Settings &s) { s.sounds = true; });
        QCOMPARE(failed.size(), 1);
        QCOMPARE(state->settings().sounds, true);
        QCOMPARE(changed.size(), 2);
    }

    void localeLoadsTablesThenSaves()
    {
        AppStateFixture computer;
        auto state = computer.start();
        QCOMPARE(I18n::instance().language(), u"ru"_s);
        QCoro::waitFor(state->setLocale(u"en"_s));
        QCOMPARE(I18n::instance().language(), u"en"_s);
        QCOMPARE(Settings::load(computer.dir.path()).locale, u"en"_s);
        // The next start speaks English from the first frame.
        QCoro::waitFor(I18n::instance().load(u"ru"_s));
        state.reset();
        computer.start();
        QCOMPARE(I18n::instance().language(), u"en"_s);
    }

    // A code in heap memory, as the settings screen hands it over (a literal's static data would
    // hide a capture destroyed twice): the caller's text and the saved one both stay whole.
    void localeFromHeapText()
    {
        AppStateFixture computer;
        auto state = computer.start();
        for (const char *wanted : {"en", "ru", "en"}) {
            const QString code = QString::fromLatin1(wanted);
            QVERIFY(code.data_ptr().isMutable()); // heap data, not a literal's
            QCoro::waitFor(state->setLocale(code));
            QCOMPARE(code, QLatin1String(wanted));
            QCOMPARE(state->settings().locale, code);
            QCOMPARE(I18n::instance().language(), code);
            QCOMPARE(Settings::load(computer.dir.path()).locale, code);
        }
    }

    void chatObservablesNotifyOnChange()
    {
        AppStateFixture computer;
        auto state = computer.start();
        QSignalSpy toOpen(state.get(), &AppState::chatToOpenChanged);
        QSignalSpy active(state.get(), &AppState::activeChatIdChanged);
        QSignalSpy changed(state.get(), &AppState::changed);
        state->setChatToOpen(u"c1"_s);
        state->setChatToOpen(u"c1"_s);
        state->setActiveChatId(u"c2"_s);
        state->setChatToOpen(QString());
        QCOMPARE(toOpen.size(), 2);
        QCOMPARE(active.size(), 1);
        QCOMPARE(changed.size(), 0);
        QCOMPARE(state->activeChatId(), u"c2"_s);
    }

    void deviceName_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("name");
        QTest::newRow("host") << u"desk-7"_s << u"Varnel \u00B7 desk-7"_s;
        QTest::newRow("no host") << QString() << u"Varnel"_s;
    }
    void deviceName()
    {
        QFETCH(QString, host);
        QFETCH(QString, name);
        QCOMPARE(AppState::deviceNameFor(host), name);
    }
};

VARNEL_TEST(TestAppStateSettings)
#include "test_app_state_settings.moc"
