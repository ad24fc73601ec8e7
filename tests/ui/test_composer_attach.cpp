// SPDX-License-Identifier: GPL-3.0-or-later
#include "composer_fixture.h"
#include "scripted_file_picker.h"
#include "test_registry.h"

#include "core/errors.h"
#include "i18n.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace {

// A small upload limit, and a send that fails when told to.
class AttachRepository : public ComposerRepository
{
public:
    using ComposerRepository::ComposerRepository;
    // Static, so that the data function can build its rows around it; it applies to each file, not
    // to their sum.
    static constexpr int64_t limit = 1000;
    // Read at the moment of sending, so a test can set it after the composer is open.
    bool failSends = false;
    QList<PickedFile> lastFiles;

    int64_t maxUploadBytes() const override { return limit; }
    // The parameters are taken by value because a coroutine may outlive the caller's arguments;
    // copies live in its own frame.
    QCoro::Task<void> sendFiles(QString chatId, QList<PickedFile> files, SendFilesOptions options) override
    {
        lastFiles = files;
        // Thrown before the base class is reached, so a refused send stores no message. Inside a
        // coroutine the exception is kept in the task and surfaces where the task is awaited.
        if (failSends)
            throw NetworkException(u"SocketException"_s, u"upload refused"_s);
        // Calls LocalDemoRepository by name, so a sendFiles of the class in between would not run.
        co_await LocalDemoRepository::sendFiles(chatId, files, options);
    }
};

// Lists the folders in the system's temporary directory that begin with the prefix. Tests compare
// the list before and after instead of expecting it to be empty, so folders left by something else
// do no harm as long as they stay unchanged meanwhile.
QStringList temporaryFolders(const QString &prefix)
{
    return QDir(QDir::tempPath()).entryList({prefix + u'*'}, QDir::Dirs | QDir::NoDotAndDotDot);
}

} // namespace

// The attach button's road (the chosen files go out at once, the field's text their caption)
// and Ctrl+V's (copied files, else a copied picture, else the text; the send dialog first).
class TestComposerAttach : public QObject
{
    Q_OBJECT

    ComposerFixture _f;
    std::unique_ptr<AttachRepository> _repo;
    // Optional so that it can be built in init() and destroyed in cleanup(), giving each test and
    // data row a new picker.
    std::optional<ScopedFilePicker> _picker;
    Chat _chat;
    QTemporaryDir _dir;

    // Wires a composer to a view of the chat. Timers, host and sounds are set before the chat, and
    // the view starts only once the composer has it. The composer gets a plain pointer, so both
    // are returned together in OpenComposer, which owns them.
    OpenComposer open()
    {
        OpenComposer opened;
        opened.composer = std::make_unique<ComposerState>();
        opened.composer->setTimers(_f.timers);
        opened.composer->setHost(&_f.host);
        opened.composer->setSounds(&_f.sounds);
        opened.view = std::make_unique<ChatViewState>(*_repo, _chat.id, _f.state.get(), _f.fixture.clock, _f.timers);
        opened.composer->setChat(opened.view.get());
        opened.view->start();
        ChatViewState *view = opened.view.get();
        // The void lambda is there for the bare return in QTRY_VERIFY, which this function could
        // not contain; after a timeout open() still returns.
        [&] { QTRY_VERIFY(!view->loading()); }();
        return opened;
    }
    // Reads the chat from the repository, not from the view, oldest first, so last() is the newest
    // message. It holds the messages of both people, up to 50.
    QList<Message> sent() { return QCoro::waitFor(_repo->loadMessages(_chat.id, 50, std::nullopt)); }
    // Files the dialog hands out by content, each as long as it says.
    void dialogHandsOut(const QList<int64_t> &lengths)
    {
        // Queues one answer of the dialog. The content is the same five bytes for each file and
        // only the stated length differs: {10, 1001} gives file0.txt and file1.txt, the second
        // over the limit without a large file being made.
        QList<PlatformFilePtr> files;
        for (qsizetype i = 0; i < lengths.size(); ++i)
            files.append(std::make_shared<ContentPlatformFile>(u"file%1.txt"_s.arg(i), "bytes", lengths[i]));
        (*_picker)->handOut.push_back(files);
    }
    // Writes a real file to copy from and returns its path; the same name again overwrites it. The
    // folder belongs to the test object, so the path stays valid for the whole test.
    QString fileAt(const QString &name)
    {
        const QString path = _dir.filePath(name);
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write("copied file");
        return path;
    }

private Q_SLOTS:
    void init()
    {
        // The fixture comes first, since the repository is built on its workspace and on alice's
        // id, and the chat is then opened through that repository.
        _f.setUp();
        _repo = std::make_unique<AttachRepository>(_f.ws(), _f.alice.id);
        _chat = _repo->openDirectSync(_f.boris.id);
        _picker.emplace();
    }
    void cleanup()
    {
        // Taken down in the reverse order of init(), so the repository is gone before the fixture
        // it was built on.
        _picker.reset();
        _repo.reset();
        // The clipboard belongs to the whole application, so its content would otherwise still be
        // there for the next test.
        QGuiApplication::clipboard()->clear();
        _f.tearDown();
    }

    void attachSendsNothingWhenAFileIsTooLarge_data()
    {
        QTest::addColumn<QList<int64_t>>("lengths");
        QTest::addColumn<bool>("sends");
        constexpr int64_t limit = AttachRepository::limit;
        QTest::newRow("one below the limit") << QList<int64_t>{limit - 1} << true;
        // The limit itself is allowed: 999 and 1000 pass, 1001 does not.
        QTest::newRow("at the limit") << QList<int64_t>{limit} << true;
        QTest::newRow("one over") << QList<int64_t>{limit + 1} << false;
        // One file over the limit holds back the whole choice, although the one of 10 bytes would
        // fit.
        QTest::newRow("one of two over") << QList<int64_t>{10, limit + 1} << false;
        // Together these are 1010 bytes, more than the limit, and still go out, because each file
        // is measured alone.
        QTest::newRow("two within") << QList<int64_t>{10, limit} << true;
    }
    void attachSendsNothingWhenAFileIsTooLarge()
    {
        QFETCH(QList<int64_t>, lengths);
        QFETCH(bool, sends);
        const QStringList picksBefore = temporaryFolders(u"vr_pick"_s);
        OpenComposer c = open();
        c.type(u"look"_s);
        dialogHandsOut(lengths);
        QCoro::waitFor(c->attachFiles());
        const QList<Message> messages = sent();
        if (sends) {
            QCOMPARE(messages.size(), 1);
            // All chosen files travel in a single message.
            QCOMPARE(messages.first().attachments.size(), lengths.size());
            QCOMPARE(messages.first().text, std::optional(u"look"_s));
            QVERIFY(c->text().isEmpty());
            QCOMPARE(_f.sounds.played, QStringList{u"sent"_s});
            QVERIFY(_f.host.snacks.isEmpty());
        } else {
            QVERIFY(messages.isEmpty());
            // The refused text stays in the field, so the user can choose again without retyping
            // it.
            QCOMPARE(c->text(), u"look"_s);
            QCOMPARE(_f.host.snacks, QStringList{::tr(u"error_file_too_large_n"_s, {{u"n"_s, formatBytes(AttachRepository::limit)}})});
        }
        // There is no send dialog on this road, and the dialog's copies are gone either way.
        QVERIFY(_f.host.sendFilesRequests.isEmpty());
        QCOMPARE(temporaryFolders(u"vr_pick"_s), picksBefore);
    }

    void attachTakesTheFieldAsCaptionAndTheReply_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<bool>("replying");
        QTest::addColumn<QString>("caption"); // empty: none
        QTest::newRow("trimmed") << u"  see this \n"_s << false << u"see this"_s;
        // Trimming leaves nothing here, and the message must then have no text at all, not an
        // empty one.
        QTest::newRow("blank: none") << u"  "_s << false << QString();
        QTest::newRow("replying") << u"here"_s << true << u"here"_s;
    }
    void attachTakesTheFieldAsCaptionAndTheReply()
    {
        QFETCH(QString, field);
        QFETCH(bool, replying);
        QFETCH(QString, caption);
        // Boris writes in each row, replying or not, so there is always a message to refer to and
        // it is the only one when its id is read below.
        QCoro::waitFor(_f.asBoris->sendText(_chat.id, u"question"_s, std::nullopt));
        OpenComposer c = open();
        _f.settle();
        const QString questionId = sent().last().id;
        if (replying)
            c->startReply(questionId);
        c.type(field);
        dialogHandsOut({5});
        QCoro::waitFor(c->attachFiles());
        const Message message = sent().last();
        QCOMPARE(message.text, caption.isEmpty() ? std::optional<QString>() : std::optional(caption));
        QCOMPARE(message.replyToId, replying ? std::optional(questionId) : std::optional<QString>());
        QVERIFY(!c->replying());
        QVERIFY(c->text().isEmpty());
    }

    void aCancelledDialogChangesNothing()
    {
        OpenComposer c = open();
        c.type(u"kept"_s);
        // No files were queued with dialogHandsOut(), so the picker has none to give.
        QCoro::waitFor(c->attachFiles());
        QVERIFY(sent().isEmpty());
        QCOMPARE(c->text(), u"kept"_s);
        QVERIFY(_f.host.snacks.isEmpty());
    }

    void aFailedAttachPutsTheCaptionBack()
    {
        OpenComposer c = open();
        c.type(u"caption"_s);
        dialogHandsOut({5});
        _repo->failSends = true;
        // The await returns normally although the send throws: attachFiles() deals with the
        // exception itself, puts the text back and shows one snack.
        QCoro::waitFor(c->attachFiles());
        QCOMPARE(c->text(), u"caption"_s);
        QCOMPARE(_f.host.snacks.size(), 1);
        QVERIFY(sent().isEmpty());
    }

    void pasteSendsFilesElseAPictureElseText_data()
    {
        QTest::addColumn<QStringList>("files"); // "gone" names a file that is not there
        QTest::addColumn<QString>("picture"); // "image": a copied picture; "broken": bytes typed PNG that are none
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("offered"); // names in the send dialog; empty: text inserted
        QTest::newRow("files and text: the files") << QStringList{u"a.txt"_s, u"b.txt"_s} << QString() << u"words"_s
                                                   << QStringList{u"a.txt"_s, u"b.txt"_s};
        QTest::newRow("a gone file is dropped") << QStringList{u"a.txt"_s, u"gone"_s} << QString() << QString()
                                                << QStringList{u"a.txt"_s};
        QTest::newRow("gone files and a picture") << QStringList{u"gone"_s} << u"image"_s << QString()
                                                  << QStringList{u"image_<ms>.png"_s};
        QTest::newRow("text only") << QStringList{} << QString() << u"pasted"_s << QStringList{};
        // Both earlier choices drop out, the file because it is missing and the picture because
        // its bytes do not decode, so the text is what remains.
        QTest::newRow("a broken picture: the text") << QStringList{u"gone"_s} << u"broken"_s << u"pasted"_s << QStringList{};
    }
    void pasteSendsFilesElseAPictureElseText()
    {
        QFETCH(QStringList, files);
        QFETCH(QString, picture);
        QFETCH(QString, text);
        QFETCH(QStringList, offered);
        // Each row is played twice, first with the send dialog cancelled, then confirmed.
        for (const bool confirmed : {false, true}) {
            // The clipboard takes ownership in setMimeData(), so each round needs a new object and
            // must not delete it.
            auto *mime = new QMimeData;
            QList<QUrl> urls;
            for (const QString &name : files)
                urls << QUrl::fromLocalFile(name == u"gone"_s ? _dir.filePath(u"gone.txt"_s) : fileAt(name));
            // Without files no URL list is set at all, so the clipboard does not offer an empty
            // one.
            if (!urls.isEmpty())
                mime->setUrls(urls);
            if (picture == u"image"_s) {
                QImage image(8, 6, QImage::Format_RGB32);
                image.fill(Qt::red);
                mime->setImageData(image);
            } else if (picture == u"broken"_s) {
                mime->setData(u"image/png"_s, "not a picture");
            }
            if (!text.isEmpty())
                mime->setText(text);
            QGuiApplication::clipboard()->setMimeData(mime);
            const QStringList pastesBefore = temporaryFolders(u"vr_paste"_s);
            // Cleared so that the request looked at below belongs to this round.
            _f.host.sendFilesRequests.clear();
            // An empty optional stands for a cancelled dialog, a string for a confirmed one with
            // that caption. The spaces around it are there to be trimmed: the message must read
            // "with words".
            _f.host.sendFilesAnswers.push_back(confirmed ? std::optional(u" with words "_s) : std::optional<QString>());

            OpenComposer c = open();
            const qsizetype before = sent().size();
            QCoro::waitFor(c->pasteClipboard());
            if (offered.isEmpty()) {
                QCOMPARE(c->text(), text);
                QVERIFY(_f.host.sendFilesRequests.isEmpty());
                QCOMPARE(temporaryFolders(u"vr_paste"_s), pastesBefore);
                // The dialog was never asked, so the queued answer is still there and would
                // otherwise be given in the next round.
                _f.host.sendFilesAnswers.clear();
                c.type(QString());
                continue;
            }
            QCOMPARE(_f.host.sendFilesRequests.size(), 1);
            QStringList names;
            // A pasted picture gets a name with a changing part, so any name of the form
            // image_….png is replaced by the fixed one used in the table.
            for (const PickedFile &file : _f.host.sendFilesRequests.first().files)
                names << (file.name.startsWith(u"image_"_s) && file.name.endsWith(u".png"_s) ? u"image_<ms>.png"_s : file.name);
            QCOMPARE(names, offered);
            QCOMPARE(_f.host.sendFilesRequests.first().limitBytes, AttachRepository::limit);
            // The field stays as it was; the picture's folder is gone, sent or not.
            QVERIFY(c->text().isEmpty());
            QCOMPARE(temporaryFolders(u"vr_paste"_s), pastesBefore);
            const QList<Message> messages = sent();
            // Cancelling adds no message and confirming adds exactly one, however many files were
            // offered.
            QCOMPARE(messages.size(), before + (confirmed ? 1 : 0));
            if (confirmed) {
                QCOMPARE(messages.last().text, std::optional(u"with words"_s));
                QCOMPARE(messages.last().attachments.size(), offered.size());
            }
        }
    }
};

VARNEL_TEST(TestComposerAttach)
#include "test_composer_attach.moc"
