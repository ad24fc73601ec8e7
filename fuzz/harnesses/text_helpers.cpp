// SPDX-License-Identifier: GPL-3.0-or-later
// Strict base64 and UTF-8: what is accepted comes back out unchanged, and the text helpers keep
// their promises on any text.
#include "fuzz_support.h"

#include "core/text.h"

#include <QString>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = fuzz::bytes(data, size);

    if (const std::optional<QByteArray> decoded = text::fromBase64Strict(bytes)) {
        fuzz::check(text::fromBase64Strict(text::toBase64(*decoded)) == decoded, "base64 round trip");
        // Latin-1 turns each byte into one UTF-16 unit, so both overloads see the same characters,
        // even for bytes above 127.
        fuzz::check(text::fromBase64Strict(QString::fromLatin1(bytes)) == decoded, "base64 QString and bytes differ");
    }
    // Encoder output must always be accepted by the strict decoder, including the empty text made
    // from no bytes.
    fuzz::check(text::fromBase64Strict(text::toBase64(bytes)) == bytes, "base64 of any bytes");

    const std::optional<QString> utf8 = text::fromUtf8Strict(bytes);
    if (utf8)
        fuzz::check(utf8->toUtf8() == bytes, "accepted UTF-8 does not encode back to itself");

    // As UTF-16 too, so that lone surrogates reach the helpers.
    const QString wide = utf8 ? *utf8 : QString(reinterpret_cast<const QChar *>(bytes.constData()), bytes.size() / 2);
    fuzz::check(text::codePointLength(wide) <= wide.size(), "more code points than units");
    const QString trimmed = text::trimmed(wide);
    fuzz::check(wide.contains(trimmed), "trimmed is no part of the text");
    fuzz::check(trimmed.isEmpty() || (!trimmed.front().isSpace() && !trimmed.back().isSpace()), "space left after trimming");
    // The small counts put the cut near the end of the text, where it may fall inside a surrogate
    // pair; the full size must also work on an empty text.
    for (const qsizetype units : {qsizetype(0), qsizetype(1), qsizetype(2), qsizetype(7), wide.size()}) {
        const QString last = text::lastUnits(wide, units);
        fuzz::check(last.size() <= units && wide.endsWith(last), "lastUnits is no end of the text");
        // A low surrogate may lead the result only if it had no high one before it in the text.
        // For "a" followed by one pair and a count of 1, returning the low half alone fails, while
        // a shorter, empty result passes.
        fuzz::check(last.isEmpty() || !last.front().isLowSurrogate() || wide.size() == last.size()
                        || !wide[wide.size() - last.size() - 1].isHighSurrogate(),
                    "lastUnits split a surrogate pair");
    }
    return 0;
}
