#pragma once

#include "platform/base/Matrix.h"

#include <cstdint>
#include <vector>

struct TPointF final
{
    float X = 0;
    float Y = 0;

    friend bool operator==(const TPointF &, const TPointF &) = default;
};

struct TRectF final
{
    float Left = 0;
    float Top = 0;
    float Right = 0;
    float Bottom = 0;

    float Width() const { return Right - Left; }
    float Height() const { return Bottom - Top; }

    friend bool operator==(const TRectF &, const TRectF &) = default;
};

enum class TPathPointKind : std::int32_t { MoveTo = 0, LineTo = 1, CurveTo = 2, Close = 3 };

struct TPathPoint final
{
    TPathPointKind Kind = TPathPointKind::MoveTo;
    TPointF Point;

    friend bool operator==(const TPathPoint &, const TPathPoint &) = default;
};

// A vector path in single precision. Unlike QPainterPath it keeps an explicit
// close marker per figure, and a cubic curve is three CurveTo points: first
// control point, second control point, end point.
class TPathData final
{
public:
    void MoveTo(TPointF P) { FPoints.push_back({TPathPointKind::MoveTo, P}); }
    void LineTo(TPointF P) { FPoints.push_back({TPathPointKind::LineTo, P}); }
    void CurveTo(TPointF Control1, TPointF Control2, TPointF EndPoint);
    // The marker's position is that of the figure's start; nothing reads it.
    void ClosePath();
    void Clear() { FPoints.clear(); }

    int Count() const { return int(FPoints.size()); }
    const std::vector<TPathPoint> &Points() const { return FPoints; }

    // Both leave close markers alone.
    void Translate(float DX, float DY);
    void ApplyMatrix(const TMatrix &M);

    // Replaces every curve by straight segments about Flatness long.
    void Flatten(float Flatness);

    // Smallest rectangle holding every point but close markers, control
    // points included; all zero for a path without such points.
    TRectF GetBounds() const;

    // Move to top-left, lines clockwise on a y-down screen, close marker.
    void AddRectangle(const TRectF &Rect);

private:
    TPointF FigureStart() const;

    std::vector<TPathPoint> FPoints;
};
