// SPDX-License-Identifier: GPL-3.0-or-later
#include "test_registry.h"

#include "ui/engine_setup.h"
#include "ui/theme/avatar_colors.h"
#include "ui/theme/icon_provider.h"
#include "ui/theme/icon_source.h"
#include "ui/theme/round_image.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Left half one colour, right half the other.
QString writeSplitImage(const QTemporaryDir &dir, const QString &name, QSize size, QColor left, QColor right)
{
    // A new QImage has undefined pixels, so the two rectangles below must cover all of it.
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.fillRect(0, 0, size.width() / 2, size.height(), left);
    // The right part takes what the left leaves, so an odd width has no unpainted column: width 5
    // is split into 2 and 3.
    painter.fillRect(size.width() / 2, 0, size.width() - size.width() / 2, size.height(), right);
    painter.end();
    const QString path = dir.filePath(name);
    // PNG is lossless: any colour difference seen later comes from the scaling or painting under
    // test, not from the file.
    image.save(path, "PNG");
    return path;
}

// Compares each channel with a tolerance of 7, enough for rounding in the scaling. Alpha is not
// compared.
bool near(QRgb a, QColor b)
{
    return std::abs(qRed(a) - b.red()) < 8 && std::abs(qGreen(a) - b.green()) < 8 && std::abs(qBlue(a) - b.blue()) < 8;
}

} // namespace

// Checks the pictures and icons from the decoder up to the QML items. The first tests call
// RoundImage's decoder and follow the item's status from Null through Loading to Ready or Error;
// the next paint icons through the provider and check the addresses that lead to it. The last two
// build Avatar and EmptyState in a QML engine and find their parts by object name. Pictures are
// written to one temporary folder that the tests share, so a test that needs a file to be absent
// must make sure of it.
class TestAvatar : public QObject
{
    Q_OBJECT

    QTemporaryDir _dir;

private Q_SLOTS:
    void decodesCoveringTheSquare()
    {
        // 80 × 40 covers a 20 square as 40 × 20, of which the middle 20 columns stay. The colours
        // then meet at x = 10, and the samples at 2 and 17 keep clear of the blended edge.
        const QString wide = writeSplitImage(_dir, QStringLiteral("wide.png"), {80, 40}, Qt::red, Qt::blue);
        const QImage square = RoundImage::decodeCovering(wide, 20);
        QCOMPARE(square.size(), QSize(20, 20));
        // The middle of the picture: half of each colour, nothing stretched.
        QVERIFY(near(square.pixel(2, 10), Qt::red));
        QVERIFY(near(square.pixel(17, 10), Qt::blue));

        // The other direction: 30 × 300 becomes 24 × 240 and loses rows instead of columns. The
        // full width stays, so the colours meet at x = 12.
        const QString tall = writeSplitImage(_dir, QStringLiteral("tall.png"), {30, 300}, Qt::green, Qt::yellow);
        const QImage tallSquare = RoundImage::decodeCovering(tall, 24);
        QCOMPARE(tallSquare.size(), QSize(24, 24));
        QVERIFY(near(tallSquare.pixel(1, 1), Qt::green));
        QVERIFY(near(tallSquare.pixel(22, 22), Qt::yellow));
    }

    void unreadableFilesGiveNothing_data()
    {
        QTest::addColumn<QByteArray>("bytes"); // null: no file at all
        QTest::newRow("missing") << QByteArray();
        // Empty but not null, which makes it a file of zero bytes and not a missing one.
        QTest::newRow("empty") << QByteArray("");
        QTest::newRow("not an image") << QByteArray("GIF89a but not really");
        // The length is given because the literal holds zero bytes, at which the constructor would
        // otherwise stop. The 16 bytes are the 8-byte signature, the chunk length and the chunk
        // type; the picture's size would follow and is cut off.
        QTest::newRow("cut PNG") << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
    }
    void unreadableFilesGiveNothing()
    {
        QFETCH(QByteArray, bytes);
        const QString path = _dir.filePath(QStringLiteral("broken.png"));
        // The rows share one file name, so what an earlier row wrote is removed first; the
        // "missing" row depends on it.
        QFile::remove(path);
        // isNull() and not isEmpty(): the "empty" row must still create its file.
        if (!bytes.isNull()) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        }
        QVERIFY(RoundImage::decodeCovering(path, 20).isNull());

        // The same file through the item, which loads in the background and reports the failure as
        // a status, hence the wait.
        RoundImage item;
        item.setSize({40, 40});
        item.setPath(path);
        QTRY_COMPARE(item.status(), RoundImage::Error);
        QVERIFY(!item.hasPicture());
    }

    // A new file replaces the picture only once it is decoded; a failed one leaves none.
    void keepsThePreviousPictureWhileLoading()
    {
        // The same colour on both sides makes a plain picture, so one sample in the middle tells
        // which file is shown.
        const QString first = writeSplitImage(_dir, QStringLiteral("a.png"), {50, 50}, Qt::red, Qt::red);
        const QString second = writeSplitImage(_dir, QStringLiteral("b.png"), {50, 50}, Qt::blue, Qt::blue);
        RoundImage item;
        QCOMPARE(item.status(), RoundImage::Null);
        item.setSize({40, 40});
        item.setPath(first);
        // Checked before the event loop runs again: setPath() returns with the load pending, and
        // QTRY_COMPARE then lets the result arrive.
        QCOMPARE(item.status(), RoundImage::Loading);
        QTRY_COMPARE(item.status(), RoundImage::Ready);
        QCOMPARE(item.picture().size(), QSize(40, 40));
        QVERIFY(near(item.picture().pixel(20, 20), Qt::red));

        item.setPath(second);
        QCOMPARE(item.status(), RoundImage::Loading);
        // Still inside the load of the second file, the red picture must stay in place; otherwise
        // the avatar would flash empty at each change.
        QVERIFY(item.hasPicture());
        QVERIFY(near(item.picture().pixel(20, 20), Qt::red));
        QTRY_COMPARE(item.status(), RoundImage::Ready);
        QVERIFY(near(item.picture().pixel(20, 20), Qt::blue));

        // A resize decodes again at the new size.
        item.setSize({60, 60});
        // Waits for the size of the picture and not for the status, as the old 40 × 40 picture may
        // stay until the new one is decoded.
        QTRY_COMPARE(item.picture().size(), QSize(60, 60));

        // Clearing the path takes effect at once, with no load to wait for.
        item.setPath(QString());
        QCOMPARE(item.status(), RoundImage::Null);
        QVERIFY(!item.hasPicture());
    }

    void bookmarkIconIsPainted()
    {
        IconProvider provider;
        QSize size;
        // The id is the icon's name, a slash and the colour. Pixel (12, 8) lies inside the
        // bookmark's shape and the corner outside it, where the image must stay transparent.
        const QImage icon = provider.requestImage(QStringLiteral("bookmark/#ffffff"), &size, QSize(24, 24));
        QCOMPARE(size, QSize(24, 24));
        QCOMPARE(icon.pixelColor(12, 8), QColor(Qt::white));
        QCOMPARE(icon.pixelColor(0, 0).alpha(), 0);
    }

    // The addresses that Icon asks the provider for, the colour written as QML writes it.
    void iconAddressesCarryTheColour()
    {
        // An opaque colour is written as #rrggbb. With transparency the alpha comes first, as
        // #aarrggbb: 179 is b3 in hexadecimal, which gives #b3ffffff.
        QCOMPARE(IconSource::url(QStringLiteral("bookmark"), QColor(0x12, 0xab, 0xef)),
                 QStringLiteral("image://icon/bookmark/#12abef"));
        QCOMPARE(IconSource::url(QStringLiteral("check"), QColor(255, 255, 255, 179)),
                 QStringLiteral("image://icon/check/#b3ffffff"));
        // Without a name there is nothing to ask the provider for, so the address is empty.
        QVERIFY(IconSource::url(QString(), Qt::white).isEmpty());
        IconProvider provider;
        QSize size;
        const QString url = IconSource::url(QStringLiteral("bookmark"), QColor(255, 255, 255, 179));
        const QImage icon = provider.requestImage(url.mid(QStringLiteral("image://icon/").size()), &size, QSize(24, 24));
        QCOMPARE(icon.pixelColor(12, 8).alpha(), 179);
    }

    void avatarView()
    {
        // The engine is declared first so that it is destroyed last, after the root object and the
        // component that use it.
        QQmlEngine engine;
        setUpEngine(engine);
        QQmlComponent component(&engine);
        component.setData(R"(
            import QtQuick
            import Varnel.Ui
            Item {
                property alias avatar: avatar
                Avatar { id: avatar; seed: "abc"; label: "AB"; size: 50 }
            })",
                          QUrl(QStringLiteral("qrc:/test_avatar.qml")));
        std::unique_ptr<QObject> root(component.create());
        QVERIFY2(root, qPrintable(component.errorString()));
        auto *avatar = root->property("avatar").value<QQuickItem *>();
        QVERIFY(avatar);
        QCOMPARE(avatar->width(), 50.0);

        auto *label = avatar->findChild<QQuickItem *>(QStringLiteral("avatarLabel"));
        auto *icon = avatar->findChild<QQuickItem *>(QStringLiteral("avatarIcon"));
        auto *fallback = avatar->findChild<QQuickItem *>(QStringLiteral("avatarFallback"));
        QVERIFY(label && icon && fallback);
        const QFont font = label->property("font").value<QFont>();
        QCOMPARE(font.pixelSize(), 19); // 0.38 × 50
        QCOMPARE(font.weight(), QFont::DemiBold);
        QCOMPARE(label->property("textFormat").toInt(), 0); // Text.PlainText; the default would be AutoText (2)
        QVERIFY(label->isVisible());
        QVERIFY(!icon->isVisible());

        // The expected colours come from the C++ function with the same seed as in the QML above,
        // so the view must pass its seed on unchanged. value() gives an invalid entry for a short
        // list, which fails the comparison instead of crashing.
        const auto [top, bottom] = avatarGradient(QStringLiteral("abc"));
        const QVariantList colours = avatar->property("gradientColours").toList();
        QCOMPARE(colours.value(0).value<QColor>(), top);
        QCOMPARE(colours.value(1).value<QColor>(), bottom);

        // An icon takes the place of the label and is half the avatar's size: 25 of 50.
        avatar->setProperty("icon", QStringLiteral("bookmark"));
        QVERIFY(icon->isVisible());
        QVERIFY(!label->isVisible());
        QCOMPARE(icon->width(), 25.0);

        // A readable picture covers the gradient; an unreadable one leaves it.
        avatar->setProperty("imagePath", _dir.filePath(QStringLiteral("nothing-here.png")));
        auto *picture = avatar->findChild<RoundImage *>(QStringLiteral("avatarPicture"));
        QVERIFY(picture);
        // Waits for the failure before looking at the fallback. Earlier the fallback would be
        // visible just because the load was still running.
        QTRY_COMPARE(picture->status(), RoundImage::Error);
        QVERIFY(fallback->isVisible());
        avatar->setProperty("imagePath", writeSplitImage(_dir, QStringLiteral("p.png"), {10, 10}, Qt::red, Qt::red));
        QTRY_VERIFY(!fallback->isVisible());
    }

    void emptyStateLayout()
    {
        QQmlEngine engine;
        setUpEngine(engine);
        QQmlComponent component(&engine);
        // The title contains markup on purpose: as plain text its tags are shown and not
        // interpreted.
        component.setData(R"(
            import QtQuick
            import Varnel.Ui
            EmptyState {
                width: 400; height: 400
                icon: "bookmark"; title: "<b>Nothing</b>"; subtitle: ""
                Rectangle { width: 100; height: 30 }
            })",
                          QUrl(QStringLiteral("qrc:/test_empty_state.qml")));
        std::unique_ptr<QObject> root(component.create());
        QVERIFY2(root, qPrintable(component.errorString()));
        auto *icon = root->findChild<QQuickItem *>(QStringLiteral("emptyStateIcon"));
        auto *title = root->findChild<QQuickItem *>(QStringLiteral("emptyStateTitle"));
        auto *subtitle = root->findChild<QQuickItem *>(QStringLiteral("emptyStateSubtitle"));
        auto *action = root->findChild<QQuickItem *>(QStringLiteral("emptyStateAction"));
        QVERIFY(icon && title && subtitle && action);
        QCOMPARE(icon->width(), 56.0);
        QCOMPARE(icon->property("color").value<QColor>().alpha(), 150);
        QCOMPARE(title->property("textFormat").toInt(), 0); // Text.PlainText
        // Gaps are measured from the bottom of one part to the top of the next, so they do not
        // depend on the height of the font.
        QCOMPARE(title->y() - (icon->y() + icon->height()), 16.0);
        QVERIFY(!subtitle->isVisible());
        // The hidden subtitle takes no room: the action stands 20 below the title itself.
        QCOMPARE(action->y() - (title->y() + title->height()), 20.0);

        root->setProperty("subtitle", QStringLiteral("Try later"));
        // Without a window nothing polishes the column: lay it out now.
        QMetaObject::invokeMethod(root->findChild<QQuickItem *>(QStringLiteral("emptyStateColumn")), "forceLayout");
        QVERIFY(subtitle->isVisible());
        // With a subtitle the column has two gaps, 8 above it and 20 below it, and the action
        // moves down accordingly.
        QCOMPARE(subtitle->y() - (title->y() + title->height()), 8.0);
        QCOMPARE(action->y() - (subtitle->y() + subtitle->height()), 20.0);
    }
};

VARNEL_TEST(TestAvatar)
#include "test_avatar.moc"
