// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/theme/chat_colors.h"

namespace {

// Supplies the two built-in chat palettes and derives altered copies from them. Each built-in
// palette is filled in on its first request and then shared by const reference, so a variation
// goes through copyWith, which copies the whole palette and overwrites just what the change
// carries. The gradient leaves for QML as a list of variants.
QColor argb(QRgb value)
{
    return QColor::fromRgba(value);
}

// Fields not assigned here, such as onBar, serviceText, patternOn and radius, keep the defaults of
// their member initialisers.
ChatColors makeLight()
{
    ChatColors c;
    c.bar = argb(0xFF517DA2);
    c.onBarMuted = argb(0xFFD6E4EF);
    c.wallpaper = {argb(0xFFD5E0B8), argb(0xFFB9CF9B), argb(0xFFA4C3A0)};
    // Alpha comes first in these literals: 0x1F is 31 of 255, so the pattern is about 12 % opaque.
    c.patternColor = argb(0x1F2F5F2B);
    c.bubbleOut = argb(0xFFEFFDDE);
    c.bubbleIn = Qt::white;
    c.textOut = Qt::black;
    c.textIn = Qt::black;
    c.metaOut = argb(0xFF5DA54F);
    c.metaIn = argb(0xFF9AA5AF);
    c.readTick = argb(0xFF4FAE4E);
    c.linkOut = argb(0xFF3A8E26);
    c.linkIn = argb(0xFF2678B6);
    c.serviceBg = argb(0x66456E3F);
    c.badge = argb(0xFF4FAE4E);
    c.badgeMuted = argb(0xFFBBC2C8);
    c.online = argb(0xFF4FAE4E);
    c.title = argb(0xFF222222);
    c.subtitle = argb(0xFF8D8E90);
    c.composerBg = Qt::white;
    return c;
}

ChatColors makeDark()
{
    ChatColors c;
    c.bar = argb(0xFF212D3B);
    c.onBarMuted = argb(0xFF7F91A4);
    c.wallpaper = {argb(0xFF0E1621), argb(0xFF0E1621), argb(0xFF111C27)};
    c.patternColor = argb(0x0FFFFFFF);
    c.bubbleOut = argb(0xFF2B5278);
    c.bubbleIn = argb(0xFF182533);
    c.textOut = argb(0xFFF5F5F5);
    c.textIn = argb(0xFFF5F5F5);
    c.metaOut = argb(0xFF7DA8D3);
    c.metaIn = argb(0xFF6D7F8F);
    c.readTick = argb(0xFF64B5EF);
    c.linkOut = argb(0xFF8CC9FF);
    c.linkIn = argb(0xFF71BAFA);
    c.serviceBg = argb(0x80182533);
    c.badge = argb(0xFF3E88C7);
    c.badgeMuted = argb(0xFF3E546A);
    c.online = argb(0xFF64B5EF);
    c.title = argb(0xFFF5F5F5);
    c.subtitle = argb(0xFF7F91A4);
    c.composerBg = argb(0xFF17212B);
    return c;
}

// T is deduced from both arguments, so the field and the optional must hold exactly the same type.
template <typename T>
void replace(T &field, const std::optional<T> &given)
{
    if (given)
        field = *given;
}

} // namespace

const ChatColors &ChatColors::builtInLight()
{
    static const ChatColors palette = makeLight();
    return palette;
}

const ChatColors &ChatColors::builtInDark()
{
    static const ChatColors palette = makeDark();
    return palette;
}

ChatColors ChatColors::copyWith(const ChatColorsChange &change) const
{
    ChatColors c = *this;
    replace(c.bar, change.bar);
    replace(c.onBarMuted, change.onBarMuted);
    replace(c.wallpaper, change.wallpaper);
    replace(c.bubbleOut, change.bubbleOut);
    replace(c.metaOut, change.metaOut);
    replace(c.readTick, change.readTick);
    replace(c.linkOut, change.linkOut);
    replace(c.linkIn, change.linkIn);
    replace(c.serviceBg, change.serviceBg);
    replace(c.badge, change.badge);
    replace(c.online, change.online);
    replace(c.patternOn, change.patternOn);
    // replace() does not fit here: the field is itself an optional, so T would be deduced in two
    // ways.
    if (change.wallpaperFile)
        c.wallpaperFile = change.wallpaperFile;
    // Has to follow the assignment above to win over it. An unset wallpaperFile means "keep", so
    // removal needs this flag.
    if (change.clearWallpaperFile)
        c.wallpaperFile.reset();
    replace(c.radius, change.radius);
    return c;
}

QVariantList ChatColors::wallpaperColours() const
{
    QVariantList list;
    for (const QColor &c : wallpaper)
        list.append(c);
    return list;
}
