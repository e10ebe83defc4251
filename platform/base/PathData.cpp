/*
 * Keeps a path as a flat list of kinded points. A curve is three consecutive CurveTo points (two
 * controls, then the end), and a Close point records the start of its figure. Translate and
 * ApplyMatrix move every point except Close points. Flatten replaces each curve with line segments
 * whose count follows the curve's estimated length. GetBounds spans every point that is not a
 * Close point.
 */
#include "platform/base/PathData.h"

#include <algorithm>
#include <cmath>

void TPathData::CurveTo(TPointF Control1, TPointF Control2, TPointF EndPoint)
{
    FPoints.push_back({TPathPointKind::CurveTo, Control1});
    FPoints.push_back({TPathPointKind::CurveTo, Control2});
    FPoints.push_back({TPathPointKind::CurveTo, EndPoint});
}

TPointF TPathData::FigureStart() const
{
    // The most recent MoveTo starts the open figure; with none, the origin is used.
    for (auto It = FPoints.rbegin(); It != FPoints.rend(); ++It)
        if (It->Kind == TPathPointKind::MoveTo)
            return It->Point;
    return {};
}

void TPathData::ClosePath()
{
    FPoints.push_back({TPathPointKind::Close, FigureStart()});
}

void TPathData::Translate(float DX, float DY)
{
    for (TPathPoint &P : FPoints) {
        if (P.Kind == TPathPointKind::Close)
            continue;
        P.Point.X += DX;
        P.Point.Y += DY;
    }
}

void TPathData::ApplyMatrix(const TMatrix &M)
{
    for (TPathPoint &P : FPoints) {
        if (P.Kind == TPathPointKind::Close)
            continue;
        const double X = P.Point.X;
        const double Y = P.Point.Y;
        // Row-vector convention, (x, y, 1) times M, computed in double and rounded to float once.
        P.Point.X = float(X * M.m11 + Y * M.m21 + M.m31);
        P.Point.Y = float(X * M.m12 + Y * M.m22 + M.m32);
    }
}

namespace {

double Distance(TPointF A, TPointF B)
{
    return std::hypot(double(B.X) - A.X, double(B.Y) - A.Y);
}

TPointF Bezier(TPointF P0, TPointF P1, TPointF P2, TPointF P3, double T)
{
    const double U = 1 - T;
    const double A = U * U * U, B = 3 * U * U * T, C = 3 * U * T * T, D = T * T * T;
    return {float(A * P0.X + B * P1.X + C * P2.X + D * P3.X),
            float(A * P0.Y + B * P1.Y + C * P2.Y + D * P3.Y)};
}

} // namespace

void TPathData::Flatten(float Flatness)
{
    std::vector<TPathPoint> Result;
    Result.reserve(FPoints.size());
    TPointF Current;
    TPointF Start;
    for (size_t I = 0; I < FPoints.size(); ++I) {
        const TPathPoint &P = FPoints[I];
        switch (P.Kind) {
        case TPathPointKind::MoveTo:
            // A MoveTo starts a new figure, which a later Close returns to.
            Start = Current = P.Point;
            Result.push_back(P);
            break;
        case TPathPointKind::LineTo:
            Current = P.Point;
            Result.push_back(P);
            break;
        case TPathPointKind::Close:
            Current = Start;
            Result.push_back(P);
            break;
        case TPathPointKind::CurveTo: {
            // Fewer than two points follow this one, so the curve cannot be complete.
            if (I + 2 >= FPoints.size()) {
                // A truncated curve: keep what is there as straight lines.
                Current = P.Point;
                Result.push_back({TPathPointKind::LineTo, P.Point});
                break;
            }
            const TPointF C1 = P.Point, C2 = FPoints[I + 1].Point, End = FPoints[I + 2].Point;
            // The mean of chord and control polygon is close to the arc length.
            const double Length =
                (Distance(Current, End) + Distance(Current, C1) + Distance(C1, C2) + Distance(C2, End)) / 2;
            int Segments = 1;
            if (Flatness > 0 && std::isfinite(Length))
                Segments = int(std::clamp(std::floor(Length / Flatness), 1.0, 100000.0));
            for (int S = 1; S < Segments; ++S)
                Result.push_back({TPathPointKind::LineTo, Bezier(Current, C1, C2, End, double(S) / Segments)});
            Result.push_back({TPathPointKind::LineTo, End});
            Current = End;
            // Skips the second control and the end point, which this case has consumed.
            I += 2;
            break;
        }
        }
    }
    FPoints = std::move(Result);
}

TRectF TPathData::GetBounds() const
{
    bool Any = false;
    TRectF R;
    for (const TPathPoint &P : FPoints) {
        if (P.Kind == TPathPointKind::Close)
            continue;
        // An empty path, or one with only Close points, returns a default TRectF.
        if (!Any) {
            R = {P.Point.X, P.Point.Y, P.Point.X, P.Point.Y};
            Any = true;
            continue;
        }
        R.Left = std::min(R.Left, P.Point.X);
        R.Top = std::min(R.Top, P.Point.Y);
        R.Right = std::max(R.Right, P.Point.X);
        R.Bottom = std::max(R.Bottom, P.Point.Y);
    }
    return R;
}

void TPathData::AddRectangle(const TRectF &Rect)
{
    // The MoveTo starts a new figure, so ClosePath records the rectangle's top-left corner.
    MoveTo({Rect.Left, Rect.Top});
    LineTo({Rect.Right, Rect.Top});
    LineTo({Rect.Right, Rect.Bottom});
    LineTo({Rect.Left, Rect.Bottom});
    ClosePath();
}
