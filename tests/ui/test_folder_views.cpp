// SPDX-License-Identifier: GPL-3.0-or-later
#include "app_state_fixture.h"
#include "gui_input.h"
#include "qml_window.h"
#include "recording_ui_host.h"
#include "test_folder_ids.h"
#include "test_registry.h"

#include "i18n.h"

#include <QDir>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The page alone in a window of the dialog's width.
QByteArray pageWindow(const QByteArray &page, const QByteArray &properties)
{
    return "import QtQuick\nimport Varnel.Ui\nWindow { width: 440; height: 900; visible: true\n" + page
         + " { objectName: \"pageUnderTest\"; anchors.fill: parent; " + properties + " } }";
}

} // namespace

// The folders page and the folder editor as a user works them: rows dragged by their handle,
// deleted and added back, the name field's limit and focus.
class TestFolderViews : public QObject
{
    Q_OBJECT

    AppStateFixture _f;
    std::unique_ptr<AppState> _state;
    RecordingUiHost _host;
    QmlWindow _view;

    QQuickItem *item(const QString &name, QQuickItem *under = nullptr) const
    {
        return under ? findInVisualTree(under, name) : _view.item(name);
    }
    QQuickItem *page() const { return _view.item(u"pageUnderTest"_s); }
    // The window goes before the engine that made it.
    void hide()
    {
        _view.window.reset();
        _view.engine.reset();
    }
    bool show(const QByteArray &page, const QByteArray &properties = {})
    {
        hide();
        return _view.show(pageWindow(page, properties), {}) && QTest::qWaitForWindowExposed(_view.window.get());
    }
    QQuickWindow *window() const { return _view.window.get(); }
    void setFolders(const QString &ids)
    {
        QList<ChatFolder> folders;
        for (const QString &id : ids.split(u','))
            folders << ChatFolder{.id = id, .name = id};
        QCoro::waitFor(_state->updateSettings([folders](Settings &s) { s.folders = folders; }));
    }
    // Presses the row's handle and drags it by dy in small steps, as a hand would.
    void dragHandle(const QString &folderId, double dy)
    {
        QQuickItem *row = item(u"folderRow_"_s + folderId);
        QVERIFY2(row, qPrintable(folderId));
        QQuickItem *handle = item(u"folderHandle"_s, row);
        QVERIFY(handle);
        const QPoint start = handle->mapToScene(QPointF(handle->width() / 2, handle->height() / 2)).toPoint();
        QTest::mousePress(window(), Qt::LeftButton, {}, start);
        const int steps = 20;
        for (int i = 1; i <= steps; ++i)
            QTest::mouseMove(window(), start + QPoint(0, int(dy * i / steps)));
        QTest::mouseRelease(window(), Qt::LeftButton, {}, start + QPoint(0, int(dy)));
    }

private Q_SLOTS:
    void init()
    {
        _state = _f.start();
        QCoro::waitFor(I18n::instance().load(u"en"_s));
        _host.installFor(*_state);
    }
    void cleanup()
    {
        hide();
        RecordingUiHost::uninstall();
        _state.reset();
        QDir(_f.dir.path()).removeRecursively();
        QDir().mkpath(_f.dir.path());
    }

    // Dropped past the last row, the first goes last; dropped above the first, the last goes
    // first; a short drag that stays in its own gap changes nothing.
    void dragReorders_data()
    {
        QTest::addColumn<QString>("dragged");
        QTest::addColumn<double>("rows");
        QTest::addColumn<QString>("expected");
        QTest::newRow("first past the last") << u"A"_s << 2.8 << u"B,C,A"_s;
        QTest::newRow("last above the first") << u"C"_s << -2.8 << u"C,A,B"_s;
        QTest::newRow("a little, down") << u"B"_s << 0.3 << u"A,B,C"_s;
        QTest::newRow("a little, up") << u"B"_s << -0.3 << u"A,B,C"_s;
    }
    void dragReorders()
    {
        QFETCH(QString, dragged);
        QFETCH(double, rows);
        QFETCH(QString, expected);
        setFolders(u"A,B,C"_s);
        QVERIFY(show("FoldersPage"));
        QQuickItem *row = item(u"folderRow_A"_s);
        QVERIFY(row);
        dragHandle(dragged, rows * row->height());
        QTRY_COMPARE(joinedIds(_state->settings().folders), expected);
        QTRY_COMPARE(joinedIds(Settings::load(_f.dir.path()).folders), expected);
        // The rows come to stand in the new order (the list lays them out on a later frame), and
        // nothing was opened or scrolled by the drag.
        const QStringList ids = expected.split(u',');
        for (int i = 1; i < ids.size(); ++i)
            QTRY_VERIFY(item(u"folderRow_"_s + ids[i - 1])->y() < item(u"folderRow_"_s + ids[i])->y());
        QCOMPARE(page()->property("flickable").value<QObject *>()->property("contentY").toDouble(), 0.0);
        QVERIFY(page()->property("flickable").value<QObject *>()->property("interactive").toBool());
    }

    // Deleting "groups" brings back its recommended row; "add" appends it at the end with an
    // empty name, shown under its translated name, and the recommended section goes.
    void deletedDefaultComesBack()
    {
        QCoro::waitFor(_state->updateSettings([](Settings &s) {
            s.folders = Settings::defaultFolders();
            s.folders.append(ChatFolder{.id = u"work"_s, .name = u"Work"_s});
        }));
        QVERIFY(show("FoldersPage"));
        QVERIFY(!item(u"foldersRecommended"_s)->isVisible());
        clickItem(window(), item(u"folderDelete"_s, item(u"folderRow_groups"_s)));
        QTRY_COMPARE(joinedIds(_state->settings().folders), u"personal,unread,work"_s);
        QTRY_VERIFY(item(u"foldersRecommended"_s)->isVisible());
        QQuickItem *recommended = item(u"folderRecommended_groups"_s);
        QVERIFY(recommended);
        QCOMPARE(recommended->property("title").toString(), u"Groups"_s);
        QVERIFY(!item(u"folderRecommended_personal"_s));

        clickItem(window(), item(u"folderAdd"_s, recommended));
        QTRY_COMPARE(joinedIds(_state->settings().folders), u"personal,unread,work,groups"_s);
        QCOMPARE(_state->settings().folders.last().name, QString());
        QTRY_VERIFY(!item(u"foldersRecommended"_s)->isVisible());
        QQuickItem *added = item(u"folderRow_groups"_s);
        QVERIFY(added);
        QCOMPARE(findInVisualTree(added, u"settingsRowTitle"_s)->property("text").toString(), u"Groups"_s);
        QTRY_VERIFY(added->y() > item(u"folderRow_work"_s)->y());
    }

    // A new folder's name field has the focus and takes 24 characters at most; an edited
    // folder's does not take the focus and shows the translated name.
    void nameField()
    {
        QVERIFY(show("FolderEditorPage"));
        QQuickItem *field = item(u"folderNameField"_s);
        QVERIFY(field);
        QTRY_VERIFY(field->hasActiveFocus());
        typeText(window(), u"abcdefghijklmnopqrstuvwxy"_s);
        QCOMPARE(field->property("text").toString(), u"abcdefghijklmnopqrstuvwx"_s);
        QObject *editor = page()->property("editor").value<QObject *>();
        QCOMPARE(editor->property("name").toString(), u"abcdefghijklmnopqrstuvwx"_s);
        QCOMPARE(item(u"folderNameCounter"_s)->property("text").toString(), u"24/24"_s);

        QVERIFY(show("FolderEditorPage", "folderId: \"personal\""));
        field = item(u"folderNameField"_s);
        QVERIFY(field);
        QCOMPARE(field->property("text").toString(), u"Personal"_s);
        QCoreApplication::processEvents();
        QVERIFY(!field->hasActiveFocus());
        // The type boxes follow the folder and change only the editor's fields.
        QQuickItem *groups = item(u"folderIncGroups"_s);
        QVERIFY(!groups->property("checked").toBool());
        clickItem(window(), groups);
        QTRY_VERIFY(groups->property("checked").toBool());
        QVERIFY(!_state->settings().folders.at(0).groups);
    }
};

VARNEL_TEST(TestFolderViews)
#include "test_folder_views.moc"
