// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

struct Attachment;

// The names voice and round notes travel under. Other clients read them back, so every letter
// is fixed; the readers look at the name alone, never at the MIME type.
namespace notes {

inline constexpr int waveBuckets = 48;

struct VoiceInfo
{
    int64_t durationMs = 0;
    QList<double> wave; // 0..1 per letter; empty when the name carries none
};

// A level event's dBFS as 0..1: -50 and below (and anything not finite) is silence, 0 is full.
double levelFromDbfs(double dbfs);
// The 48-letter waveform of the collected levels; empty for none.
QString encodeWave(const QList<double> &levels);
// "voice_<ms>_<wave>.m4a"; the "_" stays when the wave is empty.
QString voiceNoteName(int64_t durationMs, const QList<double> &levels);
std::optional<VoiceInfo> voiceInfo(const QString &name);
std::optional<VoiceInfo> voiceInfo(const Attachment &attachment);

// "round_<ms>.<extension of the camera's file, lower case; mp4 without one>".
QString roundNoteName(int64_t durationMs, const QString &cameraFilePath);
// "video/quicktime" for a mov camera file, else "video/mp4".
QString roundNoteMime(const QString &cameraFilePath);
std::optional<int64_t> roundInfo(const QString &name);
std::optional<int64_t> roundInfo(const Attachment &attachment);
bool isRound(const Attachment &attachment);

} // namespace notes
