// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/gst_runtime.h"
#include "media/level_reading.h"
#include "notes/note_names.h"
#include "media/task_result.h"
#include "test_registry.h"
#include "test_tone.h"

#include <QTest>

#include <gst/gst.h>

#include <cmath>
#include <limits>
#include <memory>

namespace {

// Checks the chain from a level structure to a dBFS reading, on to a level from 0 to 1, and
// finally to a letter repeated 48 times. levelWithPeaks builds structures by hand for the edge
// cases, while measureTone runs a real pipeline and returns the peak and RMS of its last reading.
// The last test joins the two halves by encoding both figures of one tone. These constants stand
// for silence and for an unusable reading.
constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

// A `level` message's structure as the element builds it: one double per channel.
std::unique_ptr<GstStructure, decltype(&gst_structure_free)> levelWithPeaks(const QList<double> &peaks)
{
    // GLib marks GValueArray as deprecated, but the level element still delivers its channels in
    // one.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    GValueArray *array = g_value_array_new(guint(peaks.size()));
    for (const double peak : peaks) {
        GValue value = G_VALUE_INIT;
        g_value_init(&value, G_TYPE_DOUBLE);
        g_value_set_double(&value, peak);
        // The array copies the value, so the local one is unset on every pass.
        g_value_array_append(array, &value);
        g_value_unset(&value);
    }
    // The structure gets its own copy of the array, which is why the array can be freed next.
    GstStructure *structure = gst_structure_new("level", "peak", g_value_array_get_type(), array, nullptr);
    g_value_array_free(array);
    G_GNUC_END_IGNORE_DEPRECATIONS
    return { structure, &gst_structure_free };
}

struct Measured
{
    // Starting from silence makes a run without readings fail the comparisons with -25 and -28.
    double peak = -inf;
    double rms = -inf;
};

// Runs a level element over a few intervals of a test tone and keeps the last reading.
// Float samples, as the voice recorder measures them: 16 bits would shave the peak to -25.003.
Measured measureTone()
{
    GError *error = nullptr;
    // The interval is in nanoseconds, so a reading is due every 60 ms. num-buffers ends the
    // stream, and that end is what stops the loop below.
    GstElement *pipeline = gst_parse_launch(
        (toneAtMinus25DbfsPeak(false) + QStringLiteral(" num-buffers=20 ! audio/x-raw,format=F32LE,rate=44100,channels=1 ! "
                                                        "level interval=60000000 post-messages=true ! fakesink"))
            .toUtf8()
            .constData(),
        &error);
    g_clear_error(&error);
    Measured measured;
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBus *bus = gst_element_get_bus(pipeline);
    // Five seconds without a message yields null and ends the loop, so a stalled pipeline cannot
    // hang the test.
    while (GstMessage *message = gst_bus_timed_pop_filtered(bus, 5 * GST_SECOND,
                                                            GstMessageType(GST_MESSAGE_ELEMENT | GST_MESSAGE_EOS | GST_MESSAGE_ERROR))) {
        const bool done = GST_MESSAGE_TYPE(message) != GST_MESSAGE_ELEMENT;
        if (const GstStructure *level = media::levelStructure(message)) {
            // Later readings overwrite earlier ones, leaving the last.
            measured.peak = media::levelPeakDbfs(level);
            G_GNUC_BEGIN_IGNORE_DEPRECATIONS
            const auto *rms = static_cast<const GValueArray *>(g_value_get_boxed(gst_structure_get_value(level, "rms")));
            // The caps ask for one channel, so index 0 is the whole reading.
            measured.rms = g_value_get_double(&rms->values[0]);
            G_GNUC_END_IGNORE_DEPRECATIONS
        }
        gst_message_unref(message);
        if (done)
            break;
    }
    gst_object_unref(bus);
    // An element has to be back in the NULL state before its last reference goes.
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return measured;
}

} // namespace

class TestInputLevels : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // GStreamer must be running before the tests create structures or pipelines.
    void initTestCase() { resultOf(media::ensureStarted()); }

    void dbfsBecomesALevelAndALetter_data()
    {
        QTest::addColumn<double>("dbfs");
        QTest::addColumn<double>("level");
        QTest::addColumn<QString>("letter");
        QTest::newRow("-60 dBFS") << -60.0 << 0.0 << QStringLiteral("A");
        QTest::newRow("-50 dBFS") << -50.0 << 0.0 << QStringLiteral("A");
        // Halfway between the rows for -50 and 0: (-25 + 50) / 50 = 0.5. With A as 0 and f as 31,
        // 0.5 * 31 = 15.5 rounds to 16, which is Q.
        QTest::newRow("-25 dBFS") << -25.0 << 0.5 << QStringLiteral("Q");
        QTest::newRow("0 dBFS") << 0.0 << 1.0 << QStringLiteral("f");
        // Readings above full scale are held at 1.
        QTest::newRow("+3 dBFS") << 3.0 << 1.0 << QStringLiteral("f");
        // NaN compares false with every number, so a clamp made of plain comparisons could let it
        // through.
        QTest::newRow("NaN") << notANumber << 0.0 << QStringLiteral("A");
        QTest::newRow("-inf (digital silence)") << -inf << 0.0 << QStringLiteral("A");
    }

    void dbfsBecomesALevelAndALetter()
    {
        QFETCH(double, dbfs);
        QFETCH(double, level);
        QFETCH(QString, letter);
        QCOMPARE(notes::levelFromDbfs(dbfs), level);
        // A wave of one level still fills 48 places, so the same letter is expected throughout.
        QCOMPARE(notes::encodeWave({ notes::levelFromDbfs(dbfs) }), QString(48, letter.front()));
    }

    void theHighestFinitePeakIsTheReading_data()
    {
        QTest::addColumn<QList<double>>("peaks");
        QTest::addColumn<double>("reading");
        QTest::newRow("one channel") << QList<double> { -25 } << -25.0;
        QTest::newRow("the louder of two channels") << QList<double> { -30, -12.5 } << -12.5;
        QTest::newRow("a silent channel beside a loud one") << QList<double> { -inf, -20 } << -20.0;
        QTest::newRow("NaN beside a finite peak") << QList<double> { notANumber, -40 } << -40.0;
        QTest::newRow("only silence") << QList<double> { -inf } << -inf;
        // With no finite peak the reading falls back to silence, which the table above maps to
        // level 0.
        QTest::newRow("only NaN") << QList<double> { notANumber, notANumber } << -inf;
        QTest::newRow("no channel") << QList<double>() << -inf;
    }

    void theHighestFinitePeakIsTheReading()
    {
        QFETCH(QList<double>, peaks);
        QFETCH(double, reading);
        const auto level = levelWithPeaks(peaks);
        QCOMPARE(media::levelPeakDbfs(level.get()), reading);
    }

    void aStructureWithoutPeaksReadsAsSilence()
    {
        // The field has the right name but holds an int, so it must not be read as an array.
        std::unique_ptr<GstStructure, decltype(&gst_structure_free)> level(gst_structure_new("level", "peak", G_TYPE_INT, 3, nullptr),
                                                                           &gst_structure_free);
        QCOMPARE(media::levelPeakDbfs(level.get()), -inf);
        QCOMPARE(media::levelPeakDbfs(nullptr), -inf);
    }

    // The reason the reading is the peak: a -25 dBFS sine measured by RMS would give "O", not "Q".
    void aSineAtMinus25DbfsPeakReadsMinus25()
    {
        const Measured measured = measureTone();
        QVERIFY2(std::abs(measured.peak + 25.0) < 0.001, qPrintable(QString::number(measured.peak, 'g', 10)));
        // A sine's RMS lies about 3.01 dB below its peak, so -28.01 is expected and the tolerance
        // of 0.05 covers it.
        QVERIFY2(std::abs(measured.rms + 28.0) < 0.05, qPrintable(QString::number(measured.rms, 'g', 10)));
        // (-28 + 50) / 50 = 0.44, and 0.44 * 31 = 13.64 rounds to 14, two letters below Q.
        QCOMPARE(notes::encodeWave({ notes::levelFromDbfs(measured.rms) }), QString(48, u'O'));
        QCOMPARE(notes::encodeWave({ notes::levelFromDbfs(measured.peak) }), QString(48, u'Q'));
    }
};

VARNEL_TEST(TestInputLevels)
#include "test_input_levels.moc"
