#pragma once

#include "platform/base/Matrix.h"
#include "platform/base/PathData.h"
#include "platform/base/TextOutline.h"
#include "render/UPathUtils.h"
#include "settings/UConfig.h"

#include <clipper.hpp>

#include <QString>

#include <map>
#include <tuple>

// Header texts are laid out on one line in this box, start on x = 0 and
// bottom on y = 0, and then placed by the glyph transform.
inline constexpr TRectF TextLayoutBox{0, -200, 600, 0};

// Scales by SX about x = 0, turns by AngleDeg about the origin, then moves.
TMatrix GlyphTransform(float SX, float AngleDeg, float DX, float DY);

// Reverses every path when the first one runs counter-clockwise on the
// y-down screen; later paths keep their winding relative to the first.
void OrientByFirstPath(TPaths &Paths);

// One drawing of the countdown picture: the canvas font, the settings in
// effect and the two collectors, which the drawing owns. The builders only
// add closed subject polygons, in hundredths of a design unit.
class TDrawing final
{
public:
    TDrawing(const TConfig &Config, ClipperLib::Clipper &FrontClipper, ClipperLib::Clipper &BackClipper)
        : Config(Config), FrontClipper(FrontClipper), BackClipper(BackClipper)
    {
    }

    void SetFont1(TFontWeight Weight, float Size);
    void SetFont2(float Size);
    float GetTextWidth(const QString &Text, const QString &FontName, float Size);
    void AddTextToFront(const QString &Text, const QString &FontName, float Size, float DX, float DY,
                        float AngleDeg, float SX);
    // Uses the font that the AddTextToFront just before it set; FontName and
    // Size only document which one that is.
    void AddTextShadow(const QString &Text, const QString &FontName, float Size, float DX, float DY,
                       float AngleDeg, float Delta, float SX);
    void AddShadowRect(const TRectF &Rect, const TMatrix &Matrix, float Delta);
    void AddPolygonToBack(const TPaths &Paths, float DX, float DY);

    // The canvas font; what a builder sets stays in force for later outlines.
    TFont Font;
    const TConfig &Config;
    ClipperLib::Clipper &FrontClipper;
    ClipperLib::Clipper &BackClipper;

private:
    // A text laid out in the text layout box: its outline and its measured rectangle.
    struct TTextOutline final
    {
        TPathData Path;
        TRectF Measured;
    };
    using TTextKey = std::tuple<QString, float, TFontWeight, QString>; // family, size, weight, text

    void SetFont(const QString &FontName, float Size, TFontWeight Weight);
    const TTextOutline &TextOutline(const QString &Text);

    // Every header text is measured and outlined more than once in one drawing
    // (width, front, shadow); laying it out once is most of the text's cost.
    std::map<TTextKey, TTextOutline> FTextOutlines;
};
