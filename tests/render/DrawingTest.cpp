/*
 * Tests TDrawing's outline builders and the free helpers around them: GlyphTransform's scale, turn
 * and move, OrientByFirstPath, choosing the font from the task settings, text measuring, and
 * adding text, shadows, rectangles and polygons. The fixture records what TDrawing hands to its
 * front and back clippers, whose integer coordinates are the float ones times 100, so every
 * expected point is checked in those units. Bounds are compared with one or two units of slack for
 * rounding.
 */
#include "RecordingClipper.h"

#include "render/UDrawing.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

class DrawingTest : public ::testing::Test
{
protected:
    TConfig Config;
    RecordingClipper Front;
    RecordingClipper Back;
    TDrawing Drawing{Config, Front, Back};
};

// Moves one point by M and converts it with scale 100, so the result's first point is the
// transformed point in clipper units.
TPaths Transformed(TPointF Point, const TMatrix &M)
{
    TPathData Path;
    Path.MoveTo(Point);
    Path.ApplyMatrix(M);
    TPaths Paths;
    PathDataToPaths(Path, Paths, 100);
    return Paths;
}

} // namespace

TEST(GlyphTransform, TurnsCounterClockwiseForNegativeAngles)
{
    const TPaths P = Transformed({100, 0}, GlyphTransform(1, -20, 0, 0));
    // cos 20 = 0.9396 and sin 20 = 0.3420, so (100, 0) goes to (93.96, -34.20); a negative Y is
    // upward on a y-down picture.
    EXPECT_EQ(P[0][0], (TIntPoint{9396, -3420}));
}

TEST(GlyphTransform, ScalesBeforeItTurns)
{
    TPathData Path;
    Path.MoveTo({100, 0});
    // (100, 0) is scaled to (50, 0), turned to (0, 50) and moved to (10, 70).
    Path.ApplyMatrix(GlyphTransform(0.5f, 90, 10, 20));
    EXPECT_NEAR(Path.Points()[0].Point.X, 10, 1e-4);
    EXPECT_NEAR(Path.Points()[0].Point.Y, 70, 1e-4);
}

TEST(GlyphTransform, NoTurnAndNoScaleIsAPureMove)
{
    EXPECT_EQ(GlyphTransform(1, 0, 12.5f, -3), TMatrix::CreateTranslation(12.5f, -3));
}

TEST(OrientByFirstPath, OnlyTheFirstPathDecides)
{
    const TPath Clockwise{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    const TPath Counter(Clockwise.rbegin(), Clockwise.rend());

    TPaths Kept{Clockwise, Counter};
    OrientByFirstPath(Kept);
    // The first path already has the kept winding, so nothing changes.
    EXPECT_EQ(Kept, (TPaths{Clockwise, Counter}));

    TPaths Reversed{Counter, Counter, Clockwise};
    OrientByFirstPath(Reversed);
    // The first path decides, so all three are reversed, even the third, which had the kept
    // winding.
    EXPECT_EQ(Reversed, (TPaths{Clockwise, Clockwise, Counter}));

    TPaths Empty;
    OrientByFirstPath(Empty);
    EXPECT_TRUE(Empty.empty());
}

TEST_F(DrawingTest, FontSettingTakesTheTaskFamiliesOrTheDefault)
{
    Config.Line1Font = QString();
    Config.Line2Font = QStringLiteral("Noto Serif CJK JP");
    Drawing.SetFont1(TFontWeight::Regular, 20);
    // An empty Line1Font falls back to the default family.
    EXPECT_EQ(Drawing.Font.Family(), DefaultFontFamily);
    EXPECT_EQ(Drawing.Font.Style().Weight, TFontWeight::Regular);
    EXPECT_EQ(Drawing.Font.Size(), 20.0f);
    Drawing.SetFont2(30);
    EXPECT_EQ(Drawing.Font.Family(), QStringLiteral("Noto Serif CJK JP"));
    // SetFont2 sets Bold although no weight is passed.
    EXPECT_EQ(Drawing.Font.Style().Weight, TFontWeight::Bold);

    // The settings are read afresh at every call, as during a preview.
    Config.Line1Font = QStringLiteral("Noto Sans CJK JP");
    Drawing.SetFont1(TFontWeight::Bold, 36);
    EXPECT_EQ(Drawing.Font.Family(), QStringLiteral("Noto Sans CJK JP"));
}

// A hand-edited name of any length reaches the font engine as its first 256 units;
// the task keeps its name.
TEST_F(DrawingTest, FontSettingCutsAnAbsurdlyLongFamilyName)
{
    const QString Long = QStringLiteral("Noto Sans CJK JP") + QString(1'000'000, u'x');
    Config.Line1Font = Long;
    Config.Line2Font = Long;
    Drawing.SetFont1(TFontWeight::Bold, 20);
    // The name is 16 + 1000000 units long; only the first 256 reach the font.
    EXPECT_EQ(Drawing.Font.Family(), Long.left(256));
    Drawing.SetFont2(20);
    EXPECT_EQ(Drawing.Font.Family(), Long.left(256));
    Drawing.GetTextWidth(QStringLiteral("a"), Long, 20);
    EXPECT_EQ(Drawing.Font.Family(), Long.left(256));
    EXPECT_EQ(Config.Line1Font.size(), Long.size());

    const QString Longest = QString(256, u'y');
    // A name of exactly 256 units passes through whole.
    Drawing.AddTextToFront(QStringLiteral("a"), Longest, 12, 0, 0, 0, 1);
    EXPECT_EQ(Drawing.Font.Family(), Longest);
}

TEST_F(DrawingTest, BuildersLeaveTheSameBoldStyleInForce)
{
    const TFontStyleExt Bold{TFontWeight::Bold};
    Drawing.SetFont1(TFontWeight::Bold, 10);
    EXPECT_EQ(Drawing.Font.Style(), Bold);
    // Measuring changes family and size but leaves the weight set by SetFont1.
    Drawing.GetTextWidth(QStringLiteral("a"), QString(), 11);
    EXPECT_EQ(Drawing.Font.Style(), Bold);
    EXPECT_EQ(Drawing.Font.Family(), DefaultFontFamily);
    EXPECT_EQ(Drawing.Font.Size(), 11.0f);
    Drawing.AddTextToFront(QStringLiteral("a"), QStringLiteral("Noto Serif CJK JP"), 12, 0, 0, 0, 1);
    EXPECT_EQ(Drawing.Font.Style(), Bold);
    EXPECT_EQ(Drawing.Font.Family(), QStringLiteral("Noto Serif CJK JP"));
    EXPECT_EQ(Drawing.Font.Size(), 12.0f);
}

TEST_F(DrawingTest, TextToFrontIsFlattenedTurnedAndWoundClockwise)
{
    Drawing.AddTextToFront(QStringLiteral("あ"), QString(), 36, 550, 108, -20, 1);
    EXPECT_TRUE(Back.Added.empty());
    ASSERT_GE(Front.Added.size(), 2u);
    // Clipper's Orientation returns true for the winding the test takes as clockwise.
    EXPECT_TRUE(ClipperLib::Orientation(Front.Added[0]));

    // Every vertex lies in the turned and moved box of the upright outline.
    TPathData Upright;
    TextToPath(Drawing.Font, Upright, TextLayoutBox, QStringLiteral("あ"), TTextAlign::Leading,
               TTextAlign::Trailing);
    const TRectF B = Upright.GetBounds();
    TPathData Corners;
    Corners.MoveTo({B.Left, B.Top});
    Corners.LineTo({B.Right, B.Top});
    Corners.LineTo({B.Right, B.Bottom});
    Corners.LineTo({B.Left, B.Bottom});
    // The turned corners of the upright bounds form the area every recorded vertex must fall in.
    Corners.ApplyMatrix(GlyphTransform(1, -20, 550, 108));
    const TRectF Turned = Corners.GetBounds();
    size_t Vertices = 0;
    for (const TPath &P : Front.Added) {
        EXPECT_GE(P.size(), 2u);
        Vertices += P.size();
        for (const TIntPoint &Point : P) {
            // Times 100 with one unit of slack for rounding.
            EXPECT_GE(Point.X, Turned.Left * 100 - 1);
            EXPECT_LE(Point.X, Turned.Right * 100 + 1);
            EXPECT_GE(Point.Y, Turned.Top * 100 - 1);
            EXPECT_LE(Point.Y, Turned.Bottom * 100 + 1);
        }
    }
    // The turned right end of the bottom edge rises above its left end.
    EXPECT_LT(Corners.Points()[2].Point.Y, Corners.Points()[3].Point.Y);
    // Its curves are cut into many short segments.
    EXPECT_GT(Vertices, 2 * size_t(Upright.Count()));
}

TEST_F(DrawingTest, ShadowIsTheSameOutlineGrownWithMitres)
{
    // At no turn the outermost edges of "日" are straight and axis-parallel,
    // so the grown bounds lie exactly the distance further out.
    Drawing.AddTextToFront(QStringLiteral("日"), QString(), 36, 100, 100, 0, 1);
    Drawing.AddTextShadow(QStringLiteral("日"), QString(), 36, 100, 100, 0, 8, 1);
    const ClipperLib::IntRect F = Front.AddedBounds();
    const ClipperLib::IntRect S = Back.AddedBounds();
    // A grow distance of 8 is 800 clipper units on every side, give or take 2 for rounding.
    EXPECT_NEAR(double(F.left - S.left), 800, 2);
    EXPECT_NEAR(double(S.right - F.right), 800, 2);
    EXPECT_NEAR(double(F.top - S.top), 800, 2);
    EXPECT_NEAR(double(S.bottom - F.bottom), 800, 2);
}

TEST_F(DrawingTest, SpaceAddsNothingAndWeighsHalfItsAdvance)
{
    Drawing.AddTextToFront(QStringLiteral(" "), QString(), 72.072f, 10, 10, -20, 1);
    Drawing.AddTextShadow(QStringLiteral(" "), QString(), 72.072f, 10, 10, -20, 12, 1);
    EXPECT_TRUE(Front.Added.empty());
    EXPECT_TRUE(Back.Added.empty());

    const float Width = Drawing.GetTextWidth(QStringLiteral(" "), QString(), 72.072f);
    TRectF Measured = TextLayoutBox;
    MeasureText(Drawing.Font, Measured, QStringLiteral(" "), TTextAlign::Leading, TTextAlign::Trailing);
    EXPECT_GT(Measured.Width(), 0.0f);
    // A space has no outline, so its width is half of its measured advance box.
    EXPECT_FLOAT_EQ(Width, Measured.Width() / 2);
}

TEST_F(DrawingTest, TextWidthIsTheMeanOfOutlineAndAdvance)
{
    const float Width = Drawing.GetTextWidth(QStringLiteral("日"), QString(), 72.072f);
    TPathData Path;
    TextToPath(Drawing.Font, Path, TextLayoutBox, QStringLiteral("日"), TTextAlign::Leading, TTextAlign::Trailing);
    const float Outline = Path.GetBounds().Width();
    EXPECT_LT(Outline, 72.0f);
    // The outline is narrower than the em of 72.072, so the mean lies under the em; empty text
    // measures 0.
    EXPECT_FLOAT_EQ(Width, (Outline + 72.072f) / 2);
    EXPECT_EQ(Drawing.GetTextWidth(QString(), QString(), 72.072f), 0.0f);
}

TEST_F(DrawingTest, ShadowRectKeepsSharpCorners)
{
    Drawing.AddShadowRect({0, -85, 65, 0}, TMatrix::Identity(), 12);
    ASSERT_EQ(Back.Added.size(), 1u);
    TPath P = Back.Added[0];
    ASSERT_EQ(P.size(), 4u);
    std::sort(P.begin(), P.end(), [](const TIntPoint &A, const TIntPoint &B) {
        return std::tie(A.X, A.Y) < std::tie(B.X, B.Y);
    });
    // The rectangle (0, -85)–(65, 0) grown by 12 with square corners reaches (-12, -97)–(77, 12),
    // times 100.
    EXPECT_EQ(P, (TPath{{-1200, -9700}, {-1200, 1200}, {7700, -9700}, {7700, 1200}}));
    EXPECT_TRUE(Front.Added.empty());
}

TEST_F(DrawingTest, PolygonToBackIsMovedWithoutGrowth)
{
    const TPaths Polygon{{{5, 6}, {35, 7}, {20, 40}}};
    Drawing.AddPolygonToBack(Polygon, 23, 90);
    ASSERT_EQ(Back.Added.size(), 1u);
    // Moved by (23, 90) with no growth: (5, 6) becomes (28, 96), that is (2800, 9600).
    EXPECT_EQ(Back.Added[0], (TPath{{2800, 9600}, {5800, 9700}, {4300, 13000}}));
}
