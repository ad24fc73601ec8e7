// SPDX-License-Identifier: GPL-3.0-or-later
// The outside-name sanitiser, on names as UTF-8 or as raw UTF-16 (which can hold lone
// surrogates): the result is one usable component on Windows and Linux alike and stays as it is
// when sanitised again; the local copy name never gives a separator, "." or "..".
#include "fuzz_support.h"

#include "core/paths.h"
#include "repo/local_copy_name.h"

#include <QRegularExpression>

namespace {

bool hasLoneSurrogate(const QString &s)
{
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i].isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate())
            ++i;
        else if (s[i].isSurrogate())
            return true;
    }
    return false;
}

// Windows opens a device for these names, whatever the extension and trailing spaces.
bool isDeviceName(const QString &name)
{
    static const QRegularExpression device(
        QStringLiteral("\\A(CON|PRN|AUX|NUL|(COM|LPT)[0-9\u00b9\u00b2\u00b3]) *(\\..*)?\\z"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    return device.match(name).hasMatch();
}

void checkSanitised(const QString &name)
{
    const QString safe = paths::sanitizeFileName(name);
    fuzz::check(!safe.isEmpty(), "an empty name");
    fuzz::check(!safe.contains(u'/') && !safe.contains(u'\\'), "a separator in a sanitised name");
    fuzz::check(safe != u"." && safe != u"..", "a sanitised name that is a dot folder");
    for (const QChar c : safe)
        fuzz::check(c.category() != QChar::Other_Control && !QStringView(u":*?\"<>|").contains(c),
                    "a reserved character in a sanitised name");
    fuzz::check(!safe.endsWith(u'.') && !safe.endsWith(u' '), "a trailing dot or space");
    fuzz::check(!isDeviceName(safe), "a device name");
    fuzz::check(!hasLoneSurrogate(safe), "a lone surrogate in a sanitised name");
    fuzz::check(paths::sanitizeFileName(safe) == safe, "sanitising twice changes the name");
}

void checkLocalCopy(const QString &name)
{
    for (const bool windowsRules : {false, true}) {
        const QString copy = localCopyName(name, windowsRules);
        fuzz::check(!copy.isEmpty() && copy != u"." && copy != u"..", "an unusable local copy name");
        fuzz::check(!copy.contains(u'/') && !copy.contains(u'\\'), "a separator in a local copy name");
        fuzz::check(copy.size() <= 150, "a local copy name too long");
        fuzz::check(hasLoneSurrogate(name) || !hasLoneSurrogate(copy), "a local copy name split a surrogate pair");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const auto *text = reinterpret_cast<const char *>(data);
    const QString fromUtf8 = QString::fromUtf8(text, qsizetype(size));
    const QString fromUtf16(reinterpret_cast<const QChar *>(fuzz::bytes(data, size & ~size_t(1)).constData()),
                            qsizetype(size / 2));
    for (const QString &name : {fromUtf8, fromUtf16}) {
        checkSanitised(name);
        checkLocalCopy(name);
    }
    return 0;
}
