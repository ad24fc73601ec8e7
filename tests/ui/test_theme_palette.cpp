// SPDX-License-Identifier: GPL-3.0-or-later
#include "colour_compare.h"
#include "test_registry.h"

#include "ui/theme/avatar_colors.h"
#include "ui/theme/chat_palette.h"
#include "ui/theme/hsl_tone.h"
#include "ui/theme/theme_data.h"
#include "ui/theme/wallpaper_presets.h"

#include <QTest>

namespace {

// QColor's constructor from a QRgb drops the alpha; fromRgba keeps it, so 0x80FF0000 stays half
// transparent.
QColor argb(QRgb value)
{
    return QColor::fromRgba(value);
}

Appearance withAccent(QRgb accent)
{
    Appearance a;
    a.accent = accent;
    return a;
}

// The name and the file are independent, so a preset can be paired with a file and "custom" with
// none.
Appearance withWallpaper(const QString &name, std::optional<QString> file = std::nullopt)
{
    Appearance a;
    a.wallpaper = name;
    a.wallpaperFile = std::move(file);
    return a;
}

// Turns a preset's three raw values into the list type that ChatColors::wallpaper is compared as.
QList<QColor> coloursOf(const std::array<QRgb, 3> &gradient)
{
    return {argb(gradient[0]), argb(gradient[1]), argb(gradient[2])};
}

// The nine fields an accent other than the default re-tones, by name.
const QList<std::pair<const char *, QColor ChatColors::*>> accentFields = {
    {"bar", &ChatColors::bar},         {"onBarMuted", &ChatColors::onBarMuted}, {"bubbleOut", &ChatColors::bubbleOut},
    {"metaOut", &ChatColors::metaOut}, {"readTick", &ChatColors::readTick},     {"linkOut", &ChatColors::linkOut},
    {"linkIn", &ChatColors::linkIn},   {"badge", &ChatColors::badge},           {"online", &ChatColors::online},
};

} // namespace

// Makes the enum usable as a test data column, in addColumn and QFETCH.
Q_DECLARE_METATYPE(Brightness)

class TestThemePalette : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The hash starts at 0 and takes each unit as hash × 31 + unit; the index is the hash modulo
    // 7. For "abc": 97, then 97 × 31 + 98 = 3105, then 3105 × 31 + 99 = 96354, and 96354 % 7 = 6.
    // The empty id stays at 0 and gets the first colour.
    void hashesUtf16Units_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<int>("hash");
        QTest::addColumn<int>("index");
        QTest::newRow("abc") << QStringLiteral("abc") << 96354 << 6;
        QTest::newRow("saved-messages") << QStringLiteral("saved-messages") << 26246610 << 5;
        QTest::newRow("empty") << QString() << 0 << 0;
        // One UTF-16 unit of 233, not the two UTF-8 bytes.
        QTest::newRow("e acute") << QStringLiteral("\u00E9") << 233 << 2;
        // A surrogate pair hashes as its two units: 55357·31 + 56832.
        QTest::newRow("emoji") << QStringLiteral("\U0001F600") << 55357 * 31 + 56832 << (55357 * 31 + 56832) % 7;
    }
    void hashesUtf16Units()
    {
        QFETCH(QString, id);
        QFETCH(int, hash);
        QFETCH(int, index);
        QCOMPARE(stableIdHash(id), hash);
        QCOMPARE(avatarColorIndex(id), index);
    }

    // Long ids wrap modulo 2^31 and never go negative.
    void longIdsStayInRange()
    {
        // With 200 units of 65535 the value passes 2^31 for the first time at the fifth one,
        // having been 2017429440 after the fourth, and wraps many times after that.
        const QString id(200, QChar(0xFFFF));
        int64_t expected = 0;
        for (int i = 0; i < id.size(); ++i)
            expected = (expected * 31 + 0xFFFF) % (int64_t(1) << 31);
        // The reference is worked out in 64 bits, where the largest step, about 2^31 × 31, cannot
        // overflow.
        QCOMPARE(int64_t(stableIdHash(id)), expected);
        QVERIFY(stableIdHash(id) >= 0);
    }

    // The plain colour and the gradient are picked by the same index: 6 for "abc", 0 for the empty
    // id and 5 for "saved-messages", as in hashesUtf16Units.
    void avatarColoursFollowTheIndex()
    {
        QCOMPARE(avatarColor(QStringLiteral("abc")), argb(0xFFEE7AAE));
        QCOMPARE(avatarGradient(QStringLiteral("abc")), std::pair(argb(0xFFE0A2F3), argb(0xFFD669ED)));
        QCOMPARE(avatarColor(QString()), argb(0xFFE17076));
        QCOMPARE(avatarGradient(QStringLiteral("saved-messages")), std::pair(argb(0xFF72D5FD), argb(0xFF2A9EF1)));
    }

    void presetsInTheirOrder()
    {
        QStringList names;
        for (const WallpaperPreset &p : wallpaperPresets())
            names.append(p.name);
        // A list comparison, so a preset that is added, renamed or moved fails here.
        QCOMPARE(names, (QStringList{"doodle", "sky", "sunset", "mint", "lavender", "plain"}));
        QVERIFY(!wallpaperPresetOrDoodle(QStringLiteral("plain")).pattern);
        QCOMPARE(wallpaperPresetOrDoodle(QStringLiteral("Sky")).name, QStringLiteral("doodle")); // exact names only
    }

    // The second argument replaces the lightness and the third multiplies the saturation; left
    // out, the saturation stays. Pure red at 0.47 and 0.55 gives 0.47 × 1.55 × 255 = 186 (BA) for
    // red and 0.47 × 0.45 × 255 = 54 (36) for the others. A lightness of 2.0 is held at 1, white
    // with its alpha of 80 untouched; a factor of -3.0 is held at 0, a grey of 80.
    void toneClampsAndKeepsAlpha()
    {
        QCOMPARE_COLOUR(hslTone(argb(0xFFFF0000), 0.47, 0.55), argb(0xFFBA3636));
        QCOMPARE_COLOUR(hslTone(argb(0x80FF0000), 2.0), argb(0x80FFFFFF));
        QCOMPARE_COLOUR(hslTone(argb(0xFFFF0000), 0.5, -3.0), argb(0xFF808080));
        QCOMPARE_COLOUR(hslTone(argb(0xFF3390EC), 0.64), argb(0xFF57A4EF));
    }

    void accentWorkedExamples_data()
    {
        QTest::addColumn<Brightness>("brightness");
        QTest::addColumn<uint>("accent");
        QTest::addColumn<uint>("bar");
        QTest::newRow("red light") << Brightness::light << 0xFFFF0000u << 0xFFBA3636u;
        // The factor works on the accent's own saturation: E53935 has about 0.772, times 0.55 is
        // 0.425, and at lightness 0.47 that gives 171 (AB) and 69 (45) for the highest and lowest
        // channel.
        QTest::newRow("E53935 light") << Brightness::light << 0xFFE53935u << 0xFFAB4745u;
        QTest::newRow("E53935 dark") << Brightness::dark << 0xFFE53935u << 0xFF372020u;
        // The default accent is not toned at all. Its bar is the built-in one, which the toning of
        // the rows above would not produce.
        QTest::newRow("default light") << Brightness::light << 0xFF3390ECu << 0xFF517DA2u;
        QTest::newRow("default dark") << Brightness::dark << 0xFF3390ECu << 0xFF212D3Bu;
    }
    void accentWorkedExamples()
    {
        QFETCH(Brightness, brightness);
        QFETCH(uint, accent);
        QFETCH(uint, bar);
        QCOMPARE_COLOUR(chatColorsFor(brightness, withAccent(accent)).bar, argb(bar));
    }

    void defaultAccentKeepsTheBuiltInFields_data()
    {
        QTest::addColumn<Brightness>("brightness");
        QTest::newRow("light") << Brightness::light;
        QTest::newRow("dark") << Brightness::dark;
    }
    // Compares three palettes: the built-in one, the one for the default settings, and the one for
    // the default accent with alpha FE. The first two must agree in all the fields of
    // `accentFields`, and the third must differ in every one of them.
    void defaultAccentKeepsTheBuiltInFields()
    {
        QFETCH(Brightness, brightness);
        const ChatColors &builtIn =
            brightness == Brightness::dark ? ChatColors::builtInDark() : ChatColors::builtInLight();
        const ChatColors same = chatColorsFor(brightness, Appearance());
        const ChatColors alphaOnly = chatColorsFor(brightness, withAccent(0xFE3390EC));
        for (const auto &[name, field] : accentFields) {
            // The field's name is the failure message; without it a failure in this loop would not
            // tell which field it was.
            QVERIFY2(same.*field == builtIn.*field, name);
            QVERIFY2(alphaOnly.*field != builtIn.*field, name); // alpha counts
        }
        // Everything else is the same palette for either accent.
        ChatColors rest = alphaOnly;
        // Puts the re-toned fields back to their default values. If the palettes are then equal,
        // the accent has touched nothing outside the list, so a newly toned field has to be added
        // to `accentFields` as well.
        for (const auto &[name, field] : accentFields)
            rest.*field = same.*field;
        QCOMPARE(rest, same);
        QCOMPARE(same.onBar, QColor(Qt::white));
        QCOMPARE(same.serviceText, QColor(Qt::white));
    }

    void wallpapers_data()
    {
        QTest::addColumn<QString>("wallpaper");
        QTest::addColumn<QString>("file"); // null: none
        QTest::addColumn<QString>("preset");
        QTest::addColumn<bool>("pattern");
        QTest::addColumn<uint>("lightServiceBg");
        QTest::addColumn<uint>("darkServiceBg");
        QTest::addColumn<QString>("expectedFile");
        // Shared by all rows without a picture file: in the dark theme the service background does
        // not follow the preset, while in the light one it does.
        const uint darkBuiltIn = 0x80182533;
        QTest::newRow("doodle") << "doodle" << QString() << "doodle" << true << 0x7055663Du << darkBuiltIn << QString();
        QTest::newRow("sky") << "sky" << QString() << "sky" << true << 0x703D5266u << darkBuiltIn << QString();
        QTest::newRow("plain") << "plain" << QString() << "plain" << false << 0x703D5766u << darkBuiltIn << QString();
        QTest::newRow("unknown") << "nebula" << QString() << "doodle" << true << 0x7055663Du << darkBuiltIn << QString();
        QTest::newRow("custom, no file") << "custom" << QString() << "doodle" << true << 0x7055663Du << darkBuiltIn
                                         << QString();
        // The literal becomes an empty but not null string, so this row passes a path that is
        // present and empty, where the row above passes none. Both fall back to doodle.
        QTest::newRow("custom, empty path") << "custom" << "" << "doodle" << true << 0x7055663Du << darkBuiltIn
                                            << QString();
        // A picture file switches the pattern off and gives both themes the same service
        // background. The gradient is still doodle's.
        QTest::newRow("custom file") << "custom" << "/p/w.jpg" << "doodle" << false << 0x80000000u << 0x80000000u
                                     << "/p/w.jpg";
        // A file left over from an earlier choice does not count for a preset.
        QTest::newRow("sky, stale file") << "sky" << "/p/w.jpg" << "sky" << true << 0x703D5266u << darkBuiltIn
                                         << QString();
    }
    void wallpapers()
    {
        QFETCH(QString, wallpaper);
        QFETCH(QString, file);
        QFETCH(QString, preset);
        QFETCH(bool, pattern);
        QFETCH(uint, lightServiceBg);
        QFETCH(uint, darkServiceBg);
        QFETCH(QString, expectedFile);
        // Null stands for no file; an empty string is passed on as a file with an empty path.
        const Appearance appearance = withWallpaper(wallpaper, file.isNull() ? std::nullopt : std::optional(file));
        const WallpaperPreset &row = wallpaperPresetOrDoodle(preset);

        const ChatColors light = chatColorsFor(Brightness::light, appearance);
        const ChatColors dark = chatColorsFor(Brightness::dark, appearance);
        // Each brightness takes its own gradient from the same preset row.
        QCOMPARE(light.wallpaper, coloursOf(row.light));
        QCOMPARE(dark.wallpaper, coloursOf(row.dark));
        QCOMPARE_COLOUR(light.serviceBg, argb(lightServiceBg));
        QCOMPARE_COLOUR(dark.serviceBg, argb(darkServiceBg));
        for (const ChatColors &c : {light, dark}) {
            QCOMPARE(c.patternOn, pattern);
            QCOMPARE(c.wallpaperFilePath(), expectedFile);
            // An empty path must end up as no file at all, not as a file whose path is empty.
            QCOMPARE(c.wallpaperFile.has_value(), !expectedFile.isNull());
        }
    }

    void bubbleRadiusIsCarried()
    {
        Appearance a;
        a.bubbleRadius = 8;
        // The setting is a whole number, the palette's radius a real one, and brightness has no
        // say in it.
        QCOMPARE(chatColorsFor(Brightness::light, a).radius, 8.0);
        QCOMPARE(chatColorsFor(Brightness::dark, a).radius, 8.0);
    }

    void copyWithReplacesOnlyWhatIsGiven()
    {
        // The base carries a file on purpose: a copy that wrongly reset the fields it was not
        // given would lose it, which would go unseen if the base had none.
        const ChatColors base = ChatColors::builtInLight().copyWith({.wallpaperFile = QStringLiteral("/a.png")});
        QCOMPARE(base.wallpaperFilePath(), QStringLiteral("/a.png"));

        const ChatColors copy = base.copyWith({.bar = argb(0xFF010203), .radius = 4});
        QCOMPARE(copy.bar, argb(0xFF010203));
        QCOMPARE(copy.radius, 4.0);
        QCOMPARE(copy.wallpaperFilePath(), QStringLiteral("/a.png"));
        // Undoing the two replaced fields has to give back the base exactly, which shows that no
        // other field moved.
        QCOMPARE(copy.copyWith({.bar = base.bar, .radius = base.radius}), base);

        // Clearing wins over a file given in the same call.
        const ChatColors cleared = base.copyWith({.wallpaperFile = QStringLiteral("/b.png"), .clearWallpaperFile = true});
        // Leaving the file out of the call means keeping it, so removing it needs a flag of its
        // own.
        QVERIFY(!cleared.wallpaperFile);
    }

    // In the light theme the primary colour is the accent itself. The button colour is the accent
    // toned to lightness 0.64 in light and 0.62 in dark: red at 0.62 leaves (2 × 0.62 - 1) × 255 =
    // 61 (3D) in green and blue.
    void componentColours_data()
    {
        QTest::addColumn<Brightness>("brightness");
        QTest::addColumn<uint>("accent");
        QTest::addColumn<uint>("primary");
        QTest::addColumn<uint>("fab");
        QTest::newRow("default light") << Brightness::light << 0xFF3390ECu << 0xFF3390ECu << 0xFF57A4EFu;
        // The default accent has a fixed primary in the dark theme, instead of the toning that red
        // gets in the last row.
        QTest::newRow("default dark") << Brightness::dark << 0xFF3390ECu << 0xFF64B5EFu
                                      << uint(hslTone(argb(0xFF3390EC), 0.62).rgba());
        QTest::newRow("red light") << Brightness::light << 0xFFFF0000u << 0xFFFF0000u << 0xFFFF4747u;
        // Another accent in the dark theme: its tone at lightness 0.66.
        QTest::newRow("red dark") << Brightness::dark << 0xFFFF0000u << 0xFFFF5252u << 0xFFFF3D3Du;
    }
    void componentColours()
    {
        QFETCH(Brightness, brightness);
        QFETCH(uint, accent);
        QFETCH(uint, primary);
        QFETCH(uint, fab);
        const ThemeData t = buildTheme(brightness, withAccent(accent));
        QCOMPARE_COLOUR(t.scheme.primary, argb(primary));
        QCOMPARE_COLOUR(t.fab, argb(fab));
        QCOMPARE(t.scheme.onPrimary, QColor(Qt::white));
    }

    void fixedSurfaces_data()
    {
        QTest::addColumn<Brightness>("brightness");
        QTest::addColumn<QList<uint>>("expected");
        // surface, low, container, highest, on-surface-variant, outline-variant, page, divider, field
        QTest::newRow("light") << Brightness::light
                               << QList<uint>{0xFFFFFFFF, 0xFFF4F4F5, 0xFFF1F1F2, 0xFFEBEDF0, 0xFF8D8E90, 0xFFE7E7E7,
                                              0xFFF0F2F5, 0xFFE9E9EA, 0xFFF1F1F2};
        QTest::newRow("dark") << Brightness::dark
                              << QList<uint>{0xFF17212B, 0xFF1D2733, 0xFF1E2C3A, 0xFF242F3D, 0xFF7F91A4, 0xFF0E1621,
                                             0xFF0E1621, 0xFF101921, 0xFF242F3D};
    }
    void fixedSurfaces()
    {
        QFETCH(Brightness, brightness);
        QFETCH(QList<uint>, expected);
        // Run with the default accent and with a green one against the same list, so a surface
        // that picked up the accent would fail.
        for (QRgb accent : {0xFF3390ECu, 0xFF00A000u}) {
            const ThemeData t = buildTheme(brightness, withAccent(accent));
            // Compared by position, so the order must be that of the expected lists in
            // fixedSurfaces_data.
            const QList<QColor> actual{t.scheme.surface,          t.scheme.surfaceContainerLow,
                                       t.scheme.surfaceContainer, t.scheme.surfaceContainerHighest,
                                       t.scheme.onSurfaceVariant, t.scheme.outlineVariant,
                                       t.background,              t.divider,
                                       t.fieldFill};
            for (int i = 0; i < actual.size(); ++i)
                QCOMPARE(actual[i], argb(expected[i]));
            QCOMPARE(t.dividerThickness, brightness == Brightness::dark ? 1.0 : 0.6);
            // The chat palette inside the theme must equal the one chatColorsFor gives for the
            // same brightness and accent.
            QCOMPARE(t.chat, chatColorsFor(brightness, withAccent(accent)));
        }
    }
};

VARNEL_TEST(TestThemePalette)
#include "test_theme_palette.moc"
