// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialog_layer_window.h"
#include "test_registry.h"
#include "visual_tree.h"

#include "repo/local_repository.h"
#include "repo/local_workspace.h"

#include <QScopeGuard>
#include <QTest>

using namespace Qt::StringLiterals;

// The user picker as the window shows it: a C++ flow awaits it, the user ticks rows and answers.
class TestPeoplePickerView : public QObject
{
    Q_OBJECT

    DialogLayerWindow _layer;
    std::unique_ptr<LocalDemoRepository> _asAlice;
    QHash<QString, QString> _ids; // display name to id

    // Rows are list delegates: found through the visual tree, shown ones only.
    QQuickItem *shown(const QString &name)
    {
        QQuickItem *item = nullptr;
        const bool found = QTest::qWaitFor([&] {
            item = findInVisualTree(_layer.window->contentItem(), name);
            return item && item->isVisible();
        });
        return found ? item : nullptr;
    }
    bool isListed(const QString &name) const { return findInVisualTree(_layer.window->contentItem(), name); }
    void click(const QString &name)
    {
        QQuickItem *item = shown(name);
        QVERIFY2(item, qPrintable(name));
        // Popups animate in; click once they stand still.
        QTest::qWait(300);
        clickItem(_layer.window, item);
    }

    QStringList idsOf(const QStringList &names) const
    {
        QStringList ids;
        for (const QString &name : names)
            ids << _ids.value(name);
        return ids;
    }

private Q_SLOTS:
    void init()
    {
        _layer.open();
        QCoro::waitFor(_layer.state->enterLocal());
        LocalWorkspace &ws = *_layer.state->local();
        for (const QString &name : {QStringLiteral("Alice"), QStringLiteral("Boris"), QStringLiteral("Vika"),
                                    QStringLiteral("Gleb")})
            _ids.insert(name, ws.createProfile(name, name.toLower()).id);
        _asAlice = std::make_unique<LocalDemoRepository>(ws, _ids.value(QStringLiteral("Alice")));
    }
    void cleanup()
    {
        _asAlice.reset();
        QCoro::waitFor(_layer.state->wipeLocal());
        _layer.close();
        _ids.clear();
    }

    // Rows clicked in order, then the closing button: done gives the ids in tick order (a second
    // click unticks; none picked is an answer too), cancel gives nothing.
    void answers_data()
    {
        QTest::addColumn<QStringList>("clicks");
        QTest::addColumn<QString>("button");
        QTest::addColumn<std::optional<QStringList>>("expected");
        QTest::newRow("tick order") << QStringList{"Vika", "Boris"} << "pickUsersDone"
                                    << std::optional<QStringList>(QStringList{"Vika", "Boris"});
        QTest::newRow("untick") << QStringList{"Boris", "Gleb", "Boris"} << "pickUsersDone"
                                << std::optional<QStringList>(QStringList{"Gleb"});
        QTest::newRow("nobody") << QStringList{} << "pickUsersDone" << std::optional<QStringList>(QStringList{});
        QTest::newRow("cancel") << QStringList{"Boris"} << "pickUsersCancel" << std::optional<QStringList>();
    }
    void answers()
    {
        QFETCH(QStringList, clicks);
        QFETCH(QString, button);
        QFETCH(std::optional<QStringList>, expected);
        Pending<std::optional<QStringList>> pending;
        PickUsersRequest request{.repository = _asAlice.get()};
        auto task = collect(_layer.host->pickUsers(request), &pending);
        // A failed check leaves the dialog open: answer it while `pending` still exists.
        const auto answerOnExit = qScopeGuard([this] { _layer.host->dismissAll(); });
        QVERIFY(shown(QStringLiteral("pickUsersField")));
        // Nothing typed: a local profile lists every other profile at once, never me.
        QVERIFY(shown(u"pickUser_"_s + _ids.value(QStringLiteral("Gleb"))));
        QVERIFY(!isListed(u"pickUser_"_s + _ids.value(QStringLiteral("Alice"))));
        for (const QString &name : clicks)
            click(u"pickUser_"_s + _ids.value(name));
        click(button);
        QTRY_VERIFY(pending.done);
        if (expected)
            expected = idsOf(*expected);
        QCOMPARE(*pending.result, expected);
        QCOMPARE(_layer.host->openRequests(), 0);
    }

    // The chips follow the picks; a chip's delete mark drops its user; the excluded are not listed.
    void chipsAndExclusions()
    {
        Pending<std::optional<QStringList>> pending;
        PickUsersRequest request{.repository = _asAlice.get(), .exclude = idsOf({QStringLiteral("Gleb")})};
        auto task = collect(_layer.host->pickUsers(request), &pending);
        const auto answerOnExit = qScopeGuard([this] { _layer.host->dismissAll(); });
        QVERIFY(shown(u"pickUser_"_s + _ids.value(QStringLiteral("Vika"))));
        QVERIFY(!isListed(u"pickUser_"_s + _ids.value(QStringLiteral("Gleb"))));
        click(u"pickUser_"_s + _ids.value(QStringLiteral("Boris")));
        click(u"pickUser_"_s + _ids.value(QStringLiteral("Vika")));
        QQuickItem *borisChip = shown(u"pickUsersChip_"_s + _ids.value(QStringLiteral("Boris")));
        QVERIFY(borisChip);
        QVERIFY(shown(u"pickUsersChip_"_s + _ids.value(QStringLiteral("Vika"))));
        auto *remove = borisChip->findChild<QQuickItem *>(QStringLiteral("chipRemove"));
        QVERIFY(remove);
        QTest::qWait(300);
        clickItem(_layer.window, remove);
        click(QStringLiteral("pickUsersDone"));
        QTRY_VERIFY(pending.done);
        QCOMPARE(*pending.result, std::optional<QStringList>(idsOf({QStringLiteral("Vika")})));
    }
};

VARNEL_TEST(TestPeoplePickerView)
#include "test_people_picker_view.moc"
