// SPDX-License-Identifier: GPL-3.0-or-later
#include "test_registry.h"
#include "ui/desktop/desktop_assets.h"
#include "ui/desktop/system_tray_icon.h"

#include "core/errors.h"

#include <QApplication>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The context menus alive now; the tray's is a top-level widget of its own.
QList<QMenu *> menus()
{
    QList<QMenu *> found;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *menu = qobject_cast<QMenu *>(widget))
            found << menu;
    }
    return found;
}

} // namespace

// The Qt tray without a notification area: the icon never shows, but its menu and icon calls
// are the ones the desktop gets.
class TestSystemTrayIcon : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void menuEntriesBecomeActions()
    {
        // The tray does not hand out its menu, so the test lists the menus before and after
        // creating it and takes the new one.
        const QList<QMenu *> before = menus();
        SystemTrayIcon tray;
        QMenu *menu = nullptr;
        for (QMenu *candidate : menus()) {
            if (!before.contains(candidate))
                menu = candidate;
        }
        QVERIFY(menu);
        QSignalSpy clicked(&tray, &TrayIcon::menuItemClicked);

        // An empty entry becomes a separator.
        tray.setMenu({{u"show"_s, u"Show"_s}, {}, {u"quit"_s, u"Quit"_s}});
        tray.setMenu({{u"show"_s, u"Show"_s}, {}, {u"mute"_s, u"Mute"_s}, {}, {u"quit"_s, u"Quit"_s}});
        const QList<QAction *> actions = menu->actions();
        // The second call replaces the first menu: 5 actions, not 3 and 5 together.
        QCOMPARE(actions.size(), 5);
        QStringList labels;
        for (QAction *action : actions)
            labels << (action->isSeparator() ? u"-"_s : action->text());
        QCOMPARE(labels, (QStringList{u"Show"_s, u"-"_s, u"Mute"_s, u"-"_s, u"Quit"_s}));

        // Separators take up positions too, so "mute" is at 2 and "quit" at 4. The signal carries
        // the entry's key, not its label.
        actions[2]->trigger();
        actions[4]->trigger();
        QCOMPARE(clicked.size(), 2);
        QCOMPARE(clicked[0][0].toString(), u"mute"_s);
        QCOMPARE(clicked[1][0].toString(), u"quit"_s);
    }

    void iconsLoadAndAMissingOneIsAnError()
    {
        SystemTrayIcon tray;
        tray.setIcon(desktop_assets::path(desktop_assets::trayIcon(0)));
        // There is nothing to compare for these two icons: a file that cannot be read throws, and
        // that would fail the test.
        tray.setIcon(desktop_assets::path(desktop_assets::trayIcon(4)));
        QString error;
        try {
            tray.setIcon(u":/Varnel/Ui/tray/missing.ico"_s);
        } catch (const std::exception &e) {
            error = errorText(e);
        }
        // If nothing was thrown the text is still empty, so this comparison also catches a missing
        // error.
        QCOMPARE(error, u"FileSystemException: cannot read the tray icon :/Varnel/Ui/tray/missing.ico"_s);
    }
};

VARNEL_TEST(TestSystemTrayIcon)
#include "test_system_tray_icon.moc"
