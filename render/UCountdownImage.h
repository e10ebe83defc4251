#pragma once

#include "settings/UConfig.h"

#include <QString>

#include <vector>

class QImage;
class TDrawing;

// Composes one countdown picture into Buffer (device pixels, ARGB32 premultiplied),
// resizing it only when its size no longer matches the client size at BackingScale.
void DrawCountdown(const TConfig &Config, int RemainDays, int ClientWidth, int ClientHeight,
                   float BackingScale, QImage &Buffer);

// Font sizes of the picture, in design units.
inline constexpr float DayWordSize = 36;
inline constexpr float DigitSize = 1000.0f / 13;
inline constexpr float HeaderWordSize = 216.0f / 7; // "まで", "あと" and the bar text
inline constexpr float LabelSize = 72.072f;
inline constexpr float SubTextSize = 209.0f / 7;

// One digit box, its bottom-left corner at (X, Y), turned by AngleDeg about it.
struct TDigitBox final
{
    QChar Digit;
    float X = 0;
    float Y = 0;
    float AngleDeg = 0;
};

struct THeaderLayout final
{
    QString DayText;
    std::vector<TDigitBox> Boxes; // the rightmost digit first
    float L = 0;                  // where the words left of the digits are placed from
};

THeaderLayout LayoutHeader(int RemainDays);

// Placement of one UTF-16 unit of the deadline label.
struct TLabelUnit final
{
    float CX = 0;
    float Y = 0;
    float AngleDeg = 0;
    float SX = 1;
};

struct TLabelLayout final
{
    float Total = 0;
    float Avail = 0;
    float F = 1;
    std::vector<TLabelUnit> Units; // in text order; empty when nothing is placed
};

// Fits units of the given widths into the room left of L.
TLabelLayout FitLabel(const std::vector<float> &Widths, float L);

// Measures, fits and adds the deadline label (Config.Line1Text) with its shadows.
TLabelLayout AddDeadlineLabel(TDrawing &Drawing, float L);
