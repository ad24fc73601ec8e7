// SPDX-License-Identifier: GPL-3.0-or-later
#include "test_registry.h"

#include "core/errors.h"
#include "ui/files/file_filters.h"
#include "ui/files/qt_file_dialog_picker.h"

#include <QTest>

using Filters = QList<FileFilter>;
// QTest columns carry their values as QVariant, so both types are declared to the meta-type
// system. The macro has to stand outside any namespace and before the first column that uses the
// type.
Q_DECLARE_METATYPE(FileFilter)
Q_DECLARE_METATYPE(FileType)

namespace {

// The label lists the patterns with commas, the pattern string with semicolons. Several rows share
// this filter, so a change to the video extensions is made once.
const FileFilter videos{QStringLiteral("Videos (*.avi,*.flv,*.mkv,*.mov,*.mp4,*.mpeg,*.webm,*.wmv)"),
                        QStringLiteral("*.avi;*.flv;*.mkv;*.mov;*.mp4;*.mpeg;*.webm;*.wmv")};

} // namespace

// Checks the rules around a file dialog without opening one: which filters a file type gives,
// which default extension is added, which suggested names are refused, and how a filter is
// rewritten for Qt. The functions under test are called directly with plain values, and refusals
// are expected as an ArgumentError with an exact message.
class TestFileFilters : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Media is two rows, videos then images, and its images have no webp; image's have.
    void filterRows_data()
    {
        QTest::addColumn<FileType>("type");
        QTest::addColumn<QStringList>("extensions");
        QTest::addColumn<Filters>("expected");
        QTest::newRow("any") << FileType::Any << QStringList()
                             << Filters{{QStringLiteral("All Files (*.*)"), QStringLiteral("*.*")}};
        QTest::newRow("media") << FileType::Media << QStringList()
                               << Filters{videos,
                                          {QStringLiteral("Images (*.bmp,*.gif,*.jpeg,*.jpg,*.png)"),
                                           QStringLiteral("*.bmp;*.gif;*.jpeg;*.jpg;*.png")}};
        QTest::newRow("image") << FileType::Image << QStringList()
                               << Filters{{QStringLiteral("Images (*.bmp,*.gif,*.jpeg,*.jpg,*.png,*.webp)"),
                                           QStringLiteral("*.bmp;*.gif;*.jpeg;*.jpg;*.png;*.webp")}};
        QTest::newRow("video") << FileType::Video << QStringList() << Filters{videos};
        QTest::newRow("audio") << FileType::Audio << QStringList()
                               << Filters{{QStringLiteral("Audio (*.aac,*.midi,*.mp3,*.ogg,*.wav,*.m4a)"),
                                           QStringLiteral("*.aac;*.midi;*.mp3;*.ogg;*.wav;*.m4a")}};
        // The extensions keep the order in which they were given: mp4 stays before gif.
        QTest::newRow("custom mp4 gif") << FileType::Custom << QStringList{"mp4", "gif"}
                                        << Filters{{QStringLiteral("Files (*.mp4,*.gif)"), QStringLiteral("*.mp4;*.gif")}};
        QTest::newRow("custom one") << FileType::Custom << QStringList{"pdf"}
                                    << Filters{{QStringLiteral("Files (*.pdf)"), QStringLiteral("*.pdf")}};
        // Only the custom type looks at the list; here "pdf" changes nothing and the videos come
        // back.
        QTest::newRow("extensions ignored unless custom") << FileType::Video << QStringList{"pdf"} << Filters{videos};
    }
    void filterRows()
    {
        QFETCH(FileType, type);
        QFETCH(QStringList, extensions);
        QFETCH(Filters, expected);
        QCOMPARE(filtersFor(type, extensions), expected);
    }

    void customWithoutExtensionsIsRefused()
    {
        try {
            filtersFor(FileType::Custom, {});
            // Reached only if the call above did not throw. QFAIL returns from the test function
            // rather than throwing, so the handler below does not swallow it.
            QFAIL("custom without extensions was accepted");
        } catch (const ArgumentError &e) {
            QCOMPARE(e.message(),
                     QStringLiteral("If type is set to FileType.custom, allowedExtensions cannot be null or empty."));
        }
    }

    void typeTexts()
    {
        const QList<std::pair<FileType, QString>> table = {
            {FileType::Any, "FileType.any"},     {FileType::Media, "FileType.media"},
            {FileType::Image, "FileType.image"}, {FileType::Video, "FileType.video"},
            {FileType::Audio, "FileType.audio"}, {FileType::Custom, "FileType.custom"}};
        for (const auto &[type, text] : table)
            QCOMPARE(fileTypeText(type), text);
    }

    void defaultExtension_data()
    {
        QTest::addColumn<QStringList>("allowed");
        QTest::addColumn<std::optional<QString>>("fileName");
        QTest::addColumn<std::optional<QString>>("expected");
        const std::optional<QString> none;
        QTest::newRow("from the name") << QStringList() << std::optional<QString>("report.pdf") << std::optional<QString>("pdf");
        // Only the part after the last dot counts, so this gives "gz" and not "tar.gz".
        QTest::newRow("last dot") << QStringList() << std::optional<QString>("backup.tar.gz") << std::optional<QString>("gz");
        QTest::newRow("no dot") << QStringList() << std::optional<QString>("README") << none;
        // Nothing follows the dot, and the result is no extension at all rather than an empty one.
        QTest::newRow("dot at the end") << QStringList() << std::optional<QString>("report.") << none;
        // The only dot is the first character, which marks a hidden file, so "profile" is not
        // taken as an extension.
        QTest::newRow("hidden file") << QStringList() << std::optional<QString>(".profile") << none;
        QTest::newRow("no name") << QStringList() << none << none;
        // A list of allowed extensions takes precedence over the name: its first entry, "zip", is
        // used although the name ends in "pdf".
        QTest::newRow("allowed first wins") << QStringList{"zip", "7z"} << std::optional<QString>("report.pdf")
                                            << std::optional<QString>("zip");
    }
    void defaultExtension()
    {
        QFETCH(QStringList, allowed);
        QFETCH(std::optional<QString>, fileName);
        QFETCH(std::optional<QString>, expected);
        QCOMPARE(resolveDefaultExtension(allowed, fileName), expected);
    }

    // Each of the nine characters Windows refuses in names, and names that pass.
    void suggestedNames()
    {
        for (const QChar c : QStringLiteral("<>:/\\|?*\"")) {
            // Puts the character in the middle of an otherwise plain name, for example "a<b.txt",
            // so it alone can be the reason for the refusal.
            const QString name = QStringLiteral("a") + c + QStringLiteral("b.txt");
            try {
                checkSuggestedFileName(name);
                QFAIL(qPrintable(name + " was accepted"));
            } catch (const ArgumentError &e) {
                QCOMPARE(e.message(), QStringLiteral("Reserved characters may not be used in file names."));
            }
        }
        // A percent sign, a space, parentheses, letters outside ASCII and an empty name are all
        // accepted. Passing means not throwing, so there is no result to compare.
        for (const QString &name : {QStringLiteral("50% off.pdf"), QStringLiteral("отчёт (1).txt"), QString()})
            checkSuggestedFileName(name);
    }

    // Qt reads patterns between the parentheses split at spaces, so the commas must go.
    void qtNameFilters_data()
    {
        QTest::addColumn<FileFilter>("filter");
        QTest::addColumn<QString>("expected");
        // In Qt "*.*" would match only names that contain a dot, so the filter for any file
        // becomes "*", and a file such as README is listed too.
        QTest::newRow("any shows files without a dot") << filtersFor(FileType::Any).first() << "All Files (*)";
        // The patterns "*.mp4,*.gif" turn into "*.mp4 *.gif", while the name before the
        // parentheses stays as it is.
        QTest::newRow("custom") << filtersFor(FileType::Custom, {"mp4", "gif"}).first() << "Files (*.mp4 *.gif)";
        QTest::newRow("videos") << videos << "Videos (*.avi *.flv *.mkv *.mov *.mp4 *.mpeg *.webm *.wmv)";
    }
    void qtNameFilters()
    {
        QFETCH(FileFilter, filter);
        QFETCH(QString, expected);
        QCOMPARE(QtFileDialogPicker::qtNameFilter(filter), expected);
    }
};

VARNEL_TEST(TestFileFilters)
#include "test_file_filters.moc"
