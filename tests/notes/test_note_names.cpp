// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/models.h"
#include "notes/note_names.h"
#include "test_registry.h"

#include <QTest>

#include <cmath>
#include <limits>

using notes::encodeWave;
using notes::levelFromDbfs;

namespace {

// Goes through levelFromDbfs, so the rows written in dBFS test the conversion and the encoding
// together. Order is kept because a wave is laid out in the order of its levels.
QList<double> levelsOfDbfs(std::initializer_list<double> dbfs)
{
    QList<double> levels;
    for (const double db : dbfs)
        levels.append(levelFromDbfs(db));
    return levels;
}

// Sets just the name and the MIME type. The other fields stay at their defaults, so a reader has
// nothing else to judge by.
Attachment named(const QString &name, const QString &mime)
{
    Attachment attachment;
    attachment.name = name;
    attachment.mime = mime;
    return attachment;
}

} // namespace

// Checks both directions of the naming scheme: levels become letters, letters sit in a file name,
// and the readers take duration and wave back out. The alphabet has 32 steps, A to Z for 0 to 25
// and a to f for 26 to 31, and a written wave is either empty or 48 letters long. Qt Test runs a
// slot once per row of the _data slot that shares its name.
class TestNoteNames : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void wavesOfCollectedLevels_data()
    {
        QTest::addColumn<QList<double>>("levels");
        QTest::addColumn<QString>("wave");
        QList<double> ramp;
        // 96 values from 0 to 1 inclusive, exactly two for each of the 48 buckets. The divisor
        // must be a double: integer division would give 0 for all but the last.
        for (int i = 0; i < 96; ++i)
            ramp.append(i / 95.0);
        const double nan = std::numeric_limits<double>::quiet_NaN();

        // Nothing measured gives an empty wave, which stays distinct from silence, a run of "A".
        QTest::newRow("none") << QList<double>() << QString();
        // Fewer levels than buckets are stretched: 48 / 3 gives each level 16 letters. 0.5 * 31 =
        // 15.5 rounds to 16, "Q", and 1 * 31 = 31 is "f".
        QTest::newRow("three levels spread over the buckets")
            << QList<double> { 0, 0.5, 1 } << QStringLiteral("AAAAAAAAAAAAAAAAQQQQQQQQQQQQQQQQffffffffffffffff");
        QTest::newRow("one event at -25 dBFS") << levelsOfDbfs({ -25 }) << QString(48, u'Q');
        // Bucket 2 shows that the higher value wins: it holds 4/95 and 5/95, which scale to 1.31
        // and 1.63, so the higher gives 2, "C", where the lower would give "B".
        QTest::newRow("96 levels: each bucket the higher of two")
            << ramp << QStringLiteral("ABCCDEEFGGHIIJJKLLMNNOPPQRRSTTUVVWXXYYZaabccdeef");
        // -50 dBFS maps to 0 and 0 dBFS to 1, with clamping beyond. So -40 is 0.2, times 31 is
        // 6.2, "G", and -10 is 0.8, giving 24.8, "Z". 48 does not divide by 5, hence runs of 10,
        // 10, 9, 10 and 9.
        QTest::newRow("-60, +3, -10, -40, -49.2 dBFS")
            << levelsOfDbfs({ -60, 3, -10, -40, -49.2 }) << QStringLiteral("AAAAAAAAAAffffffffffZZZZZZZZZGGGGGGGGGGAAAAAAAAA");
        // Every ordering comparison with NaN is false, so a plain clamp can let it through; here
        // it has to come out as the lowest letter.
        QTest::newRow("out of range and NaN are clamped") << QList<double> { -0.5, 1.7, nan }
                                                          << QString(16, u'A') + QString(16, u'f') + QString(16, u'A');
        // round(15.5) goes away from zero: 0.5 exactly gives index 16, "Q".
        QTest::newRow("half steps round away from zero") << QList<double> { 15.5 / 31 } << QString(48, u'Q');
    }

    void wavesOfCollectedLevels()
    {
        QFETCH(QList<double>, levels);
        QFETCH(QString, wave);
        QCOMPARE(encodeWave(levels), wave);
    }

    void voiceNoteNamesCarryTimeAndWave_data()
    {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<QList<double>>("levels");
        QTest::addColumn<QString>("name");
        QTest::newRow("3.2 s at -25 dBFS") << qint64(3200) << levelsOfDbfs({ -25, -25, -25 })
                                           << QStringLiteral("voice_3200_") + QString(48, u'Q') + QStringLiteral(".m4a");
        // The underscore after the duration stays even with no wave behind it, because the reader
        // expects it there.
        QTest::newRow("no level keeps the separator") << qint64(850) << QList<double>() << QStringLiteral("voice_850_.m4a");
    }

    void voiceNoteNamesCarryTimeAndWave()
    {
        QFETCH(qint64, ms);
        QFETCH(QList<double>, levels);
        QFETCH(QString, name);
        QCOMPARE(notes::voiceNoteName(ms, levels), name);
        // What one client writes, the readers take back letter for letter.
        const auto info = notes::voiceInfo(name);
        // Has to come before the dereferences below: a failed QVERIFY leaves the slot, so an empty
        // optional is not read.
        QVERIFY(info);
        QCOMPARE(info->durationMs, ms);
        // Just the count is compared, since letters are coarser than levels: 0.5 is written as "Q"
        // and reads back as 16/31, about 0.516.
        QCOMPARE(info->wave.size(), levels.isEmpty() ? 0 : 48);
    }

    void voiceNamesRead_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("read");
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<QList<double>>("wave");
        // A letter reads as its index over 31, so "A" is 0 and "B" is 1/31. The reader does not
        // insist on the 48 letters the writer produces.
        QTest::newRow("two letters") << QStringLiteral("voice_12_AB.m4a") << true << qint64(12) << QList<double> { 0, 1.0 / 31 };
        QTest::newRow("no wave, wav") << QStringLiteral("voice_0_.wav") << true << qint64(0) << QList<double>();
        QTest::newRow("aac") << QStringLiteral("voice_5_f.aac") << true << qint64(5) << QList<double> { 1 };
        QTest::newRow("ogg") << QStringLiteral("voice_5_f.ogg") << true << qint64(5) << QList<double> { 1 };
        // "a" follows "Z", which is 25, so it reads as 26/31.
        QTest::newRow("opus") << QStringLiteral("voice_5_a.opus") << true << qint64(5) << QList<double> { 26.0 / 31 };
        // The longest wave that is read; the row with 97 letters below is refused.
        QTest::newRow("96 letters") << QStringLiteral("voice_7_") + QString(96, u'A') + QStringLiteral(".m4a") << true << qint64(7)
                                    << QList<double>(96, 0.0);
        // The longest duration that is read. Ten digits are refused for their count, as the value
        // would still fit a qint64.
        QTest::newRow("nine digits") << QStringLiteral("voice_999999999_.m4a") << true << qint64(999999999) << QList<double>();

        // In the refused rows the duration and the wave are fillers: the test returns before
        // comparing them.
        const QList<double> none;
        QTest::newRow("upper-case extension") << QStringLiteral("voice_12_AB.M4A") << false << qint64(0) << none;
        // "g" is the first letter past the end of the alphabet, which stops at "f" for 31.
        QTest::newRow("letter g") << QStringLiteral("voice_12_AgB.m4a") << false << qint64(0) << none;
        QTest::newRow("letter z") << QStringLiteral("voice_12_z.m4a") << false << qint64(0) << none;
        QTest::newRow("97 letters") << QStringLiteral("voice_7_") + QString(97, u'A') + QStringLiteral(".m4a") << false << qint64(0) << none;
        QTest::newRow("ten digits") << QStringLiteral("voice_1234567890_AB.m4a") << false << qint64(0) << none;
        // In Perl-style patterns "$" also matches just before a final newline, so a pattern that
        // ends in it would accept this name.
        QTest::newRow("trailing newline") << QStringLiteral("voice_12_AB.m4a\n") << false << qint64(0) << none;
        QTest::newRow("leading text") << QStringLiteral("my voice_12_AB.m4a") << false << qint64(0) << none;
        QTest::newRow("upper-case prefix") << QStringLiteral("Voice_12_AB.m4a") << false << qint64(0) << none;
        // Arabic-Indic digits count as digits in Unicode, so a test such as QChar::isDigit() would
        // accept them.
        QTest::newRow("non-ASCII digits") << QStringLiteral("voice_\u0661\u0662_AB.m4a") << false << qint64(0) << none;
        // The wave may be empty, the duration may not.
        QTest::newRow("no duration") << QStringLiteral("voice__AB.m4a") << false << qint64(0) << none;
        QTest::newRow("other extension") << QStringLiteral("voice_12_AB.mp3") << false << qint64(0) << none;
    }

    void voiceNamesRead()
    {
        QFETCH(QString, name);
        QFETCH(bool, read);
        QFETCH(qint64, ms);
        QFETCH(QList<double>, wave);
        // The MIME type plays no part: an octet stream under a voice name is a voice note.
        const auto info = notes::voiceInfo(named(name, QStringLiteral("application/octet-stream")));
        // Compared before the early return, so a valid name that is refused fails here and does
        // not slip out as a pass.
        QCOMPARE(info.has_value(), read);
        if (!info)
            return;
        QCOMPARE(info->durationMs, ms);
        // The sizes must agree before the loop, which indexes the wave that was read by the
        // expected length.
        QCOMPARE(info->wave.size(), wave.size());
        // A tolerance is used because most fractions of 31 have no exact binary form.
        for (qsizetype i = 0; i < wave.size(); ++i)
            QVERIFY2(std::abs(info->wave[i] - wave[i]) < 1e-12, qPrintable(QString::number(i)));
    }

    // Round names carry a duration of at most nine digits and a lower-case extension, with no wave
    // and no second underscore.
    void roundNamesRead_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("read");
        QTest::addColumn<qint64>("ms");
        QTest::newRow("mp4") << QStringLiteral("round_1500.mp4") << true << qint64(1500);
        QTest::newRow("mov") << QStringLiteral("round_800.mov") << true << qint64(800);
        QTest::newRow("webm") << QStringLiteral("round_60000.webm") << true << qint64(60000);
        QTest::newRow("upper-case extension") << QStringLiteral("round_1500.MP4") << false << qint64(0);
        QTest::newRow("mkv") << QStringLiteral("round_1500.mkv") << false << qint64(0);
        QTest::newRow("ten digits") << QStringLiteral("round_1234567890.mp4") << false << qint64(0);
        QTest::newRow("trailing newline") << QStringLiteral("round_1500.mp4\n") << false << qint64(0);
        QTest::newRow("no extension") << QStringLiteral("round_1500") << false << qint64(0);
        QTest::newRow("no duration") << QStringLiteral("round_.mp4") << false << qint64(0);
        QTest::newRow("non-ASCII digits") << QStringLiteral("round_\u0661\u0665.mp4") << false << qint64(0);
    }

    void roundNamesRead()
    {
        QFETCH(QString, name);
        QFETCH(bool, read);
        QFETCH(qint64, ms);
        // Looked at by name alone, whatever the type says.
        const Attachment attachment = named(name, QStringLiteral("text/plain"));
        // isRound() and roundInfo() must give the same answer for a name, so both are held to the
        // same column.
        QCOMPARE(notes::isRound(attachment), read);
        const auto duration = notes::roundInfo(attachment);
        QCOMPARE(duration.has_value(), read);
        if (duration)
            QCOMPARE(*duration, ms);
    }

    void roundNamesFollowTheCameraFile_data()
    {
        QTest::addColumn<QString>("cameraFile");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("mime");
        QTest::newRow("mp4") << QStringLiteral("/tmp/vr_round/cam_1.mp4") << QStringLiteral("round_1234.mp4") << QStringLiteral("video/mp4");
        // The extension is lower-cased on the way into the name; kept as "MOV" it would be refused
        // by the round reader, which is case-sensitive.
        QTest::newRow(".MOV") << QStringLiteral("/tmp/vr_round/CAM.MOV") << QStringLiteral("round_1234.mov") << QStringLiteral("video/quicktime");
        // Without an extension both the name and the type fall back to MP4.
        QTest::newRow("no extension") << QStringLiteral("/tmp/vr_round/cam") << QStringLiteral("round_1234.mp4") << QStringLiteral("video/mp4");
        // The name follows the file while the type stays video/mp4, so the two are decided
        // separately.
        QTest::newRow("webm") << QStringLiteral("/tmp/cam.webm") << QStringLiteral("round_1234.webm") << QStringLiteral("video/mp4");
    }

    void roundNamesFollowTheCameraFile()
    {
        QFETCH(QString, cameraFile);
        QFETCH(QString, name);
        QFETCH(QString, mime);
        QCOMPARE(notes::roundNoteName(1234, cameraFile), name);
        QCOMPARE(notes::roundNoteMime(cameraFile), mime);
    }
};

// A Q_OBJECT class declared in a .cpp file needs its .moc included after the class, as below.
VARNEL_TEST(TestNoteNames)
#include "test_note_names.moc"
