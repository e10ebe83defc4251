/*
 * Converts between path data in design units and integer clipper polygons at a given scale. It
 * also edits polygon sets: centring, dropping holes or degenerate contours, growing with round
 * joins, and scaling. The builders use scale 100, so one polygon unit is a hundredth of a design
 * unit.
 */
#include "render/UPathUtils.h"

#include <cmath>

namespace {

// The product of two floats is exact in double; it must not pass through float.
ClipperLib::cInt ToPolygonUnits(float V, float Scale)
{
    // Cut toward zero: -1.237 at scale 100 gives -123.
    return ClipperLib::cInt(std::trunc(double(V) * double(Scale)));
}

float ToPathUnits(ClipperLib::cInt N, float Scale)
{
    return float(static_cast<long double>(N) / Scale);
}

template <typename Predicate>
void RemoveContoursIf(TPaths &Paths, Predicate Remove)
{
    // Walks backwards so that erasing does not shift the indices still to visit.
    for (size_t I = Paths.size(); I-- > 0;)
        if (Remove(Paths[I]))
            Paths.erase(Paths.begin() + std::ptrdiff_t(I));
}

} // namespace

void PathDataToPaths(const TPathData &PathData, TPaths &Paths, float Scale)
{
    Paths.clear();
    for (const TPathPoint &P : PathData.Points()) {
        if (P.Kind == TPathPointKind::Close)
            continue;
        // Close points are skipped because contours are added as closed. A contour also starts
        // when the data opens without a MoveTo, and curve points are kept as plain vertices.
        if (P.Kind == TPathPointKind::MoveTo || Paths.empty())
            Paths.emplace_back();
        Paths.back().emplace_back(ToPolygonUnits(P.Point.X, Scale), ToPolygonUnits(P.Point.Y, Scale));
    }
}

void PathsToPathData(const TPaths &Paths, TPathData &PathData, float Scale)
{
    // Appends to PathData without clearing it.
    for (const TPath &Contour : Paths) {
        if (Contour.empty())
            continue;
        PathData.MoveTo({ToPathUnits(Contour[0].X, Scale), ToPathUnits(Contour[0].Y, Scale)});
        for (size_t I = 1; I < Contour.size(); ++I)
            PathData.LineTo({ToPathUnits(Contour[I].X, Scale), ToPathUnits(Contour[I].Y, Scale)});
        PathData.ClosePath();
    }
}

void CenteringPathData(TPathData &PathData, const TRectF &Rect)
{
    const std::vector<TPathPoint> &Points = PathData.Points();
    if (Points.empty())
        return;
    // Bounds include curve control points. For example, extremes of 10..40 in a 0..65 rect move
    // the path by 32.5 - 25 = 7.5.
    float MinX = Points[0].Point.X, MaxX = MinX;
    float MinY = Points[0].Point.Y, MaxY = MinY;
    for (size_t I = 1; I < Points.size(); ++I) {
        if (Points[I].Kind == TPathPointKind::Close)
            continue;
        const TPointF P = Points[I].Point;
        if (P.X < MinX)
            MinX = P.X;
        else if (P.X > MaxX)
            MaxX = P.X;
        if (P.Y < MinY)
            MinY = P.Y;
        else if (P.Y > MaxY)
            MaxY = P.Y;
    }
    const float DX = float((double(Rect.Left) + Rect.Right) / 2 - (double(MinX) + MaxX) / 2);
    const float DY = float((double(Rect.Top) + Rect.Bottom) / 2 - (double(MinY) + MaxY) / 2);
    PathData.Translate(DX, DY);
}

void RemoveHoles(TPaths &Paths, bool Orientation)
{
    RemoveContoursIf(Paths, [Orientation](const TPath &Contour) {
        return ClipperLib::Orientation(Contour) == Orientation;
    });
}

void RemoveEmptyPath(TPaths &Paths)
{
    RemoveContoursIf(Paths, [](const TPath &Contour) { return Contour.size() < 2; });
}

void OffsetPaths(const TPaths &Source, TPaths &Dest, float Delta)
{
    // The library raises the miter limit to its minimum; round joins ignore it.
    ClipperLib::ClipperOffset Offset(0, 0.25);
    Offset.AddPaths(Source, ClipperLib::jtRound, ClipperLib::etClosedPolygon);
    // Delta is in design units, for paths at scale 100.
    Offset.Execute(Dest, double(Delta) * 100);
}

void ScalePaths(const TPaths &Source, TPaths &Dest, float XScale, float YScale)
{
    TPathData Path;
    // The round trip at scale 1 cuts results toward zero: x = 7 scaled by 1.1 becomes 7.
    PathsToPathData(Source, Path, 1);
    Path.ApplyMatrix(TMatrix::CreateScaling(XScale, YScale));
    PathDataToPaths(Path, Dest, 1);
}
