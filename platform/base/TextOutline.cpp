#include "platform/base/TextOutline.h"

#include <QFont>
#include <QGlyphRun>
#include <QPainterPath>
#include <QRawFont>
#include <QTextLayout>

void TFont::SetSettings(const QString &Family, float Size, TFontStyleExt Style)
{
    FFamily = Family;
    FSize = Size;
    FStyle = Style;
}

namespace {

// Qt takes whole pixel sizes only: glyphs are laid out at this size and the
// result is scaled to the requested em, which keeps fractional sizes exact.
constexpr int ReferencePixelSize = 1000;
// Wider than any line; the line never wraps anyway.
constexpr qreal MaxLineWidth = 1.0e7;

QFont ReferenceFont(const TFont &Font)
{
    QFont F(Font.Family());
    F.setPixelSize(ReferencePixelSize);
    F.setWeight(Font.Style().Weight == TFontWeight::Bold ? QFont::Bold : QFont::Normal);
    F.setStyle(QFont::StyleNormal);
    F.setStretch(QFont::Unstretched);
    F.setHintingPreference(QFont::PreferNoHinting);
    // A family without outlines offers only its few bitmap sizes, which shrink every
    // text to a speck: the engine passes it over as it does a family it does not know.
    F.setStyleStrategy(QFont::ForceOutline);
    return F;
}

// Text is laid out on one line only: a line or paragraph break would end the line
// and drop whatever follows it, so breaks stand as spaces.
QString OneLine(const QString &Text)
{
    QString Result = Text;
    for (QChar &C : Result)
        if (C == u'\n' || C == u'\r' || C == QChar::LineSeparator || C == QChar::ParagraphSeparator)
            C = u' ';
    return Result;
}

// One line of text in reference pixels, its top-left corner at the origin.
class TLineLayout final
{
public:
    TLineLayout(const TFont &Font, const QString &Text) : FLayout(OneLine(Text), ReferenceFont(Font))
    {
        QTextOption Option;
        Option.setWrapMode(QTextOption::NoWrap);
        Option.setUseDesignMetrics(true);
        Option.setFlags(QTextOption::IncludeTrailingSpaces);
        // Absolute, so that a right-to-left line also starts at x = 0.
        Option.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
        FLayout.setTextOption(Option);
        FLayout.beginLayout();
        FLine = FLayout.createLine();
        if (FLine.isValid()) {
            FLine.setLineWidth(MaxLineWidth);
            FLine.setPosition(QPointF(0, 0));
        }
        FLayout.endLayout();
    }

    bool IsValid() const { return FLine.isValid(); }
    double Width() const { return FLine.naturalTextWidth(); }
    double Height() const { return FLine.ascent() + FLine.descent(); }
    QList<QGlyphRun> GlyphRuns() const { return FLine.glyphRuns(); }

private:
    QTextLayout FLayout;
    QTextLine FLine;
};

struct TPlacement
{
    double Left = 0;
    double Top = 0;
    double Scale = 0; // design units per reference pixel
};

TPlacement Place(const TFont &Font, const TLineLayout &Line, const TRectF &Rect, TTextAlign HorzAlign,
                 TTextAlign VertAlign)
{
    TPlacement P;
    P.Scale = double(Font.Size()) / ReferencePixelSize;
    const double Width = Line.Width() * P.Scale;
    const double Height = Line.Height() * P.Scale;
    switch (HorzAlign) {
    case TTextAlign::Leading: P.Left = Rect.Left; break;
    case TTextAlign::Trailing: P.Left = double(Rect.Right) - Width; break;
    case TTextAlign::Center: P.Left = (double(Rect.Left) + Rect.Right) / 2 - Width / 2; break;
    }
    switch (VertAlign) {
    case TTextAlign::Leading: P.Top = Rect.Top; break;
    case TTextAlign::Trailing: P.Top = double(Rect.Bottom) - Height; break;
    case TTextAlign::Center: P.Top = (double(Rect.Top) + Rect.Bottom) / 2 - Height / 2; break;
    }
    return P;
}

// Figures of a glyph outline become closed figures; the closing line back to
// the start that QPainterPath adds is left out, the marker says as much.
void AppendOutline(TPathData &Path, const QPainterPath &Outline, const TPlacement &P)
{
    const auto Map = [&P](double X, double Y) {
        return TPointF{float(P.Left + X * P.Scale), float(P.Top + Y * P.Scale)};
    };
    const int N = Outline.elementCount();
    bool Open = false;
    QPointF Start;
    for (int I = 0; I < N; ++I) {
        const QPainterPath::Element E = Outline.elementAt(I);
        switch (E.type) {
        case QPainterPath::MoveToElement:
            if (Open)
                Path.ClosePath();
            Path.MoveTo(Map(E.x, E.y));
            Start = QPointF(E.x, E.y);
            Open = true;
            break;
        case QPainterPath::LineToElement: {
            const bool EndsFigure = I + 1 == N || Outline.elementAt(I + 1).type == QPainterPath::MoveToElement;
            if (!(EndsFigure && QPointF(E.x, E.y) == Start))
                Path.LineTo(Map(E.x, E.y));
            break;
        }
        case QPainterPath::CurveToElement:
            if (I + 2 < N) {
                const QPainterPath::Element C2 = Outline.elementAt(I + 1);
                const QPainterPath::Element End = Outline.elementAt(I + 2);
                Path.CurveTo(Map(E.x, E.y), Map(C2.x, C2.y), Map(End.x, End.y));
                I += 2;
            }
            break;
        case QPainterPath::CurveToDataElement:
            break;
        }
    }
    if (Open)
        Path.ClosePath();
}

void AppendGlyphOutlines(TPathData &Path, const TLineLayout &Line, const TPlacement &P)
{
    for (const QGlyphRun &Run : Line.GlyphRuns()) {
        const QRawFont Raw = Run.rawFont();
        const QList<quint32> Glyphs = Run.glyphIndexes();
        const QList<QPointF> Positions = Run.positions();
        for (qsizetype I = 0; I < Glyphs.size() && I < Positions.size(); ++I)
            AppendOutline(Path, Raw.pathForGlyph(Glyphs[I]).translated(Positions[I]), P);
    }
}

TRectF MeasuredRect(const TLineLayout &Line, const TPlacement &P)
{
    const double Width = Line.IsValid() ? Line.Width() * P.Scale : 0;
    const double Height = Line.IsValid() ? Line.Height() * P.Scale : 0;
    return {float(P.Left), float(P.Top), float(P.Left + Width), float(P.Top + Height)};
}

} // namespace

void TextToPath(const TFont &Font, TPathData &Path, const TRectF &Rect, const QString &Text,
                TTextAlign HorzAlign, TTextAlign VertAlign)
{
    if (Text.isEmpty())
        return;
    const TLineLayout Line(Font, Text);
    if (Line.IsValid())
        AppendGlyphOutlines(Path, Line, Place(Font, Line, Rect, HorzAlign, VertAlign));
}

void MeasureText(const TFont &Font, TRectF &Rect, const QString &Text, TTextAlign HorzAlign,
                 TTextAlign VertAlign)
{
    const TLineLayout Line(Font, Text);
    Rect = MeasuredRect(Line, Place(Font, Line, Rect, HorzAlign, VertAlign));
}

void TextToPathAndMeasure(const TFont &Font, TPathData &Path, TRectF &Rect, const QString &Text,
                          TTextAlign HorzAlign, TTextAlign VertAlign)
{
    const TLineLayout Line(Font, Text);
    const TPlacement P = Place(Font, Line, Rect, HorzAlign, VertAlign);
    if (!Text.isEmpty() && Line.IsValid())
        AppendGlyphOutlines(Path, Line, P);
    Rect = MeasuredRect(Line, P);
}
