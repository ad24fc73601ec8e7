// SPDX-License-Identifier: GPL-3.0-or-later
#include "colour_compare.h"
#include "test_registry.h"

#include "ui/theme/cam16.h"
#include "ui/theme/color_scheme.h"
#include "ui/theme/hct.h"
#include "ui/theme/srgb.h"
#include "ui/theme/theme_data.h"

#include <QTest>

#include <cmath>

namespace {

// Measures the shorter way round the hue circle, so hues on either side of 0 count as close: for
// 350 and 10 the plain difference is 340, and the smaller of 340 and 20 gives 20. The result lies
// between 0 and 180.
double hueDistance(double a, double b)
{
    const double d = std::fmod(std::abs(a - b), 360.0);
    return std::min(d, 360.0 - d);
}

// A colour role, its tonal palette's hue and chroma, and its tone in the light and dark scheme.
struct Role
{
    const char *name;
    // A pointer to member, so one loop can read each role from whichever scheme was built, as
    // scheme.*role.field.
    QColor ColorScheme::*field;
    // Decides which hue the role must show: error has a fixed one, tertiary follows the tertiary
    // seed, and the rest follow the main seed. The two neutral palettes also get a chroma limit.
    enum Palette { primary, secondary, tertiary, neutral, neutralVariant, error } palette;
    // Tones on the 0 (black) to 100 (white) scale; the brightness under test picks one of the two.
    double light, dark;
};

// The numbers are written out rather than computed, so the test does not repeat the code it
// checks. The tertiary role has no row because it must equal its seed exactly, whatever tone that
// seed has. A container and its "on" role swap ends between schemes: primaryContainer goes from 90
// to 30 while onPrimaryContainer goes from 10 to 90.
const QList<Role> generatedRoles = {
    {"primaryContainer", &ColorScheme::primaryContainer, Role::primary, 90, 30},
    {"onPrimaryContainer", &ColorScheme::onPrimaryContainer, Role::primary, 10, 90},
    {"inversePrimary", &ColorScheme::inversePrimary, Role::primary, 80, 40},
    {"secondary", &ColorScheme::secondary, Role::secondary, 40, 80},
    {"onSecondary", &ColorScheme::onSecondary, Role::secondary, 100, 20},
    {"secondaryContainer", &ColorScheme::secondaryContainer, Role::secondary, 90, 30},
    {"onSecondaryContainer", &ColorScheme::onSecondaryContainer, Role::secondary, 10, 90},
    {"onTertiary", &ColorScheme::onTertiary, Role::tertiary, 100, 20},
    {"tertiaryContainer", &ColorScheme::tertiaryContainer, Role::tertiary, 90, 30},
    {"onTertiaryContainer", &ColorScheme::onTertiaryContainer, Role::tertiary, 10, 90},
    {"error", &ColorScheme::error, Role::error, 40, 80},
    {"onError", &ColorScheme::onError, Role::error, 100, 20},
    {"errorContainer", &ColorScheme::errorContainer, Role::error, 90, 30},
    {"onErrorContainer", &ColorScheme::onErrorContainer, Role::error, 10, 90},
    {"onSurface", &ColorScheme::onSurface, Role::neutral, 10, 90},
    {"surfaceDim", &ColorScheme::surfaceDim, Role::neutral, 87, 6},
    {"surfaceBright", &ColorScheme::surfaceBright, Role::neutral, 98, 24},
    {"surfaceContainerLowest", &ColorScheme::surfaceContainerLowest, Role::neutral, 100, 4},
    {"surfaceContainerHigh", &ColorScheme::surfaceContainerHigh, Role::neutral, 92, 17},
    {"inverseSurface", &ColorScheme::inverseSurface, Role::neutral, 20, 90},
    {"inverseOnSurface", &ColorScheme::inverseOnSurface, Role::neutral, 95, 20},
    {"outline", &ColorScheme::outline, Role::neutralVariant, 50, 60},
};

// Handed to tonalSpot separately from the main seed, and expected back unchanged as the tertiary
// role in light and dark alike.
const QRgb tertiarySeed = 0xFFE8A33D;

} // namespace

// Lets the test data table carry a Brightness, since its columns are stored by metatype. The macro
// specialises a Qt template and so has to stand outside the anonymous namespace.
Q_DECLARE_METATYPE(Brightness)

class TestThemeScheme : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void whiteAndBlackAreTheEnds()
    {
        QVERIFY(std::abs(Cam16::of(0xFFFFFFFF).j - 100.0) < 1e-6); // the adopted white
        QVERIFY(std::abs(srgb::lstarOf(0xFFFFFFFF) - 100.0) < 1e-3);
        QVERIFY(std::abs(srgb::lstarOf(0xFF000000)) < 1e-9);
        QVERIFY(Cam16::of(0xFF777777).chroma < 3.0); // greys are nearly achromatic under D65
        // With no chroma the hue has no effect, so the solver must give the plain grey of that
        // tone.
        QCOMPARE(Hct::solve(120, 0, 50), srgb::greyOfLstar(50));
        // At tones 0 and 100 just one colour is possible, so the requested chroma of 40 has to be
        // dropped.
        QCOMPARE(Hct::solve(120, 40, 0), qRgb(0, 0, 0));
        QCOMPARE(Hct::solve(120, 40, 100), qRgb(255, 255, 255));
    }

    void inverseUndoesForward()
    {
        for (QRgb colour : {0xFF3390ECu, 0xFFE8A33Du, 0xFF20C040u, 0xFF7F3FBFu}) {
            const Cam16 cam = Cam16::of(colour);
            // Walks back from lightness, chroma and hue through XYZ to linear RGB. The comparison
            // below is exact, so the loss on the way there and back must vanish in the rounding to
            // 8 bits.
            const srgb::Vec3 linear = srgb::linearRgbFromXyz(Cam16::xyzOf(cam.j, cam.chroma, cam.hue));
            QCOMPARE(srgb::fromLinearRgb(linear), QRgb(colour | 0xFF000000));
        }
    }

    // Every sRGB colour has its own hue, chroma and tone, so solving for them gives it back.
    void solvingGivesTheColourBack()
    {
        // Steps of 51 hit 0, 51, 102, 153, 204 and 255, which makes 216 colours, with the greys
        // and the corners of the RGB cube among them.
        for (int r = 0; r < 256; r += 51)
            for (int g = 0; g < 256; g += 51)
                for (int b = 0; b < 256; b += 51) {
                    const QRgb colour = qRgb(r, g, b);
                    const Hct hct = Hct::of(colour);
                    const QColor back = QColor::fromRgb(Hct::solve(hct.hue, hct.chroma, hct.tone));
                    QCOMPARE_COLOUR(back, QColor::fromRgb(colour));
                }
    }

    // A primary or secondary light sits on the gamut's edge: asking for far more chroma at its hue
    // and tone gives that colour itself.
    void tooMuchChromaStopsAtTheEdge()
    {
        for (QRgb edge : {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFF00FFFFu, 0xFFFF00FFu, 0xFFFFFF00u}) {
            // The chroma of 300 asked for below is beyond what sRGB can show at any hue, so the
            // solver has to come down to the edge by itself.
            const Hct hct = Hct::of(edge);
            QCOMPARE_COLOUR(QColor::fromRgb(Hct::solve(hct.hue, 300, hct.tone)), QColor::fromRgb(edge));
        }
    }

    void tonesHoldTheirHueAndTone_data()
    {
        // The pairs run from a faint 16 to a chroma of 120, which many tones cannot reach; that
        // covers both a met request and a reduced one.
        QTest::addColumn<double>("hue");
        QTest::addColumn<double>("chroma");
        for (const auto &[hue, chroma] : {std::pair(25.0, 84.0), std::pair(255.0, 36.0), std::pair(140.0, 48.0),
                                          std::pair(70.0, 16.0), std::pair(300.0, 120.0)})
            QTest::addRow("h%.0f c%.0f", hue, chroma) << hue << chroma;
    }
    void tonesHoldTheirHueAndTone()
    {
        QFETCH(double, hue);
        QFETCH(double, chroma);
        // Goes through 21 tones, including both ends, where the result is black or white and the
        // hue check below does not apply.
        for (int tone = 0; tone <= 100; tone += 5) {
            const QRgb colour = Hct::solve(hue, chroma, tone);
            const Hct got = Hct::of(colour);
            QVERIFY2(std::abs(got.tone - tone) <= 1.0, qPrintable(QStringLiteral("tone %1 got %2").arg(tone).arg(got.tone)));
            // An upper bound alone, because the solver may lower the chroma to keep hue and tone
            // within the gamut. The extra 1.5 leaves room for rounding to 8 bits.
            QVERIFY(got.chroma <= chroma + 1.5);
            if (got.chroma > 8.0) // rounding to 8 bits blurs the hue of near-greys only
                QVERIFY2(hueDistance(got.hue, hue) <= 2.0,
                         qPrintable(QStringLiteral("tone %1 hue %2").arg(tone).arg(got.hue)));
        }
    }

    void generatedRolesHaveTheirTones_data()
    {
        QTest::addColumn<uint>("seed");
        QTest::addColumn<Brightness>("brightness");
        // Four seeds in two brightnesses give eight rows, named like "FF3390EC dark". The grey
        // seed tests a source colour with almost no chroma of its own.
        for (QRgb seed : {0xFF3390ECu, 0xFFFF0000u, 0xFF2E7D32u, 0xFF808080u})
            for (Brightness b : {Brightness::light, Brightness::dark})
                QTest::addRow("%08X %s", seed, b == Brightness::dark ? "dark" : "light") << uint(seed) << b;
    }
    // Builds one scheme, then turns each role's colour back into hue, chroma and tone and compares
    // those with the table, so a failure names the role and the value that moved.
    void generatedRolesHaveTheirTones()
    {
        QFETCH(uint, seed);
        QFETCH(Brightness, brightness);
        const ColorScheme scheme = ColorScheme::tonalSpot(seed, brightness, tertiarySeed);
        const Hct source = Hct::of(seed);
        const Hct tertiary = Hct::of(tertiarySeed);
        for (const Role &role : generatedRoles) {
            const QColor colour = scheme.*role.field;
            const Hct got = Hct::of(colour.rgb());
            const double tone = brightness == Brightness::dark ? role.dark : role.light;
            QVERIFY2(std::abs(got.tone - tone) <= 1.0,
                     qPrintable(QStringLiteral("%1: tone %2, wanted %3").arg(role.name).arg(got.tone).arg(tone)));
            // Error roles stay at hue 25 whatever the seed is, so a green seed still gives red
            // errors.
            const double hue = role.palette == Role::error      ? 25.0
                               : role.palette == Role::tertiary ? tertiary.hue
                                                                : source.hue;
            if (got.chroma > 12.0) // below that one 8-bit step moves the hue by degrees
                QVERIFY2(hueDistance(got.hue, hue) <= 3.0,
                         qPrintable(QStringLiteral("%1: hue %2, wanted %3").arg(role.name).arg(got.hue).arg(hue)));
            // The neutrals are tinted only faintly.
            if (role.palette == Role::neutral || role.palette == Role::neutralVariant)
                QVERIFY2(got.chroma <= 9.5, role.name);
        }
        QCOMPARE(scheme.tertiary, QColor::fromRgb(tertiarySeed));
        QCOMPARE(scheme.surfaceTint, scheme.primary);
    }

    // Light and dark pair each role with its "on" role at far-apart tones, which is what makes
    // text readable on it; the built theme keeps the generated roles and replaces only ours.
    void builtThemeKeepsGeneratedRoles()
    {
        for (Brightness b : {Brightness::light, Brightness::dark}) {
            // The seed is spelled out here, while buildTheme gets just a default Appearance. The
            // comparisons below therefore hold as long as that default leads to the same generated
            // roles; a new default accent would need a new seed here.
            const ColorScheme generated = ColorScheme::tonalSpot(0xFF3390EC, b, tertiarySeed);
            const ColorScheme built = buildTheme(b, Appearance()).scheme;
            QCOMPARE(built.secondaryContainer, generated.secondaryContainer);
            QCOMPARE(built.error, generated.error);
            QCOMPARE(built.tertiary, QColor::fromRgb(tertiarySeed));
            // Surface is one of the replaced roles, so equality would mean the replacement had not
            // happened.
            QVERIFY(built.surface != generated.surface);
        }
    }
};

VARNEL_TEST(TestThemeScheme)
#include "test_theme_scheme.moc"
