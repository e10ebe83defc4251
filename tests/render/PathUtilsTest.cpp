/*
 * Tests the conversions between floating path data and integer Clipper contours at a scale of 100,
 * and the helpers that centre, filter, offset and scale them. The tests pin exact rounding:
 * products are truncated toward zero, and the rounding to single precision comes first only when
 * scaling. PathDataToPaths replaces its output, while PathsToPathData appends to the path it is
 * given.
 */
#include "render/UPathUtils.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Builds one closed figure: a MoveTo on the first point, a LineTo for each later point, then a
// close marker.
TPathData Figure(std::initializer_list<TPointF> Points)
{
    TPathData Path;
    bool First = true;
    for (TPointF P : Points) {
        if (First)
            Path.MoveTo(P);
        else
            Path.LineTo(P);
        First = false;
    }
    Path.ClosePath();
    return Path;
}

// The corners are listed so that ClipperLib::Orientation reports them as positive.
TPath Square(ClipperLib::cInt Left, ClipperLib::cInt Top, ClipperLib::cInt Size)
{
    return {{Left, Top}, {Left + Size, Top}, {Left + Size, Top + Size}, {Left, Top + Size}};
}

// Computes the bounding rectangle of the contours by loading them into a Clipper as closed
// subjects.
ClipperLib::IntRect Bounds(const TPaths &Paths)
{
    ClipperLib::Clipper C;
    C.AddPaths(Paths, ClipperLib::ptSubject, true);
    return C.GetBounds();
}

} // namespace

TEST(PathConversion, TruncatesTheExactProductTowardZero)
{
    struct Case { float Value; ClipperLib::cInt Expected; };
    // A product rounded to single first would give 29, -29 and 124.
    for (const Case &C : {Case{0.29f, 28}, Case{-0.29f, -28}, Case{1.239f, 123}, Case{-1.239f, -123},
                          Case{5.999f, 599}}) {
        // 0.29f lies slightly below 0.29, so the exact product with 100 is about 28.99999 and
        // truncates to 28. The same happens to 1.239f, giving 123.
        SCOPED_TRACE(C.Value);
        TPathData Path;
        Path.MoveTo({C.Value, -C.Value});
        TPaths Paths;
        PathDataToPaths(Path, Paths, 100);
        ASSERT_EQ(Paths.size(), 1u);
        EXPECT_EQ(Paths[0][0], (TIntPoint{C.Expected, -C.Expected}));
    }
}

TEST(PathConversion, RoundTripOfTwentyNineGivesTwentyEight)
{
    TPathData Path;
    // 29 divided by 100 gives the float 0.29f. Converting it back gives 28, not 29, by the
    // truncation traced above.
    PathsToPathData({{{29, 0}}}, Path, 100);
    EXPECT_EQ(Path.Points()[0].Point.X, 0.29f);
    TPaths Back;
    PathDataToPaths(Path, Back, 100);
    EXPECT_EQ(Back[0][0].X, 28);
}

TEST(PathConversion, MoveToStartsContoursAndCloseMarkersDoNotEndThem)
{
    TPathData Path = Figure({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
    Path.MoveTo({5, 5});
    Path.LineTo({6, 5});
    Path.ClosePath();
    Path.LineTo({6, 6}); // after a close marker: still the same contour
    // The list starts with one square so the test can show that the conversion replaces it rather
    // than appending.
    TPaths Paths{Square(0, 0, 1)};
    PathDataToPaths(Path, Paths, 100);
    ASSERT_EQ(Paths.size(), 2u);
    // The first figure keeps its four corners, and its close marker adds no vertex.
    EXPECT_EQ(Paths[0].size(), 4u);
    EXPECT_EQ(Paths[1], (TPath{{500, 500}, {600, 500}, {600, 600}}));

    // Empty path data leaves no contours, even though the list held two before.
    PathDataToPaths(TPathData(), Paths, 100);
    EXPECT_TRUE(Paths.empty());
}

TEST(PathConversion, CurvePointsBecomeVertices)
{
    TPathData Path;
    Path.MoveTo({0, 0});
    Path.CurveTo({1, 2}, {3, 2}, {4, 0});
    TPaths Paths;
    PathDataToPaths(Path, Paths, 100);
    // The two control points become ordinary vertices; the curve is not flattened into more
    // points.
    EXPECT_EQ(Paths, (TPaths{{{0, 0}, {100, 200}, {300, 200}, {400, 0}}}));
}

TEST(PathConversion, ContoursAreAppendedAsClosedFigures)
{
    TPathData Path;
    Path.MoveTo({-1, -1});
    // The existing MoveTo stays first. Each contour is appended as a MoveTo, a LineTo for each
    // later point, and a close marker: 5 entries for the square and 2 for the single point.
    PathsToPathData({Square(0, 0, 100), {{7, 8}}}, Path, 100);
    ASSERT_EQ(Path.Count(), 1 + 5 + 2);
    const auto &P = Path.Points();
    EXPECT_EQ(P[0].Point, (TPointF{-1, -1}));
    EXPECT_EQ(P[1], (TPathPoint{TPathPointKind::MoveTo, {0, 0}}));
    EXPECT_EQ(P[3], (TPathPoint{TPathPointKind::LineTo, {1, 1}}));
    EXPECT_EQ(P[5].Kind, TPathPointKind::Close);
    // 7 and 8 divided by 100 land on the floats 0.07f and 0.08f.
    EXPECT_EQ(P[6], (TPathPoint{TPathPointKind::MoveTo, {0.07f, 0.08f}}));
    EXPECT_EQ(P[7].Kind, TPathPointKind::Close);

    // Appending no contours leaves the path unchanged.
    PathsToPathData({}, Path, 100);
    EXPECT_EQ(Path.Count(), 8);
}

TEST(PathCentering, CentresTheBoundsOnTheRectangle)
{
    // Moving the figure leaves its close marker at (0, 0), outside the bounds.
    TPathData Path = Figure({{0, 0}, {10, 0}, {10, 20}});
    Path.Translate(10, 10);
    // Translate moves the three corners to (10, 10), (20, 10) and (20, 30) but not the close
    // marker.
    ASSERT_EQ(Path.Points()[3].Point, (TPointF{0, 0}));
    // The bounds span 10 to 20 and 10 to 30, centred on (15, 20). The rectangle is centred on (50,
    // 25), so every corner moves by (35, 5). Had the close marker at (0, 0) counted, the first
    // corner would land on (50, 20).
    CenteringPathData(Path, {0, 0, 100, 50});
    EXPECT_EQ(Path.Points()[0].Point, (TPointF{45, 15}));
    EXPECT_EQ(Path.Points()[2].Point, (TPointF{55, 35}));

    TPathData One;
    One.MoveTo({3, 4});
    // A single point has bounds of zero size, so it lands on the centre itself.
    CenteringPathData(One, {0, 0, 100, 50});
    EXPECT_EQ(One.Points()[0].Point, (TPointF{50, 25}));
}

TEST(PathFiltering, RemoveEmptyPathKeepsContoursOfTwoPointsInOrder)
{
    TPaths Paths{{}, {{1, 1}}, {{1, 1}, {2, 2}}, {{3, 3}}, {{4, 4}, {5, 5}, {6, 4}}};
    // Contours with fewer than two points are dropped, and the rest keep their order.
    RemoveEmptyPath(Paths);
    EXPECT_EQ(Paths, (TPaths{{{1, 1}, {2, 2}}, {{4, 4}, {5, 5}, {6, 4}}}));
}

TEST(PathFiltering, RemoveHolesDeletesOneOrientationKeepingOrder)
{
    const TPath Positive1 = Square(0, 0, 10);
    TPath Negative = Square(2, 2, 3);
    std::reverse(Negative.begin(), Negative.end());
    const TPath Positive2 = Square(20, 0, 10);
    const TPath Flat{{0, 0}, {5, 0}, {10, 0}};
    ASSERT_TRUE(ClipperLib::Orientation(Positive1));
    ASSERT_FALSE(ClipperLib::Orientation(Negative));

    TPaths WithoutHoles{Positive1, Negative, Positive2, Flat};
    // With false, only the negative square is removed. The flat contour has zero area and stays
    // with the positive ones.
    RemoveHoles(WithoutHoles, false);
    EXPECT_EQ(WithoutHoles, (TPaths{Positive1, Positive2, Flat}));

    TPaths OnlyHoles{Positive1, Negative, Positive2, Flat};
    // With true, only the negative contour is kept.
    RemoveHoles(OnlyHoles, true);
    EXPECT_EQ(OnlyHoles, (TPaths{Negative}));
}

TEST(PathGrowth, OffsetGrowsByTheDistanceInDesignUnits)
{
    TPaths Dest{Square(5000, 5000, 1)};
    // The distance of 2.5 becomes 250 integer units, the same factor of 100 as the conversions, so
    // a 1000-unit square grows to bounds from -250 to 1250. The square placed in Dest beforehand
    // is replaced.
    OffsetPaths({Square(0, 0, 1000)}, Dest, 2.5f);
    ASSERT_EQ(Dest.size(), 1u);
    const ClipperLib::IntRect B = Bounds(Dest);
    EXPECT_EQ(B.left, -250);
    EXPECT_EQ(B.top, -250);
    EXPECT_EQ(B.right, 1250);
    EXPECT_EQ(B.bottom, 1250);
    EXPECT_GT(Dest[0].size(), 8u); // the corners are rounded

    // An empty source clears Dest.
    OffsetPaths({}, Dest, 2.5f);
    EXPECT_TRUE(Dest.empty());
}

TEST(PathScaling, ProductsAreRoundedToSingleThenTruncated)
{
    const TPaths Source{{{285, 0}, {288, 5}, {5, 47}, {30, 75}, {-30, 75}}};
    TPaths Dest{Square(0, 0, 1)};
    // X is scaled by 1.1f and Y by 1. 285·1.1f is 313.5 and truncates to 313; 288·1.1f is about
    // 316.8, giving 316; and 5·1.1f is 5.5, giving 5.
    ScalePaths(Source, Dest, 1.1f, 1.0f);
    // 1.1 in single precision lies slightly above 1.1, so 30 becomes 33.
    EXPECT_EQ(Dest, (TPaths{{{313, 0}, {316, 5}, {5, 47}, {33, 75}, {-33, 75}}}));
}
