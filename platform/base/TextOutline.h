#pragma once

#include "platform/base/PathData.h"

#include <QString>

enum class TFontWeight { Regular, Bold };

// Slant and stretch are always regular and no other style is ever set, so
// the weight is all a style carries.
struct TFontStyleExt final
{
    TFontWeight Weight = TFontWeight::Regular;

    friend bool operator==(const TFontStyleExt &, const TFontStyleExt &) = default;
};

enum class TTextAlign { Center, Leading, Trailing };

// The font of a drawing canvas. Size is the em in the caller's units (design
// units of the picture), never points, so the result does not depend on the
// screen's resolution.
class TFont final
{
public:
    void SetSettings(const QString &Family, float Size, TFontStyleExt Style);

    const QString &Family() const { return FFamily; }
    float Size() const { return FSize; }
    TFontStyleExt Style() const { return FStyle; }

private:
    QString FFamily;
    float FSize = 12;
    TFontStyleExt FStyle;
};

// Appends the outline of Text, laid out on one line in Rect, as move, line,
// curve and close points in Rect's units. An empty text appends nothing.
void TextToPath(const TFont &Font, TPathData &Path, const TRectF &Rect, const QString &Text,
                TTextAlign HorzAlign, TTextAlign VertAlign);

// Replaces Rect by the rectangle the line occupies when laid out in it: its
// width is the advance width, its height the line's ascent plus descent.
void MeasureText(const TFont &Font, TRectF &Rect, const QString &Text, TTextAlign HorzAlign,
                 TTextAlign VertAlign);

// TextToPath and MeasureText of the same text in Rect, from one layout of it:
// the layout is the costly part of each.
void TextToPathAndMeasure(const TFont &Font, TPathData &Path, TRectF &Rect, const QString &Text,
                          TTextAlign HorzAlign, TTextAlign VertAlign);
