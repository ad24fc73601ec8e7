// SPDX-License-Identifier: GPL-3.0-or-later
#include "journey/home_steps.h"
#include "journey/journey_harness.h"
#include "test_registry.h"

#include "core/detach.h"
#include "i18n.h"
#include "repo/local_workspace.h"
#include "ui/app_window.h"
#include "ui/bridge/qml_dialog_host.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// What the prompt answered, once it has.
struct PromptOutcome
{
    // Kept apart from the text because an empty optional is itself an answer: without this flag, a
    // dismissed prompt would look like one still open.
    bool answered = false;
    // Empty when the prompt was dismissed or closed by the lock; an empty string when OK was
    // pressed on an empty field.
    std::optional<QString> text;
};

// The outcome is shared and passed by value, so the coroutine holds its own reference. A test that
// fails and returns early cannot leave it writing to a destroyed object.
QCoro::Task<void> askName(QmlDialogHost *host, std::shared_ptr<PromptOutcome> outcome)
{
    PromptRequest request{.title = u"Name"_s, .hint = u"Your name"_s};
    outcome->text = co_await host->promptText(std::move(request));
    // Set last, so whoever sees the flag can already read the final text.
    outcome->answered = true;
}

// When there is no lock object the result is an invalid QVariant, which reads as false or 0.
// Waiting for a failure count of 1 or more therefore cannot succeed without the object.
QVariant lockProperty(const Journey &journey, const char *name)
{
    const QObject *lock = journey.find(u"lockState"_s);
    return lock ? lock->property(name) : QVariant();
}

// Types the PIN, presses Enter and waits for the check to end with that many failures.
bool attemptPin(Journey &journey, const QString &pin, int failuresAfter)
{
    if (!journey.typeInto(u"pinField"_s, pin))
        return false;
    journey.press(Qt::Key_Return);
    // The count alone is not enough: during the lock-out it is 5 before and after the try, so the
    // check must also have stopped being busy.
    return journey.waitFor([&] {
        return !lockProperty(journey, "busy").toBool() && lockProperty(journey, "failedAttempts").toInt() == failuresAfter;
    });
}

QString waitText(qint64 seconds)
{
    return I18n::instance().t(u"pin_wait"_s, {{u"s"_s, seconds}});
}

} // namespace

// The lock replaces everything above the root: an open dialog closes, answering nothing. The
// lock screen itself takes the PIN from the keyboard and makes guessing slow.
class TestJourneyLock : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { JOURNEY_SKIP_WITHOUT_KEYRING(); }

    void lockClosesAnOpenDialog()
    {
        Journey journey;
        QVERIFY(journey.start());
        JOURNEY_VERIFY(journey, journey.waitForShown(u"welcomeScreen"_s));
        QCoro::waitFor(journey.state().setPin(u"2468"_s));

        const auto outcome = std::make_shared<PromptOutcome>();
        // The prompt is started without waiting for it. Waiting here would never end, because the
        // answer comes only from the steps that follow.
        detach(askName(&journey.app().dialogs(), outcome));
        JOURNEY_VERIFY(journey, journey.waitForShown(u"promptDialog"_s));
        // Text is already in the field when the lock comes, which shows that closing discards it
        // instead of handing it over.
        QVERIFY(journey.typeInto(u"promptField"_s, u"Ann"_s));
        QCOMPARE(journey.text(u"promptField"_s), u"Ann"_s);

        journey.state().lockNow();
        JOURNEY_VERIFY(journey, journey.waitForShown(u"lockScreen"_s));
        JOURNEY_VERIFY(journey, journey.waitUntilGone(u"promptDialog"_s));
        // The text is empty from the beginning, so comparing it before the prompt has answered
        // would prove nothing.
        QVERIFY(journey.waitFor([&] { return outcome->answered; }));
        QCOMPARE(outcome->text, std::nullopt);
        QVERIFY(!journey.isShown(u"welcomeScreen"_s));
        // The host must not keep the closed request on its books either.
        QCOMPARE(journey.app().dialogs().openRequests(), 0);
    }

    // Four wrong PINs are free, the fifth costs 30 s; a try meanwhile only says how long is left.
    void pinLockOutThenUnlock()
    {
        Journey journey;
        QString name;
        {
            // The earlier run leaves both a selected profile and a PIN, so this start meets the
            // lock first and, once unlocked, goes to Ann's home without a choice of profile.
            auto previous = journey.earlierRun();
            QCoro::waitFor(previous->enterLocal());
            const UserProfile ann = previous->local()->createProfile(u"Ann Lee"_s);
            QCoro::waitFor(previous->selectLocalProfile(ann.id));
            QCoro::waitFor(previous->setPin(u"2468"_s));
            name = ann.displayName;
        }
        QVERIFY(journey.start());
        JOURNEY_VERIFY(journey, journey.waitForShown(u"lockScreen"_s));
        JOURNEY_VERIFY(journey, journey.waitForFocus(u"pinField"_s));
        QVERIFY(!journey.isShown(u"homeScreen"_s));

        // The count runs from 1 to 5, and the fifth try still gets the plain "wrong" message; only
        // the try after it is told to wait.
        for (int failures = 1; failures <= 5; ++failures) {
            QVERIFY(attemptPin(journey, u"1111"_s, failures));
            JOURNEY_VERIFY(journey, journey.waitForText(u"pinError"_s, I18n::instance().t(u"pin_wrong"_s)));
            QCOMPARE(journey.text(u"pinField"_s), QString());
            // The next try needs no click.
            JOURNEY_VERIFY(journey, journey.waitForFocus(u"pinField"_s));
        }

        // Even the right PIN only learns how long to wait, and the try is not counted.
        QVERIFY(attemptPin(journey, u"2468"_s, 5));
        // The full 30,000 ms are left and the text says 31; after 29,700 ms, 300 are left and it
        // says 1. Both fit the whole seconds left plus one, so the text does not reach 0 while the
        // lock-out lasts.
        JOURNEY_VERIFY(journey, journey.waitForText(u"pinError"_s, waitText(31)));
        journey.clock().advance(29'700);
        QVERIFY(attemptPin(journey, u"2468"_s, 5));
        JOURNEY_VERIFY(journey, journey.waitForText(u"pinError"_s, waitText(1)));
        JOURNEY_VERIFY(journey, journey.isShown(u"lockScreen"_s));

        // 29,700 + 300 = 30,000 ms: the try is made exactly at the end of the wait and has to be
        // accepted there.
        journey.clock().advance(300);
        // Typed directly rather than through attemptPin, which waits for a failure count, while
        // this try has to end on the home screen.
        QVERIFY(journey.typeInto(u"pinField"_s, u"2468"_s));
        journey.press(Qt::Key_Return);
        JOURNEY_VERIFY(journey, home_steps::showsUser(journey, name));
        JOURNEY_VERIFY(journey, journey.waitUntilGone(u"lockScreen"_s));
    }

    // The same dialog answered by hand, so the harness's clicks and keys reach it.
    void promptAnsweredByTyping_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("finish");
        // An optional, so that a row can tell an empty answer from no answer at all.
        QTest::addColumn<std::optional<QString>>("answer");
        QTest::newRow("ok button") << u"Ann Lee"_s << u"promptOk"_s << std::optional<QString>(u"Ann Lee"_s);
        // The prompt hands the spaces on as typed. Refusing blank names, as the new-profile flow
        // does, is thus left to whoever asked.
        QTest::newRow("enter, untrimmed") << u"  Zoë  "_s << u"enter"_s << std::optional<QString>(u"  Zoë  "_s);
        QTest::newRow("ok on empty field") << u""_s << u"promptOk"_s << std::optional<QString>(u""_s);
        QTest::newRow("cancel") << u"Ann"_s << u"promptCancel"_s << std::optional<QString>();
        QTest::newRow("escape") << u"Ann"_s << u"escape"_s << std::optional<QString>();
    }
    void promptAnsweredByTyping()
    {
        QFETCH(QString, typed);
        QFETCH(QString, finish);
        QFETCH(std::optional<QString>, answer);

        Journey journey;
        QVERIFY(journey.start());
        const auto outcome = std::make_shared<PromptOutcome>();
        detach(askName(&journey.app().dialogs(), outcome));
        JOURNEY_VERIFY(journey, journey.waitForShown(u"promptDialog"_s));
        QVERIFY(journey.typeInto(u"promptField"_s, typed));
        QVERIFY(journey.finish(finish));
        // Needed above all for the cancel and escape rows, whose expected value is also the one
        // the outcome starts with.
        QVERIFY(journey.waitFor([&] { return outcome->answered; }));
        QCOMPARE(outcome->text, answer);
        JOURNEY_VERIFY(journey, journey.waitUntilGone(u"promptDialog"_s));
    }
};

VARNEL_TEST(TestJourneyLock)
#include "test_journey_lock.moc"
