#include "render/UPathFill.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <gtest/gtest.h>

#include <random>

namespace {

// Figures scattered so that some overlap and some stand apart, with curves,
// self-crossings and holes, as the picture's layers have them.
TPathData RandomFigures(std::mt19937 &Random)
{
    std::uniform_real_distribution<float> Position(-20.0f, 320.0f);
    std::uniform_real_distribution<float> Offset(-30.0f, 30.0f);
    std::uniform_int_distribution<int> Corners(3, 9);
    std::uniform_int_distribution<int> Figures(1, 25);
    std::bernoulli_distribution Curve(0.3);
    TPathData Path;
    for (int F = Figures(Random); F > 0; --F) {
        const float CX = Position(Random), CY = Position(Random);
        Path.MoveTo({CX + Offset(Random), CY + Offset(Random)});
        for (int C = Corners(Random); C > 0; --C) {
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
    Result.setFillRule(Qt::OddEvenFill);
    const std::vector<TPathPoint> &Points = Path.Points();
    for (size_t I = 0; I < Points.size(); ++I) {
        const TPointF P = Points[I].Point;
        switch (Points[I].Kind) {
        case TPathPointKind::MoveTo: Result.moveTo(P.X, P.Y); break;
        case TPathPointKind::LineTo: Result.lineTo(P.X, P.Y); break;
        case TPathPointKind::Close: Result.closeSubpath(); break;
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
    QImage Image(450, 450, QImage::Format_ARGB32_Premultiplied);
    Image.fill(Background);
    return Image;
}

// The fast fill must give exactly the pixels of one plain fill of the whole path.
TEST(PathFill, GivesThePixelsOfOnePlainFill)
{
    struct Case { const char *name; QRgb background; TAlphaColor color; bool ontoClear; };
    const Case cases[] = {
        {"opaque over a drawing", qRgba(10, 40, 200, 255), 0xFFFE0000, false},
        {"opaque over translucent", qRgba(0, 0, 0, 178), 0xFF00FF80, false},
        {"translucent onto clear pixels", 0, 0xB2000000, true},
        {"translucent over a drawing", qRgba(0, 0, 0, 178), 0x80FFFFFF, false},
    };
    std::mt19937 Random(20261212);
    for (const Case &c : cases) {
        for (int Round = 0; Round < 40; ++Round) {
            const TPathData Path = RandomFigures(Random);
            const float Scale = Round % 2 ? 1.0f : 1.37f;
            QImage Fast = Canvas(c.background);
            QImage Plain = Canvas(c.background);
            {
                QPainter Painter(&Fast);
                Painter.setRenderHint(QPainter::Antialiasing);
                FillPath(Painter, Path, Scale, c.color, c.ontoClear);
            }
            {
                QPainter Painter(&Plain);
                Painter.setRenderHint(QPainter::Antialiasing);
                Painter.setTransform(QTransform::fromScale(Scale, Scale));
                Painter.fillPath(ToPainterPath(Path), QColor::fromRgba(c.color));
            }
            ASSERT_EQ(Fast, Plain) << c.name << ", round " << Round;
        }
    }
}

} // namespace
