// SPDX-License-Identifier: GPL-3.0-or-later
#include "notes/note_names.h"

#include "data/models.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace notes {

namespace {

// Packs a note's duration, and for voice its loudness curve, into a file name and reads them back.
// Levels go from dBFS to 0..1, then to one letter per bucket, and voiceInfo reverses the last step
// through the same alphabet. Writers and patterns must change together, or names written here are
// no longer recognised.
constexpr QStringView waveAlphabet = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdef";
// The index of the last letter, "f": 32 letters stand for the steps 0 to 31.
constexpr int waveTop = 31;

// Whole-name matches: anchoredPattern is \A…\z, so a trailing newline does not slip through
// as it would before "$"; \d stays ASCII without UseUnicodePropertiesOption.
const QRegularExpression &voicePattern()
{
    // Nine digits at most keep the duration well inside the integer it is read into. The letter
    // class covers exactly waveAlphabet.
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("voice_(\\d{1,9})_([A-Za-f]{0,96})\\.(m4a|aac|ogg|opus|wav)")));
    return pattern;
}

const QRegularExpression &roundPattern()
{
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("round_(\\d{1,9})\\.(mp4|mov|webm)")));
    return pattern;
}

QString cameraExtension(const QString &cameraFilePath)
{
    // Only the part after the last dot counts: "clip.final.MOV" gives "mov".
    const QString suffix = QFileInfo(cameraFilePath).suffix().toLower();
    return suffix.isEmpty() ? QStringLiteral("mp4") : suffix;
}

} // namespace

double levelFromDbfs(double dbfs)
{
    // Tested first because clamp would let a NaN through.
    if (!std::isfinite(dbfs))
        return 0.0;
    // For example, -25 dBFS gives 25 / 50 = 0.5.
    return std::clamp((dbfs + 50.0) / 50.0, 0.0, 1.0);
}

QString encodeWave(const QList<double> &levels)
{
    const qsizetype n = levels.size();
    if (n == 0)
        return {};
    QString wave;
    wave.reserve(waveBuckets);
    for (qsizetype i = 0; i < waveBuckets; ++i) {
        const qsizetype from = i * n / waveBuckets;
        // Each bucket takes at least one level, so a short list is stretched: of 10 levels, the
        // first fills buckets 0 to 4. With 96 levels, each bucket covers two.
        const qsizetype to = std::min(std::max(from + 1, (i + 1) * n / waveBuckets), n);
        double value = 0.0;
        // The bucket keeps its peak, not its mean, so a short loud sound stays visible.
        for (qsizetype k = from; k < to; ++k)
            value = std::max(value, levels[k]);
        value = std::clamp(value, 0.0, 1.0); // NaN compares false above and stays 0
        // 0.5 * 31 = 15.5 rounds to 16, the letter "Q".
        wave += waveAlphabet[qsizetype(std::round(value * waveTop))];
    }
    return wave;
}

QString voiceNoteName(int64_t durationMs, const QList<double> &levels)
{
    return QStringLiteral("voice_") + QString::number(durationMs) + u'_' + encodeWave(levels) + QStringLiteral(".m4a");
}

std::optional<VoiceInfo> voiceInfo(const QString &name)
{
    const QRegularExpressionMatch match = voicePattern().match(name);
    if (!match.hasMatch())
        return std::nullopt;
    VoiceInfo info;
    info.durationMs = match.capturedView(1).toLongLong();
    const QStringView letters = match.capturedView(2);
    info.wave.reserve(letters.size());
    // "Q" comes back as 16 / 31, about 0.516: a level returns rounded to the nearest step.
    for (const QChar letter : letters)
        info.wave.append(double(std::clamp<qsizetype>(waveAlphabet.indexOf(letter), 0, waveTop)) / waveTop);
    return info;
}

std::optional<VoiceInfo> voiceInfo(const Attachment &attachment)
{
    return voiceInfo(attachment.name);
}

QString roundNoteName(int64_t durationMs, const QString &cameraFilePath)
{
    return QStringLiteral("round_") + QString::number(durationMs) + u'.' + cameraExtension(cameraFilePath);
}

QString roundNoteMime(const QString &cameraFilePath)
{
    return cameraExtension(cameraFilePath) == u"mov" ? QStringLiteral("video/quicktime") : QStringLiteral("video/mp4");
}

std::optional<int64_t> roundInfo(const QString &name)
{
    const QRegularExpressionMatch match = roundPattern().match(name);
    if (!match.hasMatch())
        return std::nullopt;
    return match.capturedView(1).toLongLong();
}

std::optional<int64_t> roundInfo(const Attachment &attachment)
{
    return roundInfo(attachment.name);
}

bool isRound(const Attachment &attachment)
{
    return roundInfo(attachment).has_value();
}

} // namespace notes
