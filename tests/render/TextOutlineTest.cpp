/*
 * Tests text outlines and measurement with the bold default family at design-unit sizes. Every
 * test relies on that family resolving on the test machine to an installed bold Japanese face.
 * TextToPath appends closed figures, with curves as groups of three points, to a path placed by
 * alignment within a box. MeasureText narrows a box to the rectangle of the text line. Together
 * the tests check size, placement, alignment, empty input and line breaks.
 */
#include "platform/base/TextOutline.h"
#include "settings/UConfig.h"

#include <QFontInfo>
#include <QRawFont>

#include <gtest/gtest.h>

namespace {

// The box runs from y = -200 to 0, so trailing vertical alignment puts the line on y = 0, and the
// glyph starts at x = 0 with leading alignment.
constexpr TRectF LayoutBox{0, -200, 600, 0};

TFont BoldFont(float Size, const QString &Family = DefaultFontFamily)
{
    TFont Font;
    Font.SetSettings(Family, Size, TFontStyleExt{TFontWeight::Bold});
    return Font;
}

// Bounds of the outline alone, the inked part, which is narrower than the line MeasureText
// reports.
TRectF OutlineBounds(const TFont &Font, const QString &Text, TTextAlign H = TTextAlign::Leading,
                     TTextAlign V = TTextAlign::Trailing, const TRectF &Box = LayoutBox)
{
    TPathData Path;
    TextToPath(Font, Path, Box, Text, H, V);
    return Path.GetBounds();
}

// MeasureText shrinks the box to the line it would draw, so its width is the advance of the whole
// text.
float AdvanceWidth(const TFont &Font, const QString &Text)
{
    TRectF R = LayoutBox;
    MeasureText(Font, R, Text, TTextAlign::Leading, TTextAlign::Trailing);
    return R.Width();
}

} // namespace

TEST(FontSubstitution, DefaultFamilyResolvesToJapaneseBoldFace)
{
    // Qt font matching resolves the family name to an installed face. The test checks that face,
    // its coverage of Japanese characters and its bold weight.
    QFont F(DefaultFontFamily);
    F.setWeight(QFont::Bold);
    const QFontInfo Info(F);
    EXPECT_EQ(Info.family(), QStringLiteral("Noto Sans CJK JP"));
    EXPECT_TRUE(Info.bold());
    const QRawFont Raw = QRawFont::fromFont(F);
    EXPECT_TRUE(Raw.supportsCharacter(QChar(u'日')));
    EXPECT_TRUE(Raw.supportsCharacter(QChar(u'ま')));
    EXPECT_EQ(Raw.weight(), QFont::Bold);
}

TEST(TextOutline, SettingsKeepTheFamilyAsGiven)
{
    const TFont Font = BoldFont(36);
    EXPECT_EQ(Font.Family(), DefaultFontFamily);
    EXPECT_EQ(Font.Size(), 36.0f);
    EXPECT_EQ(Font.Style().Weight, TFontWeight::Bold);
}

// A full-width glyph advances by exactly one em, so the advance tells whether the
// outline is at the requested size in design units, fractional sizes included.
TEST(TextOutline, EmIsTheRequestedSizeInDesignUnits)
{
    // The sizes include fractions that have no exact binary form. The advance of a full-width
    // glyph must equal the size within a relative 1e-5.
    for (float Size : {36.0f, 1000.0f / 13, 216.0f / 7, 72.072f, 209.0f / 7}) {
        SCOPED_TRACE(Size);
        EXPECT_NEAR(AdvanceWidth(BoldFont(Size), QStringLiteral("日")), Size, Size * 1e-5);
    }
    const TRectF At36 = OutlineBounds(BoldFont(36), QStringLiteral("日"));
    const TRectF At72 = OutlineBounds(BoldFont(72), QStringLiteral("日"));
    // Doubling the size must double the ink bounds, so the outline scales linearly with no
    // rounding to whole units.
    EXPECT_NEAR(At72.Width(), 2 * At36.Width(), 1e-3);
    EXPECT_NEAR(At72.Height(), 2 * At36.Height(), 1e-3);
    // The ink of a full-width glyph is somewhat shorter than its em.
    EXPECT_GT(At36.Height(), 0.7f * 36);
    EXPECT_LT(At36.Height(), 36.0f);
}

TEST(TextOutline, GlyphLiesInTheBoxStartingAtLeftAndSittingOnBottom)
{
    TPathData Path;
    TextToPath(BoldFont(36), Path, LayoutBox, QStringLiteral("日"), TTextAlign::Leading, TTextAlign::Trailing);
    ASSERT_GT(Path.Count(), 0);
    EXPECT_EQ(Path.Points().front().Kind, TPathPointKind::MoveTo);
    EXPECT_EQ(Path.Points().back().Kind, TPathPointKind::Close);
    const TRectF B = Path.GetBounds();
    EXPECT_GE(B.Left, 0.0f);
    EXPECT_LT(B.Left, 0.2f * 36); // only the side bearing before it
    // The ink sits above the bottom of the box, lifted by no more than the line's descent.
    EXPECT_LE(B.Bottom, 0.0f);
    EXPECT_GT(B.Bottom, -0.3f * 36); // only the line's descent below it
    EXPECT_GE(B.Top, -200.0f);
    EXPECT_LE(B.Right, 36.0f);
}

TEST(TextOutline, CurvesComeAsThreePointsAndEveryFigureIsClosed)
{
    TPathData Path;
    TextToPath(BoldFont(72.072f), Path, LayoutBox, QStringLiteral("あ"), TTextAlign::Leading,
               TTextAlign::Trailing);
    int Curves = 0;
    int Figures = 0;
    int Closes = 0;
    const auto &P = Path.Points();
    // Walks the points once. Each MoveTo must come first or right after a close marker, and each
    // curve must come as three CurveTo points, which the loop then skips.
    for (size_t I = 0; I < P.size(); ++I) {
        if (P[I].Kind == TPathPointKind::MoveTo) {
            ++Figures;
            ASSERT_TRUE(I == 0 || P[I - 1].Kind == TPathPointKind::Close);
        }
        if (P[I].Kind == TPathPointKind::Close)
            ++Closes;
        if (P[I].Kind == TPathPointKind::CurveTo) {
            ASSERT_LT(I + 2, P.size());
            ASSERT_EQ(P[I + 1].Kind, TPathPointKind::CurveTo);
            ASSERT_EQ(P[I + 2].Kind, TPathPointKind::CurveTo);
            ++Curves;
            I += 2;
        }
    }
    EXPECT_GT(Curves, 0);
    EXPECT_GT(Figures, 1);
    // Equal counts of MoveTo and close markers, together with the check on each MoveTo, mean every
    // figure is closed exactly once.
    EXPECT_EQ(Figures, Closes);
}

TEST(TextOutline, AlignmentPlacesTheLine)
{
    const TFont Font = BoldFont(40);
    // The box spans x 100 to 300 and y 0 to 100, so its centre is (200, 50).
    const TRectF Box{100, 0, 300, 100};
    const float Advance = AdvanceWidth(Font, QStringLiteral("日"));
    TRectF Leading = Box, Centre = Box, Trailing = Box;
    MeasureText(Font, Leading, QStringLiteral("日"), TTextAlign::Leading, TTextAlign::Leading);
    MeasureText(Font, Centre, QStringLiteral("日"), TTextAlign::Center, TTextAlign::Center);
    MeasureText(Font, Trailing, QStringLiteral("日"), TTextAlign::Trailing, TTextAlign::Trailing);
    EXPECT_FLOAT_EQ(Leading.Left, 100);
    EXPECT_FLOAT_EQ(Leading.Top, 0);
    // A centred line has its centre at 200, so Left + Right is 400, and Top + Bottom is 100 for
    // the vertical centre 50.
    EXPECT_NEAR(Centre.Left + Centre.Right, 400, 1e-3);
    EXPECT_NEAR(Centre.Top + Centre.Bottom, 100, 1e-3);
    EXPECT_FLOAT_EQ(Trailing.Right, 300);
    EXPECT_FLOAT_EQ(Trailing.Bottom, 100);
    for (const TRectF &R : {Leading, Centre, Trailing})
        EXPECT_NEAR(R.Width(), Advance, 1e-3);

    // With trailing alignment the ink ends at or within 0.2 em left of the box's right edge,
    // leaving room for the side bearing.
    const TRectF Outline = OutlineBounds(Font, QStringLiteral("日"), TTextAlign::Trailing, TTextAlign::Trailing, Box);
    EXPECT_LE(Outline.Right, 300.0f);
    EXPECT_GT(Outline.Right, 300.0f - 0.2f * 40);
}

TEST(TextOutline, EmptyTextAndSpaceHaveNoOutline)
{
    const TFont Font = BoldFont(36);
    TPathData Path;
    Path.MoveTo({1, 2});
    TextToPath(Font, Path, LayoutBox, QString(), TTextAlign::Leading, TTextAlign::Trailing);
    TextToPath(Font, Path, LayoutBox, QStringLiteral(" "), TTextAlign::Leading, TTextAlign::Trailing);
    // The first MoveTo stays and is the only point. Empty text and a lone space add no outline to
    // the path.
    EXPECT_EQ(Path.Count(), 1);
    EXPECT_EQ(AdvanceWidth(Font, QString()), 0.0f);
    EXPECT_GT(AdvanceWidth(Font, QStringLiteral(" ")), 0.0f);
    // A space has an advance though no ink, and a trailing space still adds to the width.
    EXPECT_GT(AdvanceWidth(Font, QStringLiteral("a ")), AdvanceWidth(Font, QStringLiteral("a")));
}

TEST(TextOutline, OddInputDrawsOnOneLineWithoutCrashing)
{
    const TFont Font = BoldFont(36);
    // A lone surrogate code unit and a two-character string. Either may draw nothing, but any
    // outline must start no more than one unit left of the box.
    for (const QString &Text : {QString(QChar(0xD800)), QStringLiteral("\u05E9\u05DC")}) {
        TPathData Path;
        TextToPath(Font, Path, LayoutBox, Text, TTextAlign::Leading, TTextAlign::Trailing);
        if (Path.Count() > 0) {
            EXPECT_GE(Path.GetBounds().Left, -1.0f);
        }
    }
}

TEST(TextOutline, LineBreaksDropNothingThatFollowsThem)
{
    const TFont Font = BoldFont(36);
    const auto OutlineWidth = [&Font](const QString &Text) {
        TPathData Path;
        TextToPath(Font, Path, LayoutBox, Text, TTextAlign::Leading, TTextAlign::Trailing);
        return Path.GetBounds().Width();
    };
    const float One = OutlineWidth(QStringLiteral("a"));
    for (const QString &Text : {QStringLiteral("a\nb"), QStringLiteral("a\rb"), QStringLiteral("a\u2028b"),
                                QStringLiteral("a\u2029b")}) {
        // The letter after each break is drawn too, so the ink is wider than one letter.
        EXPECT_GT(OutlineWidth(Text), 1.5f * One) << Text.toStdString();
        // Each break is measured like a space on the same line, giving exactly the advance of "a
        // b".
        EXPECT_EQ(AdvanceWidth(Font, Text), AdvanceWidth(Font, QStringLiteral("a b")));
    }
}
