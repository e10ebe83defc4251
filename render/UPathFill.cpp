#include "render/UPathFill.h"

#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <QTransform>

#include <algorithm>
#include <climits>
#include <cmath>
#include <numeric>
#include <vector>

// Two things make one fillPath of a layer slow, and both can be avoided
// without changing a pixel.
//
// Qt's antialiasing rasteriser works in bands of rows that it halves until
// the band's cells fit a small fixed pool, and it walks every edge of the path
// again for each try. Figures whose pixel cells lie in disjoint boxes do not
// touch each other's coverage: along a row, a closed figure's cover adds up to
// zero once it is passed. So each group of figures with overlapping boxes is
// filled on its own, and the edges are walked far less often.
//
// Qt also hands each batch of 96 spans or more of a SourceOver fill to a
// thread pool, and the hand-over costs far more than blending a picture this
// small; Source fills blend on the calling thread. For an opaque colour, and
// for any colour on pixels that are still fully transparent (one pixel gets
// one span per fill), Source gives exactly the pixels of SourceOver.

namespace {

// The points [Begin, End) of one figure and the device cells its outline can reach.
struct TFigure final
{
    size_t Begin = 0;
    size_t End = 0;
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
};

// Curves stay inside the box of their control points; the margin covers the
// rasteriser's rounding to 1/64 of a pixel with room to spare.
void SetCells(TFigure &Figure, const std::vector<TPathPoint> &Points, float Scale)
{
    constexpr double Margin = 1.0 / 32;
    double MinX = HUGE_VAL, MinY = HUGE_VAL, MaxX = -HUGE_VAL, MaxY = -HUGE_VAL;
    for (size_t I = Figure.Begin; I < Figure.End; ++I) {
        const double X = double(Points[I].Point.X) * Scale, Y = double(Points[I].Point.Y) * Scale;
        MinX = std::min(MinX, X);
        MinY = std::min(MinY, Y);
        MaxX = std::max(MaxX, X);
        MaxY = std::max(MaxY, Y);
    }
    // Far beyond any bitmap; keeps the conversion defined.
    const auto Cell = [](double V) { return int(std::clamp(std::floor(V), -1.0e9, 1.0e9)); };
    Figure.Left = Cell(MinX - Margin);
    Figure.Top = Cell(MinY - Margin);
    Figure.Right = Cell(MaxX + Margin);
    Figure.Bottom = Cell(MaxY + Margin);
}

std::vector<TFigure> SplitFigures(const std::vector<TPathPoint> &Points, float Scale)
{
    std::vector<TFigure> Figures;
    for (size_t I = 0; I < Points.size(); ++I) {
        if (Figures.empty() || Points[I].Kind == TPathPointKind::MoveTo)
            Figures.push_back({I, I});
        Figures.back().End = I + 1;
    }
    for (TFigure &Figure : Figures)
        SetCells(Figure, Points, Scale);
    return Figures;
}

size_t Root(std::vector<size_t> &Parent, size_t I)
{
    while (Parent[I] != I)
        I = Parent[I] = Parent[Parent[I]];
    return I;
}

// Groups of figures whose cell boxes overlap, directly or through others;
// each group keeps the figures in path order.
std::vector<std::vector<size_t>> GroupFigures(const std::vector<TFigure> &Figures)
{
    std::vector<size_t> ByLeft(Figures.size());
    std::iota(ByLeft.begin(), ByLeft.end(), size_t(0));
    std::sort(ByLeft.begin(), ByLeft.end(),
              [&Figures](size_t A, size_t B) { return Figures[A].Left < Figures[B].Left; });
    std::vector<size_t> Parent(Figures.size());
    std::iota(Parent.begin(), Parent.end(), size_t(0));
    for (size_t I = 0; I < ByLeft.size(); ++I) {
        const TFigure &A = Figures[ByLeft[I]];
        for (size_t J = I + 1; J < ByLeft.size() && Figures[ByLeft[J]].Left <= A.Right; ++J) {
            const TFigure &B = Figures[ByLeft[J]];
            if (B.Top <= A.Bottom && A.Top <= B.Bottom)
                Parent[Root(Parent, ByLeft[I])] = Root(Parent, ByLeft[J]);
        }
    }
    std::vector<std::vector<size_t>> Groups;
    std::vector<size_t> GroupOfRoot(Figures.size(), size_t(-1));
    for (size_t I = 0; I < Figures.size(); ++I) {
        size_t &Group = GroupOfRoot[Root(Parent, I)];
        if (Group == size_t(-1)) {
            Group = Groups.size();
            Groups.emplace_back();
        }
        Groups[Group].push_back(I);
    }
    return Groups;
}

void AppendFigure(QPainterPath &Result, const std::vector<TPathPoint> &Points, const TFigure &Figure)
{
    for (size_t I = Figure.Begin; I < Figure.End; ++I) {
        const TPointF P = Points[I].Point;
        switch (Points[I].Kind) {
        case TPathPointKind::MoveTo: Result.moveTo(P.X, P.Y); break;
        case TPathPointKind::LineTo: Result.lineTo(P.X, P.Y); break;
        case TPathPointKind::Close: Result.closeSubpath(); break;
        case TPathPointKind::CurveTo:
            if (I + 2 < Figure.End) {
                const TPointF C2 = Points[I + 1].Point, End = Points[I + 2].Point;
                Result.cubicTo(P.X, P.Y, C2.X, C2.Y, End.X, End.Y);
                I += 2;
            }
            break;
        }
    }
}

} // namespace

void FillPath(QPainter &Canvas, const TPathData &Path, float Scale, TAlphaColor Color, bool OntoClearPixels)
{
    const std::vector<TPathPoint> &Points = Path.Points();
    const std::vector<TFigure> Figures = SplitFigures(Points, Scale);
    Canvas.setTransform(QTransform::fromScale(Scale, Scale));
    if (OntoClearPixels || qAlpha(Color) == 255)
        Canvas.setCompositionMode(QPainter::CompositionMode_Source);
    for (const std::vector<size_t> &Group : GroupFigures(Figures)) {
        size_t Count = 0;
        for (size_t I : Group)
            Count += Figures[I].End - Figures[I].Begin;
        QPainterPath GroupPath;
        GroupPath.setFillRule(Qt::OddEvenFill);
        GroupPath.reserve(int(std::min<size_t>(Count, INT_MAX)));
        for (size_t I : Group)
            AppendFigure(GroupPath, Points, Figures[I]);
        Canvas.fillPath(GroupPath, QColor::fromRgba(Color));
    }
    Canvas.setCompositionMode(QPainter::CompositionMode_SourceOver);
}
