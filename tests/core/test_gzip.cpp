// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/errors.h"
#include "core/gzip.h"
#include "test_registry.h"

#include <QTest>

#include <zlib.h>

#include <random>

namespace {

// Far beyond what the samples inflate to.
constexpr qsizetype roomy = qsizetype(1) << 30;

// Text that compresses, then bytes that do not: both kinds of block.
QByteArray sample()
{
    QByteArray data;
    for (int i = 0; i < 4000; ++i)
        data += "message " + QByteArray::number(i) + " see you at the station, caf\xc3\xa9 \xf0\x9f\x91\x8d\n";
    // The fixed seed gives the same bytes on every run, so a failure can be repeated.
    std::mt19937 rng(7);
    for (int i = 0; i < 300'000; ++i)
        data += char(rng());
    return data;
}

// What any other gzip reader makes of the stream.
QByteArray inflateWithZlib(const QByteArray &stream)
{
    z_stream z {};
    // 15 asks for the largest window, 32 KiB, and adding 16 tells zlib to expect a gzip header and
    // trailer, which it then checks as well.
    inflateInit2(&z, 15 + 16);
    // The stream is inflated in a single call, so the whole result has to fit. The sample stays
    // under 500,000 bytes, well within these 4 MiB.
    QByteArray out(4 << 20, Qt::Uninitialized);
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(stream.constData()));
    z.avail_in = uInt(stream.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = uInt(out.size());
    const int status = inflate(&z, Z_FINISH);
    // Anything but a complete stream gives an empty array, which can never equal the sample, so
    // the caller's comparison fails.
    out.resize(status == Z_STREAM_END ? qsizetype(z.total_out) : 0);
    inflateEnd(&z);
    return out;
}

} // namespace

// Checks compression in pieces against compression in one call and against zlib itself, then what
// decompress refuses: input that is not exactly one intact gzip member, and output larger than the
// caller allows. Both refusals come back as an empty optional, not as an exception.
class TestGzip : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void piecesGiveTheWholeStream_data()
    {
        QTest::addColumn<qsizetype>("pieceSize");
        QTest::newRow("1 byte") << qsizetype(1);
        QTest::newRow("1000 bytes") << qsizetype(1000);
        QTest::newRow("just over the output step") << qsizetype((1 << 16) + 3);
        // Larger than the sample, so the loop runs once and adds everything.
        QTest::newRow("one piece") << qsizetype(1 << 30);
    }
    void piecesGiveTheWholeStream()
    {
        QFETCH(qsizetype, pieceSize);
        const QByteArray data = sample();
        QByteArray out = "kept";
        gzip::Compressor compressor(out, 6);
        for (qsizetype at = 0; at < data.size(); at += pieceSize)
            compressor.add(data.constData() + at, std::min(pieceSize, data.size() - at));
        compressor.finish();
        QVERIFY(out.startsWith("kept"));
        const QByteArray stream = out.mid(4);
        // The stream must not depend on how the input was cut, as long as the level is the same.
        // Reading it with zlib as well catches a mistake that compress and decompress might share.
        QCOMPARE(stream, gzip::compress(data, 6));
        QCOMPARE(inflateWithZlib(stream), data);
        QCOMPARE(gzip::decompress(stream, roomy), std::optional<QByteArray>(data));
        QVERIFY_THROWS_EXCEPTION(StateError, compressor.add("x", 1));
    }

    void emptyInput()
    {
        const QByteArray stream = gzip::compress(QByteArray());
        // Empty data still makes a real stream, which decompresses to an empty array. That differs
        // from input of no bytes at all, which is refused below.
        QCOMPARE(gzip::decompress(stream, roomy), std::optional<QByteArray>(QByteArray()));
    }

    void decompressTakesOneIntactMember_data()
    {
        QTest::addColumn<QByteArray>("input");
        const QByteArray good = gzip::compress("hello hello hello");
        QByteArray flipped = good;
        flipped[flipped.size() / 2] = char(flipped[flipped.size() / 2] ^ 0x40);
        QByteArray badCheck = good;
        // A gzip member ends in 8 bytes, the CRC-32 and then the length, each with its lowest byte
        // first. Counted from the end, 6 falls in the checksum and 1 is the top byte of the
        // length.
        badCheck[badCheck.size() - 6] = char(badCheck[badCheck.size() - 6] ^ 1);
        QByteArray hugeLength = good;
        hugeLength[hugeLength.size() - 1] = char(0xff); // the trailer claims about 4 GiB
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("wrong length") << hugeLength;
        QTest::newRow("not gzip") << QByteArray("hello hello hello");
        // Takes off just the length field; the data and its checksum are still whole.
        QTest::newRow("cut before its end") << good.chopped(4);
        QTest::newRow("a byte after the member") << good + 'x';
        // The gzip format allows members in a row, but this reader takes only one.
        QTest::newRow("two members") << good + good;
        QTest::newRow("damaged") << flipped;
        QTest::newRow("wrong checksum") << badCheck;
    }
    void decompressTakesOneIntactMember()
    {
        QFETCH(QByteArray, input);
        QCOMPARE(gzip::decompress(input, roomy), std::optional<QByteArray>());
    }

    // A small stream that inflates a thousandfold: refused past the caller's bound, also when
    // its trailer understates the length.
    void outputIsBounded_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<qsizetype>("maxSize");
        QTest::addColumn<bool>("accepted");
        constexpr qsizetype inflated = qsizetype(16) << 20;
        const QByteArray bomb = gzip::compress(QByteArray(inflated, ' '));
        // Makes sure that the input really is tiny: below 33,555 bytes for 16 MiB of spaces.
        QVERIFY(bomb.size() < inflated / 500);
        QByteArray understated = bomb;
        // 16 MiB is 0x01000000, stored as 00 00 00 01, so clearing the last byte makes the whole
        // field 0.
        understated[understated.size() - 1] = 0; // the trailer claims 0 bytes, not 16 MiB
        QTest::newRow("exactly the bound") << bomb << inflated << true;
        QTest::newRow("a byte over the bound") << bomb << inflated - 1 << false;
        QTest::newRow("far over the bound") << bomb << qsizetype(1 << 20) << false;
        // The bound is roomy here, so only the mismatch with the trailer can cause the refusal.
        QTest::newRow("trailer understates") << understated << roomy << false;
        QTest::newRow("empty stream, no room") << gzip::compress(QByteArray()) << qsizetype(0) << true;
        QTest::newRow("one byte, no room") << gzip::compress("x") << qsizetype(0) << false;
    }
    void outputIsBounded()
    {
        QFETCH(QByteArray, input);
        QFETCH(qsizetype, maxSize);
        QFETCH(bool, accepted);
        const std::optional<QByteArray> out = gzip::decompress(input, maxSize);
        QCOMPARE(out.has_value(), accepted);
        if (out)
            QVERIFY(out->size() <= maxSize);
    }
};

VARNEL_TEST(TestGzip)
#include "test_gzip.moc"
