// SPDX-License-Identifier: GPL-3.0-or-later
#include "test_registry.h"

#include "chat_view_window.h"
#include "colour_compare.h"
#include "landscape_picture.h"
#include "local_chats_fixture.h"
#include "scripted_file_picker.h"

#include "i18n.h"
#include "ui/chat/message_values.h"
#include "ui/engine_setup.h"

#include <QDir>
#include <QFile>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QWheelEvent>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
}

// A wheel turn of `notches` (positive: away from the user) over a point of the window.
void turnWheel(QQuickWindow *window, QPointF at, int notches)
{
    for (int i = 0; i < std::abs(notches); ++i) {
        QWheelEvent event(at, window->mapToGlobal(at.toPoint()), QPoint(), QPoint(0, notches > 0 ? 120 : -120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(window, &event);
    }
}

} // namespace

class TestImageViewer : public QObject
{
    Q_OBJECT

    LocalChatsFixture f;
    QTemporaryDir _dir;
    QStringList _warnings;

    // Pages of a stack in a window of their own; the first is `first`.
    struct Shown
    {
        std::unique_ptr<QQmlEngine> engine;
        std::unique_ptr<QQuickWindow> window;
        std::unique_ptr<QQuickItem> stack;
        QQuickItem *item(const QString &name) const { return findInVisualTree(stack.get(), name); }
        int depth() const { return stack->property("depth").toInt(); }
    };

    Shown show(const QString &first)
    {
        Shown shown;
        shown.engine = std::make_unique<QQmlEngine>();
        setUpEngine(*shown.engine);
        connect(shown.engine.get(), &QQmlEngine::warnings, this, [this](const QList<QQmlError> &errors) {
            for (const QQmlError &e : errors)
                _warnings << e.toString();
        });
        QQmlComponent component(shown.engine.get());
        component.setData(("import QtQuick\nimport Varnel.Ui\nPageStack {\n" + first + "\n}").toUtf8(),
                          QUrl(u"qrc:/test/ViewerTest.qml"_s));
        shown.stack.reset(qobject_cast<QQuickItem *>(component.create()));
        if (!shown.stack) {
            _warnings << component.errorString();
            return shown;
        }
        shown.window = std::make_unique<QQuickWindow>();
        shown.window->resize(480, 640);
        shown.stack->setParentItem(shown.window->contentItem());
        shown.stack->setSize(QSizeF(480, 640));
        shown.window->show();
        shown.window->requestActivate();
        return shown;
    }

    // The viewer of a fresh 800 × 500 picture, pushed over an empty first page.
    Shown showViewer(const QString &saveAction)
    {
        const QString path = _dir.filePath(u"lake.png"_s);
        writeFile(path, landscapePng(800, 500));
        Shown shown = show(u"id: stack\ninitialItem: Item {}\n"
                           u"Component { id: viewer; ImageViewerScreen {} }\n"
                           u"Component.onCompleted: pushPage(viewer, {path: \"%1\", name: \"lake.png\", saveAction: %2})"_s
                               .arg(path, saveAction));
        return shown;
    }

    // The viewer's zoom view once its picture is decoded (Image.Ready); null when it never is.
    static QQuickItem *readyZoom(const Shown &shown)
    {
        if (!shown.stack || !QTest::qWaitForWindowExposed(shown.window.get()))
            return nullptr;
        const auto ready = [&shown] {
            QQuickItem *zoom = shown.item(u"imageViewerZoom"_s);
            return zoom && zoom->property("status").toInt() == 1 ? zoom : nullptr;
        };
        return QTest::qWaitFor([&ready] { return ready() != nullptr; }) ? ready() : nullptr;
    }

private Q_SLOTS:
    void init()
    {
        f.start();
        _warnings.clear();
    }
    void cleanup() { f.stop(); }

    // The wheel zooms around the pointer, up to six times and not below the fitted picture.
    void zoomIsLimited()
    {
        Shown shown = showViewer(u"null"_s);
        QQuickItem *zoom = readyZoom(shown);
        QVERIFY2(zoom, qPrintable(_warnings.join(u'\n')));
        QCOMPARE(zoom->property("pictureSize").toSizeF(), QSizeF(800, 500));
        QCOMPARE(zoom->property("zoom").toDouble(), 1.0);
        QVERIFY(!zoom->property("interactive").toBool());

        const QPointF centre = zoom->mapToScene(QPointF(zoom->width() / 2, zoom->height() / 2));
        turnWheel(shown.window.get(), centre, 2);
        const double two = zoom->property("zoom").toDouble();
        QVERIFY2(two > 1.2 && two < 6, qPrintable(QString::number(two)));
        QVERIFY(zoom->property("interactive").toBool());
        // Zoomed around the middle: the middle stays where it was.
        QVERIFY(std::abs(zoom->property("contentX").toDouble() - (two - 1) * zoom->width() / 2) < 1);

        turnWheel(shown.window.get(), centre, 40);
        QCOMPARE(zoom->property("zoom").toDouble(), 6.0);
        QCOMPARE(zoom->property("contentWidth").toDouble(), 6 * zoom->width());
        QVERIFY(zoom->property("contentX").toDouble() <= 5 * zoom->width());

        // Zoomed at a corner the view never pans past the picture's edges.
        turnWheel(shown.window.get(), centre, -40);
        QCOMPARE(zoom->property("zoom").toDouble(), 1.0);
        QCOMPARE(zoom->property("contentX").toDouble(), 0.0);
        QCOMPARE(zoom->property("contentY").toDouble(), 0.0);
        QMetaObject::invokeMethod(zoom, "zoomTo", Q_ARG(QVariant, 100.0), Q_ARG(QVariant, 0.0), Q_ARG(QVariant, 0.0));
        QCOMPARE(zoom->property("zoom").toDouble(), 6.0);
        QCOMPARE(zoom->property("contentX").toDouble(), 0.0);
        QMetaObject::invokeMethod(zoom, "zoomTo", Q_ARG(QVariant, 0.01), Q_ARG(QVariant, 10.0), Q_ARG(QVariant, 10.0));
        QCOMPARE(zoom->property("zoom").toDouble(), 1.0);
        QVERIFY2(_warnings.isEmpty(), qPrintable(_warnings.join(u'\n')));
    }

    // The picture is decoded at the size shown and drawn where it belongs; zoomed in past that it
    // is decoded once more, sharper, and still drawn in place.
    void decodesSharperWhenZoomed()
    {
        Shown shown = showViewer(u"null"_s);
        QQuickItem *zoom = readyZoom(shown);
        QVERIFY2(zoom, qPrintable(_warnings.join(u'\n')));
        QQuickItem *picture = shown.item(u"zoomPicture"_s);
        // The 800 × 500 picture in the 480 px wide view, at one device pixel per point.
        QCOMPARE(shown.window->effectiveDevicePixelRatio(), 1.0);
        QCOMPARE(picture->property("decodedSize").toSize(), QSize(480, 300));

        // The sun of the landscape (right of the first tile) sits at 73 % across, 27 % down.
        const QColor sun(0xff, 0xf3, 0xc4);
        const QPointF topLeft = zoom->mapToScene(QPointF(0, (zoom->height() - 300) / 2));
        const QPointF sunAt = topLeft + QPointF(0.73 * 480, 0.27 * 300);
        QTRY_VERIFY(nearlyEqual(shown.window->grabWindow().pixelColor(sunAt.toPoint()), sun, 8));
        // Above the picture the page's black, once its fade in has ended.
        QTRY_VERIFY(nearlyEqual(shown.window->grabWindow().pixelColor((topLeft - QPointF(-10, 10)).toPoint()),
                                QColor(Qt::black), 8));

        const QPointF inView = zoom->mapFromScene(sunAt);
        QMetaObject::invokeMethod(zoom, "zoomTo", Q_ARG(QVariant, 3.0), Q_ARG(QVariant, inView.x()),
                                  Q_ARG(QVariant, inView.y()));
        QTRY_COMPARE(picture->property("decodedSize").toSize(), QSize(800, 500));
        QCOMPARE(zoom->property("pictureSize").toSizeF(), QSizeF(800, 500));
        QTRY_VERIFY(nearlyEqual(shown.window->grabWindow().pixelColor(sunAt.toPoint()), sun, 8));

        // Back at the fitted size nothing is decoded again.
        QMetaObject::invokeMethod(zoom, "zoomTo", Q_ARG(QVariant, 1.0), Q_ARG(QVariant, 0.0), Q_ARG(QVariant, 0.0));
        QCOMPARE(picture->property("decodedSize").toSize(), QSize(800, 500));
        QTRY_VERIFY(nearlyEqual(shown.window->grabWindow().pixelColor(sunAt.toPoint()), sun, 8));
        QVERIFY2(_warnings.isEmpty(), qPrintable(_warnings.join(u'\n')));
    }

    // The title, the save button through the save dialog, and Escape back to the page before.
    void savesAndCloses()
    {
        ScopedFilePicker picker;
        Shown shown = showViewer(u"() => Files.saveFileAs(\"%1\", \"lake.png\")"_s.arg(_dir.filePath(u"lake.png"_s)));
        QVERIFY2(shown.stack, qPrintable(_warnings.join(u'\n')));
        QVERIFY(QTest::qWaitForWindowActive(shown.window.get()));
        QTRY_VERIFY(shown.item(u"imageViewerSave"_s));
        QCOMPARE(shown.depth(), 2);
        QCOMPARE(shown.item(u"imageViewerTitle"_s)->property("text").toString(), u"lake.png"_s);

        const QString target = _dir.filePath(u"copy.png"_s);
        picker.choose({target});
        QMetaObject::invokeMethod(shown.item(u"imageViewerSave"_s), "clicked");
        QTRY_COMPARE(f.host.snacks, QStringList{::tr(u"saved_to"_s, {{u"path"_s, target}})});
        QCOMPARE(picker->asked.first().fileName, std::optional<QString>(u"lake.png"_s));
        QFile copy(target);
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QCOMPARE(copy.readAll(), landscapePng(800, 500));

        QTRY_VERIFY(shown.item(u"imageViewer"_s)->hasActiveFocus());
        QTest::keyClick(shown.window.get(), Qt::Key_Escape);
        QTRY_COMPARE(shown.depth(), 1);
        QVERIFY2(_warnings.isEmpty(), qPrintable(_warnings.join(u'\n')));
    }

    // A received picture opens in the viewer; any other file goes to the safe opener.
    void chatPicturesOpenInTheViewer()
    {
        const QString chat = f.asBoris->openDirectSync(f.alice.id).id;
        const QString source = _dir.filePath(u"sent.png"_s);
        writeFile(source, landscapePng(320, 200));
        QCoro::waitFor(f.asBoris->sendFiles(chat, {PickedFile{source, u"sent.png"_s, QFileInfo(source).size(),
                                                             u"image/png"_s}}));
        QCoro::waitFor(f.state->selectLocalProfile(f.alice.id));
        Shown shown = show(u"initialItem: ChatView { chatId: \"%1\" }"_s.arg(chat));
        QVERIFY2(shown.stack, qPrintable(_warnings.join(u'\n')));
        QTRY_VERIFY(shown.item(u"chatView"_s));
        QQuickItem *view = shown.item(u"chatView"_s);
        auto *state = view->property("viewState").value<ChatViewState *>();
        QTRY_VERIFY(!state->loading() && !state->window().isEmpty());
        const Attachment attachment = state->window().last().attachments.value(0);
        QCOMPARE(attachment.mime, u"image/png"_s);

        QMetaObject::invokeMethod(view, "openAttachment", Q_ARG(QVariant, message_values::fromAttachment(attachment)));
        QTRY_COMPARE(shown.depth(), 2);
        QTRY_VERIFY(shown.item(u"imageViewerTitle"_s));
        QCOMPARE(shown.item(u"imageViewerTitle"_s)->property("text").toString(), u"sent.png"_s);
        QQuickItem *zoom = shown.item(u"imageViewerZoom"_s);
        QTRY_COMPARE(zoom->property("status").toInt(), 1);
        QCOMPARE(zoom->property("pictureSize").toSizeF(), QSizeF(320, 200));
        QVERIFY(f.host.confirms.isEmpty());
    }
};

VARNEL_TEST(TestImageViewer)
#include "test_image_viewer.moc"
