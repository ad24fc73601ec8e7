// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialog_layer_window.h"
#include "test_avatar_editor_samples.h"
#include "test_registry.h"

#include "i18n.h"
#include "ui/settings/avatar_editor_state.h"

#include <QDir>
#include <QImageReader>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

// The editor as the account page opens it: through the window's dialog host and layer.
class TestAvatarEditorView : public QObject
{
    Q_OBJECT

    DialogLayerWindow _layer;
    QTemporaryDir _pictures;
    QTemporaryDir _temp;
    QByteArray _oldTemp;

    QString picture(QSize size)
    {
        const QString path = _pictures.filePath(QStringLiteral("pic_%1x%2.png").arg(size.width()).arg(size.height()));
        if (!QFileInfo::exists(path))
            avatar_samples::writeFile(path, avatar_samples::encoded(avatar_samples::photo(size.width(), size.height()), "png"));
        return path;
    }

    // The written avatar folders.
    QStringList written() const
    {
        return QDir(_temp.path()).entryList({QStringLiteral("vr_avatar_*")}, QDir::Dirs | QDir::NoDotAndDotDot);
    }

    AvatarEditorState *openedEditor()
    {
        QQuickItem *picture = _layer.waitForItem(QStringLiteral("avatarEditorPicture"));
        if (!picture)
            return nullptr;
        auto *editor = picture->property("editor").value<AvatarEditorState *>();
        // Laid out once the popup has its size.
        if (!editor || !QTest::qWaitFor([&] { return editor->side() > 0; }))
            return nullptr;
        return editor;
    }

    QPointF cropCentre()
    {
        QQuickItem *area = _layer.waitForItem(QStringLiteral("avatarCropArea"));
        return area ? area->mapToScene(QPointF(area->width() / 2, area->height() / 2)) : QPointF();
    }

    void turnWheel(QPointF at, int angleDeltaY)
    {
        QWheelEvent event(at, _layer.window->mapToGlobal(at.toPoint()), QPoint(), QPoint(0, angleDeltaY),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(_layer.window, &event);
    }

private Q_SLOTS:
    void initTestCase()
    {
        _oldTemp = qgetenv("TMPDIR");
        qputenv("TMPDIR", _temp.path().toUtf8());
    }
    void cleanupTestCase() { _oldTemp.isNull() ? qunsetenv("TMPDIR") : qputenv("TMPDIR", _oldTemp); }
    void init()
    {
        _layer.open();
        for (const QString &folder : written())
            QDir(_temp.filePath(folder)).removeRecursively();
    }
    void cleanup()
    {
        _layer.host->dismissAll();
        _layer.close();
    }

    // Esc and the close button answer nothing and write nothing; Enter and the check button the
    // written square, once, however often they are pressed.
    void answers_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("saves");
        QTest::newRow("escape") << "escape" << false;
        QTest::newRow("close button") << "avatarEditorClose" << false;
        QTest::newRow("enter") << "enter" << true;
        QTest::newRow("enter twice") << "enter twice" << true;
        QTest::newRow("check button") << "avatarEditorDone" << true;
    }
    void answers()
    {
        QFETCH(QString, action);
        QFETCH(bool, saves);
        Pending<std::optional<QString>> pending;
        auto task = collect(_layer.host->editAvatar(picture(QSize(1000, 500))), &pending);
        // Answered before `pending` goes, also when a check fails.
        const auto answerOnExit = qScopeGuard([this] { _layer.host->dismissAll(); });
        QVERIFY(openedEditor());
        QTRY_VERIFY(_layer.window->activeFocusItem());
        if (action == u"escape") {
            QTest::keyClick(_layer.window, Qt::Key_Escape);
        } else if (action.startsWith(u"enter")) {
            QTest::keyClick(_layer.window, Qt::Key_Return);
            if (action == u"enter twice")
                QTest::keyClick(_layer.window, Qt::Key_Enter);
        } else {
            _layer.click(action);
        }
        QTRY_VERIFY(pending.done);
        QTRY_VERIFY(!_layer.window->findChild<QQuickItem *>(QStringLiteral("avatarEditorPicture")));
        QCOMPARE(_layer.host->openRequests(), 0);
        QCOMPARE(written().size(), saves ? 1 : 0);
        QCOMPARE(pending.result->has_value(), saves);
        if (saves) {
            const QString &path = **pending.result;
            QCOMPARE(QFileInfo(path).fileName(), QStringLiteral("avatar.png"));
            QCOMPARE(QImageReader(path).size(), QSize(500, 500));
        }
    }

    // Scrolling down at the smallest scale changes nothing; up zooms by 1.1 and the slider
    // follows. A tiny picture has no range: its slider is off at 0 and the wheel does nothing.
    void wheelZoomsAndTheSliderFollows_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("zooms");
        QTest::newRow("1000 x 500") << QSize(1000, 500) << true;
        QTest::newRow("40 x 40") << QSize(40, 40) << false;
    }
    void wheelZoomsAndTheSliderFollows()
    {
        QFETCH(QSize, size);
        QFETCH(bool, zooms);
        Pending<std::optional<QString>> pending;
        auto task = collect(_layer.host->editAvatar(picture(size)), &pending);
        // Answered before `pending` goes, also when a check fails.
        const auto answerOnExit = qScopeGuard([this] { _layer.host->dismissAll(); });
        AvatarEditorState *editor = openedEditor();
        QVERIFY(editor);
        QQuickItem *slider = _layer.waitForItem(QStringLiteral("avatarEditorSlider"));
        QVERIFY(slider);
        QCOMPARE(slider->isEnabled(), zooms);
        const double smallest = editor->scale();
        turnWheel(cropCentre(), -120);
        QCOMPARE(editor->scale(), smallest);
        turnWheel(cropCentre(), 120);
        QCOMPARE(editor->scale(), zooms ? smallest * 1.1 : smallest);
        QCOMPARE(slider->property("value").toDouble() > 0, zooms);
        QCOMPARE(slider->property("value").toDouble(), editor->sliderValue());
    }

    // A mouse drag far to the right stops with the picture's left edge at the square's.
    void dragStopsAtTheEdge()
    {
        Pending<std::optional<QString>> pending;
        auto task = collect(_layer.host->editAvatar(picture(QSize(1000, 500))), &pending);
        // Answered before `pending` goes, also when a check fails.
        const auto answerOnExit = qScopeGuard([this] { _layer.host->dismissAll(); });
        AvatarEditorState *editor = openedEditor();
        QVERIFY(editor);
        QVERIFY(editor->offset().x() < 0);
        const QPoint from = cropCentre().toPoint();
        QTest::mousePress(_layer.window, Qt::LeftButton, {}, from);
        for (int dx = 20; dx <= 380; dx += 20)
            QTest::mouseMove(_layer.window, from + QPoint(dx, 0));
        QTest::mouseRelease(_layer.window, Qt::LeftButton, {}, from + QPoint(380, 0));
        QCOMPARE(editor->offset().x(), 0.0);
        QCOMPARE(editor->offset().y(), 0.0);
    }

    // No picture in the file: "error_image_unreadable", no editor, nothing answered.
    void unreadablePictureOpensNoEditor()
    {
        const QString path = avatar_samples::writeFile(_pictures.filePath(QStringLiteral("broken.jpg")), QByteArray("\xFF\xD8\xFF\xE0 cut", 9));
        Pending<std::optional<QString>> pending;
        auto task = collect(_layer.host->editAvatar(path), &pending);
        // Answered before `pending` goes, also when a check fails.
        const auto answerOnExit = qScopeGuard([this] { _layer.host->dismissAll(); });
        QTRY_VERIFY(pending.done);
        QCOMPARE(*pending.result, std::optional<QString>());
        QQuickItem *snack = _layer.waitForItem(QStringLiteral("snackText"));
        QVERIFY(snack);
        QCOMPARE(snack->property("text").toString(), ::tr(QStringLiteral("error_image_unreadable")));
        QVERIFY(!_layer.window->findChild<QQuickItem *>(QStringLiteral("avatarEditorPicture")));
        QCOMPARE(_layer.host->openRequests(), 0);
    }
};
VARNEL_TEST(TestAvatarEditorView)

#include "test_avatar_editor_view.moc"
