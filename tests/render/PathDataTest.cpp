/*
 * Tests TMatrix and TPathData: which factor of a product applies first, single-precision rotation
 * and degree conversion, how close markers behave under moves and in bounds, bounds that include
 * curve control points, the corner order of AddRectangle, and how Flatten replaces curves with
 * short lines while keeping end points, the lines after them and close markers.
 */
#include "platform/base/Matrix.h"
#include "platform/base/PathData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

TEST(Matrix, ProductAppliesTheLeftFactorFirst)
{
    TPathData Path;
    Path.MoveTo({1, 1});
    // The left factor acts first: (1, 1) scaled to (2, 3), then moved to (12, 23).
    Path.ApplyMatrix(TMatrix::CreateScaling(2, 3) * TMatrix::CreateTranslation(10, 20));
    EXPECT_EQ(Path.Points()[0].Point, (TPointF{12, 23}));

    Path.Clear();
    Path.MoveTo({1, 1});
    // Moved to (11, 21) first, then scaled to (22, 63).
    Path.ApplyMatrix(TMatrix::CreateTranslation(10, 20) * TMatrix::CreateScaling(2, 3));
    EXPECT_EQ(Path.Points()[0].Point, (TPointF{22, 63}));
}

TEST(Matrix, RotationAndDegreesAreSinglePrecision)
{
    const float A = DegToRad(-20);
    // DegToRad must equal, bit for bit, the float rounding of the long-double product.
    EXPECT_EQ(A, float(-20.0L * 0.0174532925199432957692369L));
    const TMatrix R = TMatrix::CreateRotation(A);
    EXPECT_EQ(R.m11, std::cos(A));
    EXPECT_EQ(R.m12, std::sin(A));
    EXPECT_EQ(R.m21, -std::sin(A));
    EXPECT_EQ(R.m22, std::cos(A));
    EXPECT_EQ(R.m31, 0.0f);
}

TEST(PathData, CloseMarkersAreNeitherMovedNorCounted)
{
    TPathData Path;
    Path.MoveTo({10, 10});
    Path.LineTo({20, 30});
    Path.ClosePath();
    const TPointF Marker = Path.Points()[2].Point;
    Path.MoveTo({15, 15});
    Path.Translate(100, 0);
    Path.ApplyMatrix(TMatrix::CreateScaling(2, 2));
    EXPECT_EQ(Path.Points()[2].Kind, TPathPointKind::Close);
    EXPECT_EQ(Path.Points()[2].Point, Marker);
    // (10, 10) and (20, 30) moved 100 and doubled give (220, 20) and (240, 60); (15, 15) gives
    // (230, 30), inside; the close marker's point is left out of the bounds.
    EXPECT_EQ(Path.GetBounds(), (TRectF{220, 20, 240, 60}));

    TPathData Empty;
    Empty.Translate(5, 5);
    EXPECT_EQ(Empty.Count(), 0);
    EXPECT_EQ(Empty.GetBounds(), TRectF{});
}

TEST(PathData, BoundsCountControlPoints)
{
    TPathData Path;
    Path.MoveTo({0, 0});
    Path.CurveTo({1, 2}, {3, 2}, {4, 0});
    EXPECT_EQ(Path.Count(), 4);
    // The curve itself peaks at y 1.5, but the bounds reach the control points' y 2.
    EXPECT_EQ(Path.GetBounds(), (TRectF{0, 0, 4, 2}));
}

TEST(PathData, RectangleRunsClockwiseFromTopLeft)
{
    TPathData Path;
    Path.AddRectangle({0, -85, 65, 0});
    ASSERT_EQ(Path.Count(), 5);
    const TPathPoint Expected[] = {{TPathPointKind::MoveTo, {0, -85}}, {TPathPointKind::LineTo, {65, -85}},
                                   {TPathPointKind::LineTo, {65, 0}}, {TPathPointKind::LineTo, {0, 0}}};
    for (int I = 0; I < 4; ++I)
        EXPECT_EQ(Path.Points()[size_t(I)], Expected[I]);
    EXPECT_EQ(Path.Points()[4].Kind, TPathPointKind::Close);
}

TEST(PathData, FlattenCutsCurvesIntoShortSegmentsAndKeepsTheRest)
{
    TPathData Path;
    Path.MoveTo({0, 0});
    Path.CurveTo({0, 10}, {10, 10}, {10, 0}); // about 20 units long
    Path.LineTo({5, -5});
    Path.ClosePath();
    Path.MoveTo({50, 0});
    Path.CurveTo({50.1f, 0}, {50.2f, 0}, {50.3f, 0}); // too short for two segments
    Path.ClosePath();
    // Tolerance 0.25: the first curve, about 20 long, should give roughly 80 segments; the second,
    // 0.3 long, should give a single line to its end.
    Path.Flatten(0.25f);

    const auto &P = Path.Points();
    int Lines = 0;
    TPointF Previous = P[0].Point;
    for (size_t I = 1; I < P.size(); ++I) {
        ASSERT_NE(P[I].Kind, TPathPointKind::CurveTo);
        // Only segments of the first curve are counted: they start left of x 11, and their ends do
        // not lie below y 0.
        if (P[I].Kind == TPathPointKind::LineTo && Previous.X < 11 && P[I].Point.Y >= 0) {
            const double Length = std::hypot(P[I].Point.X - Previous.X, P[I].Point.Y - Previous.Y);
            EXPECT_GT(Length, 0.15);
            EXPECT_LT(Length, 0.5);
            ++Lines;
        }
        if (P[I].Kind != TPathPointKind::Close)
            Previous = P[I].Point;
    }
    EXPECT_GT(Lines, 40);
    EXPECT_LT(Lines, 100);
    // The end point of each curve, the line after it and both close markers stay.
    const auto Find = [&P](TPointF Point) {
        return std::find_if(P.begin(), P.end(), [Point](const TPathPoint &Q) { return Q.Point == Point; });
    };
    EXPECT_NE(Find({10, 0}), P.end());
    EXPECT_NE(Find({5, -5}), P.end());
    EXPECT_EQ(std::count_if(P.begin(), P.end(), [](const TPathPoint &Q) { return Q.Kind == TPathPointKind::Close; }), 2);
    ASSERT_GE(P.size(), 3u);
    // The short curve leaves its MoveTo, one LineTo to its end point and its close marker.
    EXPECT_EQ(P[P.size() - 3].Point, (TPointF{50, 0}));
    EXPECT_EQ(P[P.size() - 2], (TPathPoint{TPathPointKind::LineTo, {50.3f, 0}}));
}
