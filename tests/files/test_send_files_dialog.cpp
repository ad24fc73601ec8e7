// SPDX-License-Identifier: GPL-3.0-or-later
#include "async_test.h"
#include "dialog_layer_window.h"
#include "test_files.h"
#include "test_registry.h"
#include "ui/recording_ui_host.h"

#include "data/models.h"
#include "i18n.h"
#include "ui/files/send_files_confirmation.h"
#include "ui/files/send_files_model.h"

#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Kept small because the tests state sizes as numbers and need no files of that length on disk.
constexpr int64_t limit = 1000;

// Without a path the file points to a place that does not exist. The model and the dialog take
// size and type from these fields, so most cases need no real file.
PickedFile fileOf(const QString &name, int64_t size, const QString &mime, const QString &path = {})
{
    return PickedFile{path.isEmpty() ? QStringLiteral("/nonexistent/") + name : path, name, size, mime};
}

QVariantList asRequestFiles(const QList<PickedFile> &files)
{
    QVariantList list;
    // Builds the list of maps that the model reads. The size is cast because int64_t can be long,
    // for which QVariant has no constructor of its own, while qint64 is long long.
    for (const PickedFile &file : files)
        list.append(QVariantMap{{"path", file.path}, {"name", file.name}, {"size", qint64(file.size)}, {"mime", file.mime}});
    return list;
}

} // namespace

// Tests the confirmation in layers: the model alone, the request as a recording host receives it,
// and the real dialog operated by mouse and keyboard. The answer is an optional string: a value,
// even an empty one, means send with that caption, and nothing means do not send.
class TestSendFilesDialog : public QObject
{
    Q_OBJECT

    DialogLayerWindow _layer;

    // Delegates are no QObject children of the window: search the visual tree under an item.
    static QQuickItem *findVisible(QQuickItem *root, const QString &name)
    {
        // The search starts with the item itself and goes depth first. isVisible() is also false
        // for an item under a hidden parent, so only what is really shown is found.
        if (root->objectName() == name && root->isVisible())
            return root;
        for (QQuickItem *child : root->childItems()) {
            if (QQuickItem *found = findVisible(child, name))
                return found;
        }
        return nullptr;
    }

    QObject *dialog() { return _layer.window->findChild<QObject *>(QStringLiteral("sendFilesDialog")); }

private Q_SLOTS:
    // Qt Test runs init() and cleanup() around each test function and each data row, so no dialog
    // or focus is carried over from one case to the next.
    void init() { _layer.open(); }
    void cleanup() { _layer.close(); }

    // Exactly the limit passes; one byte more is marked and allows no sending.
    void sizesAgainstTheLimit_data()
    {
        QTest::addColumn<QList<int64_t>>("sizes");
        QTest::addColumn<QList<bool>>("tooLarge");
        QTest::newRow("exactly the limit") << QList<int64_t>{limit, 0} << QList<bool>{false, false};
        QTest::newRow("one byte over") << QList<int64_t>{limit + 1} << QList<bool>{true};
        // 2 GB is 2147483648, one more than a signed 32-bit number can hold, so a size narrowed on
        // its way through the model would turn negative and pass as small. The small files on both
        // sides show that the mark stays with its own row.
        QTest::newRow("2 GB among small ones") << QList<int64_t>{1, int64_t(2) << 30, 999} << QList<bool>{false, true, false};
    }
    void sizesAgainstTheLimit()
    {
        QFETCH(QList<int64_t>, sizes);
        QFETCH(QList<bool>, tooLarge);
        QList<PickedFile> files;
        for (int64_t size : sizes)
            files.append(fileOf(QStringLiteral("f%1.bin").arg(files.size()), size, QStringLiteral("application/octet-stream")));
        SendFilesModel model;
        model.setLimitBytes(limit);
        model.setFiles(asRequestFiles(files));
        QCOMPARE(model.rowCount(), sizes.size());
        for (int row = 0; row < sizes.size(); ++row) {
            const QModelIndex index = model.index(row);
            QCOMPARE(model.data(index, SendFilesModel::TooLargeRole).toBool(), tooLarge[row]);
            QCOMPARE(model.data(index, SendFilesModel::SizeTextRole).toString(), formatBytes(sizes[row]));
        }
        // One file over the limit is enough: the row with false, true, false gives true for the
        // whole list.
        QCOMPARE(model.anyTooLarge(), tooLarge.contains(true));
        QCOMPARE(model.limitText(), formatBytes(limit));
    }

    // The kind is taken from the whole part before the slash. "imagery/x" starts with the same
    // letters as "image" but counts as a plain file, and so does an empty type.
    void leadingKinds()
    {
        const QList<std::pair<QString, QString>> table = {
            {"image/png", "image"}, {"video/mp4", "video"}, {"audio/mpeg", "audio"},
            {"application/pdf", "file"}, {"imagery/x", "file"}, {"", "file"}};
        for (const auto &[mime, kind] : table)
            QCOMPARE(SendFilesModel::kindOf(mime), kind);
    }

    // The request reaches the host as given; an empty list asks nothing.
    void confirmationGoesThroughTheHost()
    {
        RecordingUiHost recording;
        // The spaces around the caption would reveal any trimming between the host's answer and
        // the caller.
        recording.sendFilesAnswers.push_back(QStringLiteral("  caption  "));
        const QList<PickedFile> files = {fileOf("a.txt", 5, "text/plain")};
        QCOMPARE(QCoro::waitFor(confirmSendFiles(files, QStringLiteral("Alice"), limit, &recording)),
                 QStringLiteral("  caption  "));
        QCOMPARE(recording.sendFilesRequests.size(), 1);
        QCOMPARE(recording.sendFilesRequests[0].chatTitle, "Alice");
        QCOMPARE(recording.sendFilesRequests[0].limitBytes, limit);
        QCOMPARE(recording.sendFilesRequests[0].files[0].path, files[0].path);
        // No second answer is scripted. The empty list is answered with nothing before the host is
        // reached, so the count of requests stays at one.
        QCOMPARE(QCoro::waitFor(confirmSendFiles({}, QStringLiteral("Alice"), limit, &recording)), std::nullopt);
        QCOMPARE(recording.sendFilesRequests.size(), 1);
    }

    // Enter makes a new line; send gives the caption as typed, untrimmed; cancel, Esc nothing.
    void dialogAnswers_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<std::optional<QString>>("expected");
        QTest::newRow("send") << "sendFilesSend" << std::optional<QString>(QStringLiteral(" first\nsecond "));
        QTest::newRow("cancel") << "sendFilesCancel" << std::optional<QString>();
        QTest::newRow("escape") << "escape" << std::optional<QString>();
    }
    void dialogAnswers()
    {
        QFETCH(QString, action);
        QFETCH(std::optional<QString>, expected);
        Pending<std::optional<QString>> answer;
        // The second file is exactly at the limit, which still allows sending, so the notice
        // checked for below must not appear.
        const QList<PickedFile> files = {fileOf("a.txt", 5, "text/plain"), fileOf("clip.mp4", limit, "video/mp4")};
        // No host is passed, so the installed one shows the real dialog. collect() puts the answer
        // into answer and sets done when the coroutine ends.
        auto task = collect(confirmSendFiles(files, QStringLiteral("Bob"), limit), &answer);
        // If a check fails while the dialog is open, this closes it. The guard is declared after
        // answer and task and so runs before they are destroyed, while the coroutine still has a
        // place to put its answer.
        const auto answerOnExit = qScopeGuard([this] { _layer.host->dismissAll(); });
        QQuickItem *caption = _layer.waitForItem(QStringLiteral("sendFilesCaption"));
        QVERIFY(caption);
        // Key events go to the item with the focus, so typing any earlier could lose characters.
        QTRY_VERIFY(caption->hasActiveFocus());
        QCOMPARE(dialog()->property("title").toString(),
                 ::tr(QStringLiteral("send_files_to"), {{QStringLiteral("n"), 2}, {QStringLiteral("name"), QStringLiteral("Bob")}}));
        QVERIFY(!_layer.waitForItem(QStringLiteral("sendFilesTooLarge")));
        typeText(_layer.window, QStringLiteral(" first"));
        QTest::keyClick(_layer.window, Qt::Key_Return);
        typeText(_layer.window, QStringLiteral("second "));
        QCOMPARE(caption->property("text").toString(), QStringLiteral(" first\nsecond "));
        // Return has added the line break but must not have sent anything.
        QVERIFY(!answer.done);
        if (action == u"escape")
            QTest::keyClick(_layer.window, Qt::Key_Escape);
        else
            _layer.click(action);
        QTRY_VERIFY(answer.done);
        QCOMPARE(*answer.result, expected);
        // Whichever way the dialog was answered, the host holds no open request afterwards.
        QCOMPARE(_layer.host->openRequests(), 0);
    }

    // One file: its own title; over the limit: the notice, and Send does nothing.
    void overLimitAllowsNoSending()
    {
        QTemporaryDir dir;
        const QString broken = dir.filePath(QStringLiteral("broken.png"));
        // A real file with the right name and type but no picture in it, so loading starts and
        // then fails to decode.
        writeTestFile(broken, "not a picture");
        Pending<std::optional<QString>> answer;
        const QList<PickedFile> files = {fileOf("broken.png", limit + 1, "image/png", broken)};
        auto task = collect(confirmSendFiles(files, QStringLiteral("Carol"), limit), &answer);
        const auto answerOnExit = qScopeGuard([this] { _layer.host->dismissAll(); });
        QQuickItem *notice = _layer.waitForItem(QStringLiteral("sendFilesTooLarge"));
        QVERIFY(notice);
        QCOMPARE(notice->property("text").toString(),
                 ::tr(QStringLiteral("error_file_too_large_n"), {{QStringLiteral("n"), formatBytes(limit)}}));
        QCOMPARE(dialog()->property("title").toString(),
                 ::tr(QStringLiteral("send_file_to"), {{QStringLiteral("name"), QStringLiteral("Carol")}}));
        // A picture that cannot be decoded shows the image icon instead.
        QQuickItem *list = _layer.waitForItem(QStringLiteral("sendFilesList"));
        QVERIFY(list);
        // Polled, because the failure may be known only some time after the row is shown.
        QTRY_VERIFY(findVisible(list, QStringLiteral("sendFilesBrokenImage")));
        QQuickItem *size = findVisible(list, QStringLiteral("sendFilesSize"));
        QVERIFY(size);
        // The size in the error colour, the notice's.
        QCOMPARE(size->property("color").value<QColor>(), notice->property("color").value<QColor>());
        QQuickItem *send = _layer.waitForItem(QStringLiteral("sendFilesSend"));
        QVERIFY(send);
        QVERIFY(!send->isEnabled());
        _layer.click(QStringLiteral("sendFilesSend"));
        // The button is disabled, so the click should have no effect. Running the event loop gives
        // a wrong answer time to arrive before done is checked.
        spinEventLoop();
        QVERIFY(!answer.done);
        // Cancelling stays possible over the limit and is the way out of this dialog.
        _layer.click(QStringLiteral("sendFilesCancel"));
        QTRY_VERIFY(answer.done);
        QCOMPARE(*answer.result, std::nullopt);
    }

    // An empty caption is still a send; twenty files keep the list at 320 and scroll.
    void emptyCaptionAndLongLists()
    {
        QList<PickedFile> files;
        // At 100 bytes each the files are below the limit, so Send is enabled and only the length
        // of the list is special.
        for (int i = 0; i < 20; ++i)
            files.append(fileOf(QStringLiteral("file %1.pdf").arg(i), 100, QStringLiteral("application/pdf")));
        Pending<std::optional<QString>> answer;
        auto task = collect(confirmSendFiles(files, QString(), limit), &answer);
        const auto answerOnExit = qScopeGuard([this] { _layer.host->dismissAll(); });
        QQuickItem *list = _layer.waitForItem(QStringLiteral("sendFilesList"));
        QVERIFY(list);
        // Polled until the layout has settled. The content must be taller than the 320 shown, or
        // there would be nothing to scroll.
        QTRY_COMPARE(list->height(), 320.0);
        QVERIFY(list->property("contentHeight").toDouble() > 320);
        _layer.click(QStringLiteral("sendFilesSend"));
        QTRY_VERIFY(answer.done);
        // An empty string is compared here and not std::nullopt, which would mean that the user
        // had cancelled.
        QCOMPARE(*answer.result, QString());
    }
};

VARNEL_TEST(TestSendFilesDialog)
#include "test_send_files_dialog.moc"
