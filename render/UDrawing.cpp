/*
 * Builds the closed polygons of one countdown drawing. Texts and rectangles are outlined in design
 * units, transformed, converted to hundredths and added to the front clipper, or grown and added
 * to the back clipper. Each text call sets the canvas font and fetches the text's outline from a
 * per-drawing cache, so a shadow reuses its front call's font and layout.
 */
#include "render/UDrawing.h"

namespace {

constexpr float Flatness = 0.25f;
// Family names come from the preferences file too, where nothing limits their length;
// the font engine's matching slows with it (seconds at 10^5 units). No family is named
// anywhere near this long, so a cut name draws as the name itself would.
constexpr qsizetype MaxFamilyUnits = 256;
constexpr float PolygonScale = 100;

// Mitred corners keep the shadows of boxes and glyph stems square.
void GrowMitred(TPaths &Paths, float Delta)
{
    ClipperLib::ClipperOffset Offset(0, 0.25);
    Offset.AddPaths(Paths, ClipperLib::jtMiter, ClipperLib::etClosedPolygon);
    TPaths Grown;
    // Delta is in design units and the paths in hundredths, so a delta of 12 grows them by 1200.
    Offset.Execute(Grown, double(Delta) * 100);
    Paths = std::move(Grown);
}

} // namespace

TMatrix GlyphTransform(float SX, float AngleDeg, float DX, float DY)
{
    return TMatrix::CreateScaling(SX, 1) * TMatrix::CreateRotation(DegToRad(AngleDeg))
        * TMatrix::CreateTranslation(DX, DY);
}

void OrientByFirstPath(TPaths &Paths)
{
    if (!Paths.empty() && !ClipperLib::Orientation(Paths.front()))
        ClipperLib::ReversePaths(Paths);
}

void TDrawing::SetFont(const QString &FontName, float Size, TFontWeight Weight)
{
    // An empty name falls back to the default family.
    Font.SetSettings((FontName.isEmpty() ? DefaultFontFamily : FontName).left(MaxFamilyUnits), Size,
                     TFontStyleExt{Weight});
}

void TDrawing::SetFont1(TFontWeight Weight, float Size)
{
    SetFont(Config.Line1Font, Size, Weight);
}

void TDrawing::SetFont2(float Size)
{
    SetFont(Config.Line2Font, Size, TFontWeight::Bold);
}

const TDrawing::TTextOutline &TDrawing::TextOutline(const QString &Text)
{
    // The key is the font's current family, size and weight plus the text, so the same text in
    // another font is laid out anew. Returned references stay valid because std::map never moves
    // its entries on insertion.
    TTextKey Key{Font.Family(), Font.Size(), Font.Style().Weight, Text};
    auto It = FTextOutlines.find(Key);
    if (It == FTextOutlines.end()) {
        TTextOutline Outline;
        Outline.Measured = TextLayoutBox;
        TextToPathAndMeasure(Font, Outline.Path, Outline.Measured, Text, TTextAlign::Leading,
                             TTextAlign::Trailing);
        It = FTextOutlines.emplace(std::move(Key), std::move(Outline)).first;
    }
    return It->second;
}

float TDrawing::GetTextWidth(const QString &Text, const QString &FontName, float Size)
{
    SetFont(FontName, Size, TFontWeight::Bold);
    const TTextOutline &Outline = TextOutline(Text);
    const TRectF Bounds = Outline.Path.GetBounds();
    // This averages the outline's ink width with the layout's measured width: bounds of 60 and a
    // measured 70 give 65.
    return float((double(Bounds.Width()) + Outline.Measured.Width()) / 2);
}

void TDrawing::AddTextToFront(const QString &Text, const QString &FontName, float Size, float DX, float DY,
                              float AngleDeg, float SX)
{
    SetFont(FontName, Size, TFontWeight::Bold);
    // The outline is copied, so transforming it leaves the cached outline unchanged.
    TPathData Path = TextOutline(Text).Path;
    Path.ApplyMatrix(GlyphTransform(SX, AngleDeg, DX, DY));
    // Flattened because PathDataToPaths takes curve control points as corners.
    Path.Flatten(Flatness);
    TPaths Paths;
    PathDataToPaths(Path, Paths, PolygonScale);
    RemoveEmptyPath(Paths);
    // With the first contour positive, a text adds to the boxes in the non-zero front union
    // instead of cancelling them where they overlap.
    OrientByFirstPath(Paths);
    FrontClipper.AddPaths(Paths, ClipperLib::ptSubject, true);
}

void TDrawing::AddTextShadow(const QString &Text, const QString &, float, float DX, float DY, float AngleDeg,
                             float Delta, float SX)
{
    TPathData Path = TextOutline(Text).Path;
    Path.ApplyMatrix(GlyphTransform(SX, AngleDeg, DX, DY));
    // Unflattened on purpose: the shadow follows each curve's control polygon.
    TPaths Paths;
    PathDataToPaths(Path, Paths, PolygonScale);
    GrowMitred(Paths, Delta);
    BackClipper.AddPaths(Paths, ClipperLib::ptSubject, true);
}

void TDrawing::AddShadowRect(const TRectF &Rect, const TMatrix &Matrix, float Delta)
{
    TPathData Path;
    Path.AddRectangle(Rect);
    Path.ApplyMatrix(Matrix);
    TPaths Paths;
    PathDataToPaths(Path, Paths, PolygonScale);
    GrowMitred(Paths, Delta);
    BackClipper.AddPaths(Paths, ClipperLib::ptSubject, true);
}

void TDrawing::AddPolygonToBack(const TPaths &Paths, float DX, float DY)
{
    TPathData Path;
    // Banner paths are in whole units, hence scale 1 in and 100 out: (10, 5) moved by (50, 183)
    // becomes (6000, 18800).
    PathsToPathData(Paths, Path, 1);
    Path.ApplyMatrix(TMatrix::CreateTranslation(DX, DY));
    TPaths Placed;
    PathDataToPaths(Path, Placed, PolygonScale);
    BackClipper.AddPaths(Placed, ClipperLib::ptSubject, true);
}
