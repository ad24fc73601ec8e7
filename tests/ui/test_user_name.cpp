// SPDX-License-Identifier: GPL-3.0-or-later
#include "test_registry.h"

#include "ui/chat/user_badges.h"
#include "ui/engine_setup.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

using namespace Qt::StringLiterals;

// A user's name with the emoji badge: the badge and its gap only when there is a status; a
// name that does not fit is cut, never the badge; a peer's long status shows one emoji.
class TestUserName : public QObject
{
    Q_OBJECT

    struct Shown
    {
        // Held here so the window stays open while the test looks at the items in it.
        std::unique_ptr<QQuickWindow> window;
        // Points into the item tree and stays null when the QML could not be built, so each test
        // checks it first.
        QQuickItem *name = nullptr;
    };

    // Puts a UserName into a parent of the given width inside a real window, since text is laid
    // out and visibility decided there. The name takes its implicit width up to the parent's, so
    // parentWidth decides whether it is cut. The engine must outlive the result, which is why the
    // tests declare it first.
    Shown show(QQmlEngine &engine, double parentWidth, const QString &displayName, const QString &status)
    {
        QQmlComponent component(&engine);
        component.setData(R"(
            import QtQuick
            import Varnel.Ui
            Item {
                property alias name: userName
                UserName {
                    id: userName
                    property string displayName
                    property string status
                    width: Math.min(implicitWidth, parent.width)
                    profile: ({displayName: displayName, emojiStatus: status})
                }
            })",
                          QUrl(u"qrc:/test/UserNameBench.qml"_s));
        Shown shown;
        auto *root = qobject_cast<QQuickItem *>(component.create());
        if (!root) {
            qWarning("%s", qPrintable(component.errorString()));
            return shown;
        }
        shown.window = std::make_unique<QQuickWindow>();
        root->setParentItem(shown.window->contentItem());
        root->setWidth(parentWidth);
        root->setHeight(40);
        shown.name = root->property("name").value<QQuickItem *>();
        // The profile is bound to these two properties, so setting them after creation rebuilds
        // it, as a changed profile would.
        shown.name->setProperty("displayName", displayName);
        shown.name->setProperty("status", status);
        shown.window->resize(400, 60);
        shown.window->show();
        return shown;
    }
    // Looks at direct children only and returns null when none has the name.
    static QQuickItem *child(QQuickItem *row, const QString &objectName)
    {
        for (QQuickItem *item : row->childItems())
            if (item->objectName() == objectName)
                return item;
        return nullptr;
    }

private Q_SLOTS:
    // The gap must disappear with the badge; otherwise the implicit width would exceed the text's
    // and leave a blank after the name.
    void noBadgeLeavesNoGap()
    {
        QQmlEngine engine;
        setUpEngine(engine);
        Shown shown = show(engine, 300, u"Ann"_s, QString());
        QVERIFY(shown.name);
        QQuickItem *text = child(shown.name, u"userNameText"_s);
        QTRY_VERIFY(text->implicitWidth() > 0);
        QVERIFY(!child(shown.name, u"userNameGap"_s)->isVisible());
        QVERIFY(!child(shown.name, u"userNameBadge"_s)->isVisible());
        QTRY_COMPARE(shown.name->implicitWidth(), text->implicitWidth());
    }

    void longNameIsCutAndTheBadgeStays()
    {
        QQmlEngine engine;
        setUpEngine(engine);
        // At 120 pixels this name cannot fit beside the badge, so the layout has to choose which
        // of them to shorten.
        Shown shown = show(engine, 120, u"Alexandra Konstantinopolskaya-Smith"_s, u"🎧"_s);
        QVERIFY(shown.name);
        QQuickItem *text = child(shown.name, u"userNameText"_s);
        QQuickItem *badge = child(shown.name, u"userNameBadge"_s);
        QTRY_VERIFY(text->property("truncated").toBool());
        QVERIFY(badge->isVisible());
        // Whole, up to the layout's rounding to pixels.
        QVERIFY2(badge->width() >= badge->implicitWidth() - 0.5, qPrintable(QString::number(badge->width())));
        QVERIFY(badge->implicitWidth() > 0);
        // The badge's right edge in the parent's coordinates. It must stay within the 120 pixels,
        // with half a pixel for rounding, or the badge would stick out although its own width is
        // whole.
        const double right = badge->mapToItem(shown.name->parentItem(), QPointF(badge->width(), 0)).x();
        QVERIFY2(right <= 120.5, qPrintable(QString::number(right)));
        // Four pixels between the name and the badge.
        QVERIFY(qAbs(badge->x() - (text->x() + text->width()) - 4.0) <= 0.5);
        // Without a style the badge gets 0.95 × 15 and draws at 0.95 of that.
        QCOMPARE(badge->property("size").toDouble(), 0.95 * 15);
    }

    // The rows of the people pages make their names bold after they are shown.
    void aShortNameStaysWholeWhenItsFontChanges()
    {
        QQmlEngine engine;
        setUpEngine(engine);
        // The width of 300 leaves ample room, so a cut name here could come only from a width kept
        // from the old font.
        Shown shown = show(engine, 300, u"Вика"_s, QString());
        QVERIFY(shown.name);
        QQuickItem *text = child(shown.name, u"userNameText"_s);
        QTRY_VERIFY(text->width() > 0);
        // Starts from the font in use so that the weight alone changes.
        QFont bold = shown.name->property("font").value<QFont>();
        const double normalWidth = text->implicitWidth();
        bold.setWeight(QFont::DemiBold);
        shown.name->setProperty("font", bold);
        // Waits for the bold text to be measured first; before that, the width would match the old
        // implicit width and the next check would prove nothing.
        QTRY_VERIFY(text->implicitWidth() > normalWidth);
        QTRY_COMPARE(text->width(), text->implicitWidth());
        QVERIFY(!text->property("truncated").toBool());
    }

    // The family is several emoji held together by joiners and the flag is two code points, yet
    // each counts as one character. Markup is treated as plain text, so "<b>x</b>" gives just "<".
    void badgeShowsTheFirstCharacterOnly_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("shown");
        QTest::newRow("one emoji") << u"🎧"_s << u"🎧"_s;
        QTest::newRow("joined family") << u"👩‍👩‍👧xyz"_s << u"👩‍👩‍👧"_s;
        QTest::newRow("flag then text") << u"🇺🇦 long status text"_s << u"🇺🇦"_s;
        QTest::newRow("markup") << u"<b>x</b>"_s << u"<"_s;
        QTest::newRow("none") << QString() << QString();
    }
    void badgeShowsTheFirstCharacterOnly()
    {
        QFETCH(QString, status);
        QFETCH(QString, shown);
        QCOMPARE(UserBadges::firstGrapheme(status), shown);
        QCOMPARE(UserBadges::has(QVariantMap{{u"emojiStatus"_s, status}}), !status.isEmpty());
        // An empty variant, as for a profile that is not there, counts as having no badge.
        QVERIFY(!UserBadges::has(QVariant()));
    }
};

VARNEL_TEST(TestUserName)
#include "test_user_name.moc"
