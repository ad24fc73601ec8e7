// SPDX-License-Identifier: GPL-3.0-or-later
#include "app_state_fixture.h"
#include "async_test.h"
#include "dialog_layer_window.h"
#include "recording_ui_host.h"
#include "test_registry.h"

#include "core/errors.h"
#include "i18n.h"
#include "ui/settings/settings_choice.h"
#include "ui/settings/settings_guard.h"

#include <QQmlComponent>
#include <QScopeGuard>
#include <QTest>

#include <functional>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

// Fails with the given error once the gate opens.
QCoro::Task<void> failAfter(Gate gate, std::function<void()> thrower)
{
    // The coroutine parks here until the test sets the gate, which gives the test time to destroy
    // the owner before the error is thrown. A thrower that does nothing lets the task end
    // normally.
    co_await gate->ready();
    thrower();
}

// A controlled value for the views: what the state holds, and what the view asked for.
class Holder : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool on MEMBER on NOTIFY changed)
    Q_PROPERTY(double value MEMBER value NOTIFY changed)

public:
    bool on = false;
    double value = 1.0;
    // Both fields are written before the one signal they share, so a binding that reads either
    // property sees a matching pair. Assigning a field directly from C++ would notify nobody and
    // leave the QML bindings on the old value.
    void set(bool next, double nextValue)
    {
        on = next;
        value = nextValue;
        Q_EMIT changed();
    }

Q_SIGNALS:
    void changed();
};

} // namespace

// The shared pieces of the settings pages: the guard around their actions, the marked choice,
// and the switch and slider that only show what the state holds.
class TestSettingsKit : public QObject
{
    Q_OBJECT

    AppStateFixture _fixture;
    // Rebuilt for each data row, as Qt Test calls init() and cleanup() around every one of them.
    std::unique_ptr<AppState> _state;
    RecordingUiHost _host;

private Q_SLOTS:
    void init()
    {
        // The state has to exist first, since the host is installed for it.
        _state = _fixture.start();
        _host.installFor(*_state);
    }
    void cleanup()
    {
        // The reverse of init(): the host lets go before the state it was installed for is
        // destroyed.
        RecordingUiHost::uninstall();
        _state.reset();
    }

    // By thrown type: a backup code as information, a repository code and the unknown as errors;
    // nothing after the owner is gone; nothing ever escapes.
    void guardShowsByType_data()
    {
        // A column accepts only its exact type, so the rows wrap each lambda in std::function
        // explicitly; a bare lambda would not match the column.
        QTest::addColumn<std::function<void()>>("thrower");
        QTest::addColumn<bool>("ownerGone");
        QTest::addColumn<QStringList>("snacks"); // translation keys
        const auto backup = [] { throw BackupException(u"error_backup_password"_s); };
        const auto repository = [] { throw RepositoryException(u"error_offline"_s); };
        const auto unknown = [] { throw std::runtime_error("boom"); };
        const auto nothing = [] {};
        QTest::newRow("backup") << std::function<void()>(backup) << false
                                << QStringList{u"error_backup_password"_s};
        QTest::newRow("repository") << std::function<void()>(repository) << false
                                    << QStringList{u"error_offline"_s};
        QTest::newRow("unknown") << std::function<void()>(unknown) << false << QStringList{u"error_generic"_s};
        QTest::newRow("success") << std::function<void()>(nothing) << false << QStringList{};
        // The same throwers as above, but the owner dies before the gate opens, so the expected
        // list is empty.
        QTest::newRow("repository after the page closed") << std::function<void()>(repository) << true
                                                           << QStringList{};
        QTest::newRow("unknown after the page closed") << std::function<void()>(unknown) << true << QStringList{};
    }
    void guardShowsByType()
    {
        QFETCH(std::function<void()>, thrower);
        QFETCH(bool, ownerGone);
        QFETCH(QStringList, snacks);
        // Keys in the table: the texts are loaded once the test runs.
        for (QString &key : snacks)
            key = ::tr(key);
        // Held by pointer so that it can be destroyed in the middle of the run.
        auto owner = std::make_unique<QObject>();
        const Gate gate = makeGate();
        bool finished = false;
        // What the coroutine needs comes in as parameters, which live in its frame across the
        // suspension; the QPointer there turns null when the owner dies. The flag is set only if
        // guard() returns normally, so it also proves that the error stopped inside guard().
        auto run = [](QPointer<QObject> who, QCoro::Task<void> action, bool *done) -> QCoro::Task<void> {
            co_await settings_kit::guard(who, std::move(action));
            *done = true;
        };
        // QCoro tasks start at once, so this call already runs as far as the closed gate; the
        // check that follows shows that it is held there.
        auto task = run(owner.get(), failAfter(gate, thrower), &finished);
        QVERIFY(!finished);
        if (ownerGone)
            owner.reset();
        // For the rows with ownerGone the owner is already destroyed at this point, so the error
        // arrives after the page has closed.
        gate->setValue();
        QTRY_VERIFY(finished);
        // The whole list is compared, so a repeated or extra message fails the case just as a
        // missing one does.
        QCOMPARE(_host.snacks, snacks);
    }

    // Radio rows with the current value marked; a pick gives its value, a dismissal nothing.
    void chooseMarksTheCurrent_data()
    {
        // The marked column is the index of the row shown as current, or -1 for none. An invalid
        // QVariant in the last column means that nothing was picked.
        QTest::addColumn<QVariant>("current");
        QTest::addColumn<std::optional<int>>("answer");
        QTest::addColumn<int>("marked");
        QTest::addColumn<QVariant>("expected");
        // The current "ru" is row 0 and the answer 1 picks row 1: "en" comes back while the mark
        // stays on 0.
        QTest::newRow("pick another") << QVariant(u"ru"_s) << std::optional<int>(1) << 0 << QVariant(u"en"_s);
        // Picking the row that is already marked still returns its value; it is not treated as a
        // dismissal.
        QTest::newRow("pick the current") << QVariant(u"en"_s) << std::optional<int>(1) << 1 << QVariant(u"en"_s);
        QTest::newRow("dismissed") << QVariant(u"ru"_s) << std::optional<int>() << 0 << QVariant();
        // Neither option equals "de", so no row is marked, yet the answer 0 still gives "ru".
        QTest::newRow("no current") << QVariant(u"de"_s) << std::optional<int>(0) << -1 << QVariant(u"ru"_s);
        // An int makes the test build the options 0, 1 and 2, so the value 2 sits at row 2. This
        // covers the comparison of values that are not strings.
        QTest::newRow("an int value") << QVariant(2) << std::optional<int>() << 2 << QVariant();
    }
    void chooseMarksTheCurrent()
    {
        QFETCH(QVariant, current);
        QFETCH(std::optional<int>, answer);
        QFETCH(int, marked);
        QFETCH(QVariant, expected);
        // Queued before the call, because waitFor() below does not return until the choice has
        // been answered.
        _host.chooseAnswers.push_back(answer);
        QList<settings_kit::Option> options;
        if (current.typeId() == QMetaType::Int) {
            for (int i = 0; i < 3; ++i)
                options.append({i, QString::number(i)});
        } else {
            options.append({u"ru"_s, u"Русский"_s});
            options.append({u"en"_s, u"English"_s});
        }
        const std::optional<QVariant> picked = QCoro::waitFor(settings_kit::choose(u"T"_s, current, options));
        QCOMPARE(_host.chooses.size(), 1);
        QCOMPARE(_host.chooses.first().first, u"T"_s);
        QCOMPARE(_host.chooses.first().second.size(), options.size());
        QCOMPARE(_host.chooseMarks, QList<int>{marked});
        // A dismissal is a nullopt; value_or() turns it into the invalid QVariant that the table
        // uses for "nothing".
        QCOMPARE(picked.value_or(QVariant()), expected);
    }

    void chooseWithoutHostIsNothing()
    {
        // With nobody to show the rows, choose() must finish with nullopt instead of waiting for
        // an answer that cannot come.
        RecordingUiHost::uninstall();
        QList<settings_kit::Option> options;
        options.append({1, u"one"_s});
        QVERIFY(!QCoro::waitFor(settings_kit::choose(u"T"_s, 1, options)).has_value());
        _host.installFor(*_state);
    }
};

// The switch and slider in a window: a click asks, only the state moves them.
class TestSettingsControls : public QObject
{
    Q_OBJECT

    DialogLayerWindow _layer;
    // Shared by the cases of this class and outliving each view, so init() puts it back to off and
    // 1.0.
    Holder _holder;
    // Owned by the test: beginCreate() hands the object to its caller, and setParentItem() makes
    // only a visual parent.
    QObject *_view = nullptr;
    // Both controls log here as text, in the order asked: "on" or "off" from the switch, a number
    // with one decimal from the slider.
    QStringList _asked;

    // Finds an item by its objectName at any depth, so parts inside a control can be reached too;
    // null when no item has the name.
    QQuickItem *item(const char *name) const { return _view->findChild<QQuickItem *>(QString::fromLatin1(name)); }
    bool indicatorOn() const { return item("settingsSwitchIndicator")->property("checked").toBool(); }

private Q_SLOTS:
    void init()
    {
        _layer.open();
        _holder.set(false, 1.0);
        _asked.clear();
        QQmlComponent component(_layer.engine.get());
        // The handlers only pass each request on as a signal and never write to the holder. A
        // control that moves without a call to the holder's set() has therefore moved by itself.
        component.setData(R"(
import QtQuick
import QtQuick.Layouts
import Varnel.Ui
ColumnLayout {
    id: root
    property QtObject holder
    signal askedSwitch(bool on)
    signal askedSlider(real value)
    width: 500
    SettingsSwitch {
        objectName: "kitSwitch"
        title: "Switch"
        checked: root.holder.on
        onToggleRequested: on => root.askedSwitch(on)
    }
    SettingsSlider {
        objectName: "kitSlider"
        from: 0.8; to: 1.6; stepSize: 0.1
        value: root.holder.value
        valueText: Math.round(root.holder.value * 100) + "%"
        onMoved: value => root.askedSlider(value)
    }
}
)",
                          QUrl(u"qrc:/kit_test.qml"_s));
        QVERIFY2(!component.isError(), qPrintable(component.errorString()));
        // Creation is split in two so that the holder is in place before the bindings are first
        // evaluated; otherwise root.holder.on would read from null.
        _view = component.beginCreate(_layer.engine->rootContext());
        QVERIFY2(_view, qPrintable(component.errorString()));
        _view->setProperty("holder", QVariant::fromValue<QObject *>(&_holder));
        component.completeCreate();
        auto *quickItem = qobject_cast<QQuickItem *>(_view);
        // Without a parent item in the window the view belongs to no scene and would be neither
        // drawn nor clickable.
        quickItem->setParentItem(_layer.window->contentItem());
        // The signals are declared in QML and exist only in the run-time meta-object, so the
        // string form of connect() is needed. A QML real arrives as a double.
        connect(_view, SIGNAL(askedSwitch(bool)), this, SLOT(onAskedSwitch(bool)));
        connect(_view, SIGNAL(askedSlider(double)), this, SLOT(onAskedSlider(double)));
    }
    void cleanup()
    {
        // The view came from the layer's engine and sits in its window, so it is destroyed before
        // the layer closes.
        delete _view;
        _view = nullptr;
        _layer.close();
    }

    // These two must be slots for SLOT() to find them; as they take a parameter, Qt Test does not
    // run them as test cases.
    void onAskedSwitch(bool on) { _asked << (on ? u"on"_s : u"off"_s); }
    // One decimal hides binary rounding: a step that lands on 1.1000000000000001 is still logged
    // as "1.1".
    void onAskedSlider(double value) { _asked << QString::number(value, 'f', 1); }

    // A click asks for the other value and moves nothing; a refused ask leaves it; a change made
    // elsewhere shows at once, also after clicks.
    void theSwitchOnlyFollowsTheState()
    {
        QQuickItem *row = item("kitSwitch");
        QVERIFY(row);
        // The click needs an item with a real size, so the layout has to settle first.
        QTRY_VERIFY(row->isVisible() && row->width() > 0);
        clickItem(_layer.window, row);
        QTRY_COMPARE(_asked, QStringList{u"on"_s});
        QVERIFY(!indicatorOn());
        // On the drawn switch itself too.
        clickItem(_layer.window, item("settingsSwitchIndicator"));
        // The second request is "on" again, so waiting for the last entry would pass before the
        // click arrived; the count cannot.
        QTRY_COMPARE(_asked.size(), 2);
        QCOMPARE(_asked.last(), u"on"_s);
        QVERIFY(!indicatorOn());
        // The binding must still be alive after two clicks. A control that had assigned its own
        // checked value would have cut it and would stay off here.
        _holder.set(true, 1.0);
        QVERIFY(indicatorOn());
        clickItem(_layer.window, row);
        QTRY_COMPARE(_asked.last(), u"off"_s);
        QVERIFY(indicatorOn());
        _holder.set(false, 1.0);
        QVERIFY(!indicatorOn());
        QTest::keyClick(_layer.window, Qt::Key_Space);
        QVERIFY(!indicatorOn());
    }

    // A step of the keyboard asks for the next tenth; the handle stays on the state's value.
    void theSliderOnlyFollowsTheState()
    {
        QQuickItem *slider = item("settingsSlider");
        QVERIFY(slider);
        QTRY_VERIFY(slider->isVisible() && slider->width() > 0);
        // Key events go to the item with active focus, so the arrow keys below would miss the
        // slider without this.
        slider->forceActiveFocus();
        QTest::keyClick(_layer.window, Qt::Key_Right);
        // One step from the state: 1.0 + 0.1 gives "1.1". The holder is not updated, so the slider
        // still reads 1.0.
        QTRY_COMPARE(_asked, QStringList{u"1.1"_s});
        QCOMPARE(slider->property("value").toDouble(), 1.0);
        _holder.set(false, 1.3);
        QCOMPARE(slider->property("value").toDouble(), 1.3);
        QCOMPARE(item("settingsSliderValue")->property("text").toString(), u"130%"_s);
        QTest::keyClick(_layer.window, Qt::Key_Left);
        // The step counts from the state's 1.3 and not from the earlier request of 1.1: 1.3 - 0.1
        // gives "1.2".
        QTRY_COMPARE(_asked.last(), u"1.2"_s);
        QCOMPARE(slider->property("value").toDouble(), 1.3);
    }
};

VARNEL_TEST(TestSettingsKit)
VARNEL_TEST(TestSettingsControls)
#include "test_settings_kit.moc"
