// SPDX-License-Identifier: GPL-3.0-or-later
#include "recording_ui_host.h"
#include "test_files.h"
#include "test_registry.h"

#include "i18n.h"
#include "ui/chat/attachment_opener.h"

#include <QCoro/QCoroTask>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using Outcome = AttachmentOpener::Outcome;

// Outcome is the type of a column in answersToTheQuestion_data(). Qt Test keeps table cells by
// metatype, so the enum is declared to the metatype system before any test uses it.
Q_DECLARE_METATYPE(Outcome)

// Opening received files: documents open on one click; programs and scripts ask first and
// offer to save instead; cancelling does nothing at all.
class TestAttachmentOpener : public QObject
{
    Q_OBJECT

    QTemporaryDir _dir;
    // The URLs handed to the handler that init() installs, in order. The list is cleared before
    // each test, so its size is the number of opens in that one test.
    QList<QUrl> _opened;
    QStringList _saved; // "source -> suggested name"

    // Builds the save step given to the opener. It notes both arguments in _saved and answers with
    // a fixed path, without copying a file.
    AttachmentOpener::SaveAs recordingSaveAs()
    {
        // The strings are taken by value, so the coroutine frame owns them. The captured this
        // lives in the closure instead: a co_await added here would need the closure to stay alive
        // until the coroutine resumes.
        return [this](QString source, QString suggested) -> QCoro::Task<std::optional<QString>> {
            _saved << source + u" -> "_s + suggested;
            co_return _dir.filePath(u"copy"_s);
        };
    }
    // Writes the same bytes whatever the name is, so a different outcome between deck.pdf and
    // tool.exe can come from the names alone.
    QString file(const QString &name)
    {
        const QString path = _dir.filePath(name);
        writeTestFile(path, "MZ not really a program");
        return path;
    }

private Q_SLOTS:
    // Waits for the English texts before the first test, since the tests compare the options and
    // the snack with ::tr().
    void initTestCase() { QCoro::waitFor(I18n::instance().load(u"en"_s)); }
    void init()
    {
        _opened.clear();
        _saved.clear();
        // Takes the place of the system's opener, so no real application starts. Returning true
        // reports that the URL was opened.
        system_open::setHandler([this](const QUrl &url) {
            _opened.append(url);
            return true;
        });
    }
    // The handler captures this, so it is removed after each test and cannot be called once the
    // test object is gone.
    void cleanup() { system_open::setHandler({}); }

    void knowsProgramsAndScriptsByName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("risky");
        // Besides plain extensions the rows cover mixed case, a double extension and a trailing
        // dot or blank, which Windows drops from file names: "trail.exe." would end up as
        // "trail.exe". Each row is named after its file, so a failure shows which name was
        // misjudged.
        for (const char *name : {"setup.exe", "run.BAT", "a.cmd", "x.com", "pkg.msi", "s.ps1", "v.vbs", "w.js",
                                 "app.jar", "link.lnk", "saver.scr", "page.hta", "keys.reg", "panel.cpl",
                                 "snap.msc", "old.pif", "job.wsf", "report.pdf.exe", "Invoice.PDF.ExE",
                                 "trail.exe.", "blank.exe ", "web.url", "help.chm"})
            QTest::newRow(name) << QString::fromUtf8(name) << true;
        // The near misses: "exe" has no dot and so no extension, "setup.exe.txt" ends in a
        // harmless one, and "x.json" merely begins like ".js".
        for (const char *name : {"report.pdf", "photo.jpg", "notes.txt", "exe", "archive.zip", "setup.exe.txt",
                                 "readme", "x.json", ".bashrc"})
            QTest::newRow(name) << QString::fromUtf8(name) << false;
    }
    void knowsProgramsAndScriptsByName()
    {
        QFETCH(QString, name);
        QFETCH(bool, risky);
        QCOMPARE(AttachmentOpener::isRisky(name), risky);
    }

    void opensDocumentsAtOnce()
    {
        // No answer is queued for this host, as a document must open without a question.
        RecordingUiHost host;
        AttachmentOpener opener(&host, recordingSaveAs());
        const QString path = file(u"deck.pdf"_s);
        QCOMPARE(QCoro::waitFor(opener.open(path, u"deck.pdf"_s)), Outcome::opened);
        QCOMPARE(_opened, QList<QUrl>{QUrl::fromLocalFile(path)});
        QVERIFY(host.snacks.isEmpty());
    }

    // A harmless display name does not hide a program stored under another name, nor the reverse.
    void asksForProgramsWhateverTheOtherNameSays()
    {
        RecordingUiHost host;
        // An empty answer is a dismissed question. Outcome::cancelled below therefore shows that
        // the question was asked; a file taken for a document would have been opened.
        host.chooseAnswers.push_back(std::nullopt);
        AttachmentOpener opener(&host, recordingSaveAs());
        QCOMPARE(QCoro::waitFor(opener.open(file(u"tool.exe"_s), u"tool.pdf"_s)), Outcome::cancelled);
        QVERIFY(_opened.isEmpty());
    }

    // The answer is an index into the options shown. Without a save step the list is one shorter
    // and the indexes shift: 1 means "open anyway" with the step, but "cancel" without it.
    void answersToTheQuestion_data()
    {
        QTest::addColumn<bool>("withSave");
        QTest::addColumn<int>("answer"); // -1: dismissed
        QTest::addColumn<Outcome>("outcome");
        QTest::addColumn<bool>("opened");
        QTest::addColumn<bool>("saved");
        QTest::newRow("save") << true << 0 << Outcome::saved << false << true;
        QTest::newRow("open anyway") << true << 1 << Outcome::opened << true << false;
        QTest::newRow("cancel") << true << 2 << Outcome::cancelled << false << false;
        QTest::newRow("dismissed") << true << -1 << Outcome::cancelled << false << false;
        QTest::newRow("no save step: open") << false << 0 << Outcome::opened << true << false;
        QTest::newRow("no save step: cancel") << false << 1 << Outcome::cancelled << false << false;
    }
    void answersToTheQuestion()
    {
        QFETCH(bool, withSave);
        QFETCH(int, answer);
        QFETCH(Outcome, outcome);
        QFETCH(bool, opened);
        QFETCH(bool, saved);
        RecordingUiHost host;
        // The answer is queued before open() runs, because the question is asked inside that call.
        // The table's -1 becomes an empty optional.
        host.chooseAnswers.push_back(answer < 0 ? std::nullopt : std::optional<int>(answer));
        // A default-constructed SaveAs is an empty function, and the opener then leaves out the
        // save option.
        AttachmentOpener opener(&host, withSave ? recordingSaveAs() : AttachmentOpener::SaveAs());
        const QString path = file(u"report.pdf.exe"_s);
        QCOMPARE(QCoro::waitFor(opener.open(path, u"report.pdf.exe"_s)), outcome);
        QCOMPARE(host.chooses.size(), 1);
        const QStringList options = withSave
            ? QStringList{::tr(u"save_as"_s), ::tr(u"open_anyway"_s), ::tr(u"cancel"_s)}
            : QStringList{::tr(u"open_anyway"_s), ::tr(u"cancel"_s)};
        // The order is compared as well as the texts, since the answer is a position in this list.
        QCOMPARE(host.chooses.first().second, options);
        QVERIFY(host.chooses.first().first.contains(u"report.pdf.exe"_s));
        QCOMPARE(_opened.size(), opened ? 1 : 0);
        // The save step gets the full path as its source and the bare display name as its
        // suggestion.
        QCOMPARE(_saved, saved ? QStringList{path + u" -> report.pdf.exe"_s} : QStringList{});
    }

    void missingFileSaysSoAndOpensNothing()
    {
        RecordingUiHost host;
        AttachmentOpener opener(&host);
        // The path is inside _dir, but no test writes gone.pdf, so the opener meets a file that
        // does not exist.
        QCOMPARE(QCoro::waitFor(opener.open(_dir.filePath(u"gone.pdf"_s), u"gone.pdf"_s)), Outcome::failed);
        QVERIFY(_opened.isEmpty());
        QCOMPARE(host.snacks, QStringList{::tr(u"error_file_missing"_s)});
    }
};

VARNEL_TEST(TestAttachmentOpener)
#include "test_attachment_opener.moc"
