/*
 * Checks the fast fill against Qt's own painter in two ways. First, the pixels of FillPath are
 * compared exactly with a single QPainter::fillPath of the same path, over random figures at two
 * scales and four colour and background pairs. Second, hand-drawn figures are filled and single
 * pixels are read at points known to lie inside or outside. ToPainterPath builds the reference
 * with the even-odd rule, and Canvas gives both drawings the same starting pixels.
 */
#include "render/UPathFill.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

// Figures scattered so that some overlap and some stand apart, with curves,
// self-crossings and holes, as the picture's layers have them.
TPathData RandomFigures(std::mt19937 &Random)
{
    // Centres run from -20 to 320 and corners lie within 30 of them, so points span -50 to 350. At
    // scale 1.37 that reaches about -68 and 480, past both edges of the 450-pixel canvas.
    std::uniform_real_distribution<float> Position(-20.0f, 320.0f);
    std::uniform_real_distribution<float> Offset(-30.0f, 30.0f);
    std::uniform_int_distribution<int> Corners(3, 9);
    std::uniform_int_distribution<int> Figures(1, 25);
    std::bernoulli_distribution Curve(0.3);
    TPathData Path;
    // Each round draws 1 to 25 closed figures of 3 to 9 segments each. Several figures usually
    // overlap, and a figure's own random corners often cross each other.
    for (int F = Figures(Random); F > 0; --F) {
        const float CX = Position(Random), CY = Position(Random);
        Path.MoveTo({CX + Offset(Random), CY + Offset(Random)});
        for (int C = Corners(Random); C > 0; --C) {
            // About three segments in ten become cubic curves. Their two control points and end
            // point are drawn around the same centre as the corners.
            if (Curve(Random))
                Path.CurveTo({CX + Offset(Random), CY + Offset(Random)}, {CX + Offset(Random), CY + Offset(Random)},
                             {CX + Offset(Random), CY + Offset(Random)});
            else
                Path.LineTo({CX + Offset(Random), CY + Offset(Random)});
        }
        Path.ClosePath();
    }
    return Path;
}

QPainterPath ToPainterPath(const TPathData &Path)
{
    QPainterPath Result;
    // The even-odd rule matches what FillPath is expected to do. Under the default winding rule,
    // overlaps and self-crossings would fill differently.
    Result.setFillRule(Qt::OddEvenFill);
    const std::vector<TPathPoint> &Points = Path.Points();
    for (size_t I = 0; I < Points.size(); ++I) {
        const TPointF P = Points[I].Point;
        switch (Points[I].Kind) {
        case TPathPointKind::MoveTo: Result.moveTo(P.X, P.Y); break;
        case TPathPointKind::LineTo: Result.lineTo(P.X, P.Y); break;
        case TPathPointKind::Close: Result.closeSubpath(); break;
        // A curve takes three consecutive path points: the first control point, the second control
        // point and the end point. The loop reads the next two and then skips them so they are not
        // read again as points of their own.
        case TPathPointKind::CurveTo:
            Result.cubicTo(P.X, P.Y, Points[I + 1].Point.X, Points[I + 1].Point.Y, Points[I + 2].Point.X,
                           Points[I + 2].Point.Y);
            I += 2;
            break;
        }
    }
    return Result;
}

QImage Canvas(QRgb Background)
{
    // A premultiplied ARGB image, the same format for both drawings. Every pixel starts as the
    // background, so any difference comes from the fill alone.
    QImage Image(450, 450, QImage::Format_ARGB32_Premultiplied);
    Image.fill(Background);
    return Image;
}

// The fast fill must give exactly the pixels of one plain fill of the whole path.
TEST(PathFill, GivesThePixelsOfOnePlainFill)
{
    // ontoClear is set only for the case whose background is fully transparent (0). FillPath is
    // told that the pixels under the figure start clear.
    struct Case { const char *name; QRgb background; TAlphaColor color; bool ontoClear; };
    const Case cases[] = {
        {"opaque over a drawing", qRgba(10, 40, 200, 255), 0xFFFE0000, false},
        {"opaque over translucent", qRgba(0, 0, 0, 178), 0xFF00FF80, false},
        {"translucent onto clear pixels", 0, 0xB2000000, true},
        {"translucent over a drawing", qRgba(0, 0, 0, 178), 0x80FFFFFF, false},
    };
    // A fixed seed makes every run draw the same figures, so a failing round can be repeated.
    std::mt19937 Random(20261212);
    for (const Case &c : cases) {
        for (int Round = 0; Round < 40; ++Round) {
            const TPathData Path = RandomFigures(Random);
            // Odd rounds fill at scale 1 and even rounds at 1.37. The second scale puts edges at
            // fractional pixel positions.
            const float Scale = Round % 2 ? 1.0f : 1.37f;
            QImage Fast = Canvas(c.background);
            QImage Plain = Canvas(c.background);
            {
                // The painter is destroyed at the end of the block, so its drawing is finished
                // before the image is compared.
                QPainter Painter(&Fast);
                Painter.setRenderHint(QPainter::Antialiasing);
                FillPath(Painter, Path, Scale, c.color, c.ontoClear);
            }
            {
                QPainter Painter(&Plain);
                Painter.setRenderHint(QPainter::Antialiasing);
                // The reference reaches the same scale through the painter's transform, while
                // FillPath is given the scale as an argument.
                Painter.setTransform(QTransform::fromScale(Scale, Scale));
                Painter.fillPath(ToPainterPath(Path), QColor::fromRgba(c.color));
            }
            // QImage equality compares every pixel, so one antialiased edge pixel that differs
            // fails the round.
            ASSERT_EQ(Fast, Plain) << c.name << ", round " << Round;
        }
    }
}

// Figures drawn by hand, with points known to lie inside or outside them: expectations
// that do not come from any fill rule in code, so a conversion fault shared by FillPath
// and a reference drawing cannot hide here.
TPathData Polygon(std::initializer_list<std::initializer_list<TPointF>> Figures)
{
    TPathData Path;
    for (const auto &Figure : Figures) {
        Path.MoveTo(*Figure.begin());
        for (auto P = Figure.begin() + 1; P != Figure.end(); ++P)
            Path.LineTo(*P);
        Path.ClosePath();
    }
    return Path;
}

TPathData Star()
{
    // Five points around (200, 200), each joined to the next but one: the middle is
    // wound twice, so the even-odd rule leaves it empty.
    TPathData Path;
    for (int K = 0; K < 5; ++K) {
        // Each corner lies 144 degrees further round than the last, starting at -90 degrees, the
        // top point (200, 100). Five steps of 144 degrees go round the circle twice.
        const double Angle = (-90.0 + 144.0 * K) * M_PI / 180.0;
        const TPointF P{float(200 + 100 * std::cos(Angle)), float(200 + 100 * std::sin(Angle))};
        if (K == 0)
            Path.MoveTo(P);
        else
            Path.LineTo(P);
    }
    Path.ClosePath();
    return Path;
}

TPathData Arch()
{
    // A flat bottom and a curve up to y = 35 in the middle: its control points at y = 10
    // are no corners of the figure.
    TPathData Path;
    Path.MoveTo({10, 110});
    Path.LineTo({110, 110});
    // The curve runs from (110, 110) back to (10, 110). At t = 0.5 its height is 0.125·110 +
    // 0.375·10 + 0.375·10 + 0.125·110 = 35, so (60, 20) lies inside the control points but outside
    // the figure.
    Path.CurveTo({110, 10}, {10, 10}, {10, 110});
    Path.ClosePath();
    return Path;
}

// One hand-drawn figure with pixels to probe. The points are canvas pixels after scaling, chosen
// away from the edges so antialiasing does not reach them.
struct FixtureCase
{
    const char *name;
    TPathData path;
    float scale;
    std::vector<QPoint> inside;
    std::vector<QPoint> outside;
};

TEST(PathFill, FillsWhatLiesInsideTheFiguresByTheEvenOddRule)
{
    // The inner square of the hole case runs clockwise like the outer one, so a nonzero rule would
    // fill it. Only even-odd leaves (60, 60) empty. At scale 2 the square covers pixels 20 to 120,
    // so (110, 110) is inside and (15, 15) outside.
    const FixtureCase cases[] = {
        {"a square", Polygon({{{10, 10}, {110, 10}, {110, 110}, {10, 110}}}), 1,
         {{60, 60}, {12, 12}, {107, 107}}, {{5, 5}, {115, 60}, {60, 115}}},
        {"a hole wound the same way as its square",
         Polygon({{{10, 10}, {110, 10}, {110, 110}, {10, 110}}, {{40, 40}, {80, 40}, {80, 80}, {40, 80}}}), 1,
         {{20, 20}, {100, 100}, {60, 30}}, {{60, 60}, {45, 75}, {5, 5}}},
        {"a star crossing itself", Star(), 1, {{200, 120}, {275, 175}, {152, 262}}, {{200, 200}, {200, 90}, {5, 5}}},
        {"two overlapping figures",
         Polygon({{{10, 10}, {110, 10}, {110, 110}, {10, 110}}, {{60, 60}, {160, 60}, {160, 160}, {60, 160}}}), 1,
         {{30, 30}, {140, 140}, {100, 30}}, {{85, 85}, {140, 30}, {30, 140}}},
        {"figures far apart",
         Polygon({{{10, 10}, {50, 10}, {50, 50}, {10, 50}}, {{300, 300}, {340, 300}, {340, 340}, {300, 340}}}), 1,
         {{30, 30}, {320, 320}}, {{175, 175}, {30, 320}, {320, 30}}},
        {"a curve", Arch(), 1, {{60, 50}, {60, 100}, {20, 105}}, {{60, 20}, {15, 20}, {105, 20}}},
        {"a square at scale 2", Polygon({{{10, 10}, {60, 10}, {60, 60}, {10, 60}}}), 2,
         {{25, 25}, {110, 110}}, {{15, 15}, {125, 125}, {60, 125}}},
    };
    struct Paint { const char *name; QRgb background; TAlphaColor color; bool ontoClear; };
    // Both colours and backgrounds are opaque, black or clear, whose premultiplied and plain
    // values are equal. That lets a pixel be compared directly with the colour.
    const Paint paints[] = {
        {"opaque over a drawing", qRgba(10, 40, 200, 255), 0xFFFE0000, false},
        {"translucent onto clear pixels", 0, 0xB2000000, true},
    };
    for (const FixtureCase &c : cases) {
        for (const Paint &paint : paints) {
            QImage Image = Canvas(paint.background);
            {
                QPainter Painter(&Image);
                Painter.setRenderHint(QPainter::Antialiasing);
                FillPath(Painter, c.path, c.scale, paint.color, paint.ontoClear);
            }
            // A point well inside must carry exactly the fill colour, and a point outside exactly
            // the untouched background.
            for (const QPoint P : c.inside)
                EXPECT_EQ(Image.pixel(P), paint.color) << c.name << ", " << paint.name << ": " << P.x() << "," << P.y();
            for (const QPoint P : c.outside)
                EXPECT_EQ(Image.pixel(P), paint.background)
                    << c.name << ", " << paint.name << ": " << P.x() << "," << P.y();
        }
    }
}

} // namespace
