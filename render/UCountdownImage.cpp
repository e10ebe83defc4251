/*
 * Builds the countdown picture in two polygon layers and then paints it. Words, digit boxes and
 * digit cut-outs go into a front clipper; their grown outlines and the banners go into a back
 * clipper, all through one TDrawing. Each layer is unioned once. The back union is filled in the
 * shadow colour onto the freshly cleared buffer, and the front union is filled over it in the task
 * colour. The bar and the centred bar and sub-text lines are then painted straight onto the
 * canvas, in a 600-unit-wide design space scaled to device pixels.
 */
#include "render/UCountdownImage.h"

#include "render/UBanners.h"
#include "render/UDrawing.h"
#include "render/UPathFill.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QStringList>
#include <QTransform>

#include <cmath>

namespace {

constexpr TAlphaColor ShadowColor = 0xB2000000;
constexpr TAlphaColor MainTextColor = 0xFF000000;
constexpr TAlphaColor SubTextColor = 0xFFFFFFFF;

constexpr TRectF DigitBoxRect{0, -85, 65, 0};
constexpr TRectF BarRect{50, 118, 550, 168};
constexpr TRectF SubTextRects[2] = {{50, 183, 550, 256}, {50, 256, 550, 330}};

// Texts come from the preferences file too, where nothing limits their length. Far
// beyond anything readable in the picture a label's unions grow quadratic and a
// line's glyph positions overflow Qt's fixed-point layout.
constexpr qsizetype MaxLabelUnits = 128;
constexpr qsizetype MaxLineUnits = 4096;

QStringList SubTextList(const TConfig &Config)
{
    QStringList List;
    for (const QString &Text : {Config.SubText1, Config.SubText2})
        if (!Text.isEmpty())
            List.append(Text);
    return List;
}

// Device pixels for a client extent: the exact product, cut toward zero.
// A product that is not a usable size gives an empty bitmap.
long double ExactProduct(int Client, float BackingScale)
{
    return static_cast<long double>(Client) * BackingScale;
}

int DeviceExtent(long double Product)
{
    constexpr long double Largest = 32767; // far beyond any screen; keeps the size an int
    // A NaN fails the first test, so NaN, negative and sub-pixel products all give 0, e.g. a
    // client width of 1 at scale 0.5; DrawCountdown then draws nothing.
    if (!(Product >= 1) || !std::isfinite(Product))
        return 0;
    return int(std::trunc(std::min(Product, Largest)));
}

void ResizeBuffer(QImage &Buffer, int ClientWidth, int ClientHeight, float BackingScale)
{
    const long double W = ExactProduct(ClientWidth, BackingScale);
    const long double H = ExactProduct(ClientHeight, BackingScale);
    // Compared with the exact product, not the cut size: 300 × 1.5 = 450 matches a 450-pixel-wide
    // buffer, which is then kept.
    if (W == Buffer.width() && H == Buffer.height()
        && Buffer.format() == QImage::Format_ARGB32_Premultiplied)
        return;
    const int Width = DeviceExtent(W);
    const int Height = DeviceExtent(H);
    Buffer = Width > 0 && Height > 0 ? QImage(Width, Height, QImage::Format_ARGB32_Premultiplied) : QImage();
}

TPaths Union(ClipperLib::Clipper &Clipper, ClipperLib::PolyFillType FillType)
{
    TPaths Result;
    Clipper.Execute(ClipperLib::ctUnion, Result, FillType);
    return Result;
}

void AddWord(TDrawing &Drawing, const QString &Text, float Size, float DX, float DY, float AngleDeg,
             float Delta)
{
    const QString &Family = Drawing.Config.Line1Font;
    Drawing.AddTextToFront(Text, Family, Size, DX, DY, AngleDeg, 1);
    Drawing.AddTextShadow(Text, Family, Size, DX, DY, AngleDeg, Delta, 1);
}

TMatrix BoxTransform(float AngleDeg, float X, float Y)
{
    return TMatrix::CreateRotation(DegToRad(AngleDeg)) * TMatrix::CreateTranslation(X, Y);
}

void AddDigitBoxes(TDrawing &Drawing, const THeaderLayout &Header)
{
    ClipperLib::Clipper BoxClipper;
    TPathData Path;
    TPaths Paths;
    for (const TDigitBox &Box : Header.Boxes) {
        Path.Clear();
        const TMatrix M = BoxTransform(Box.AngleDeg, Box.X, Box.Y);
        Path.AddRectangle(DigitBoxRect);
        Path.ApplyMatrix(M);
        PathDataToPaths(Path, Paths, 100);
        BoxClipper.AddPaths(Paths, ClipperLib::ptSubject, true);
        Drawing.AddShadowRect(DigitBoxRect, M, 12);
    }
    // Neighbouring boxes stand 54 units apart but are 65 wide, so they overlap. Merged first,
    // every box area enters the non-zero front union with winding 1, so a cut-out wound -1 empties
    // it even where two boxes overlap.
    Drawing.FrontClipper.AddPaths(Union(BoxClipper, ClipperLib::pftPositive), ClipperLib::ptSubject, true);
}

// Each digit is wound against its box, so that in the non-zero union its body
// drops out of the task colour while its enclosed areas stay in.
void AddDigitCutOuts(TDrawing &Drawing, const THeaderLayout &Header)
{
    Drawing.SetFont1(TFontWeight::Bold, DigitSize);
    TPathData Path;
    TPaths Paths;
    TPaths Grown;
    for (const TDigitBox &Box : Header.Boxes) {
        Path.Clear();
        TextToPath(Drawing.Font, Path, DigitBoxRect, QString(Box.Digit), TTextAlign::Center, TTextAlign::Center);
        CenteringPathData(Path, DigitBoxRect);
        // The digit is turned by a fixed -12 degrees, whatever its box's angle, and set 2 units
        // left of the box's corner.
        Path.ApplyMatrix(BoxTransform(-12, Box.X - 2, Box.Y));
        Path.Flatten(0.25f);
        PathDataToPaths(Path, Paths, 100);
        RemoveEmptyPath(Paths);
        OffsetPaths(Paths, Grown, 2.5f);
        // When the grown digit's first contour is positive, every contour is reversed, so that
        // contour counts -1 against the box's +1.
        if (!Grown.empty() && ClipperLib::Orientation(Grown.front()))
            ClipperLib::ReversePaths(Grown);
        Drawing.FrontClipper.AddPaths(Grown, ClipperLib::ptSubject, true);
    }
}

void AddBanners(TDrawing &Drawing, qsizetype SubTextCount)
{
    Drawing.AddPolygonToBack(BannerA(), 23, 90);
    if (SubTextCount >= 1) {
        TPaths Scaled;
        // BannerB is widened by 10 % about its own x = 0 and placed at the first sub-text
        // rectangle's top-left corner (50, 183).
        ScalePaths(BannerB(), Scaled, 1.1f, 1.0f);
        Drawing.AddPolygonToBack(Scaled, 50, 183);
    }
    if (SubTextCount >= 2)
        Drawing.AddPolygonToBack(BannerC(), 50, 248);
}

// Centres the bounds of the text's outline exactly on Rect's centre.
void FillCentredText(QPainter &Canvas, float Scale, const TFont &Font, const QString &Text,
                     const TRectF &Rect, TAlphaColor Color)
{
    TPathData Path;
    TextToPath(Font, Path, Rect, Text.left(MaxLineUnits), TTextAlign::Center, TTextAlign::Center);
    const TRectF Q = Path.GetBounds();
    // Offsets come from the outline's bounds, so ascent and descent space do not shift the ink.
    // For example, with Rect 50..550 and bounds 120..470, the text moves by 50 + 75 - 120 = 5 and
    // its bounds become 125..475.
    Path.Translate(float(Rect.Left + (double(Rect.Width()) - Q.Width()) / 2 - Q.Left),
                   float(Rect.Top + (double(Rect.Height()) - Q.Height()) / 2 - Q.Top));
    FillPath(Canvas, Path, Scale, Color, false);
}

} // namespace

THeaderLayout LayoutHeader(int RemainDays)
{
    THeaderLayout Header;
    Header.DayText = QString::number(RemainDays);
    float X = 538;
    // Boxes go right to left, 54 units apart; the rightmost sits higher and is turned less. For 42
    // days, '2' lands at (484, 120, -14°), '4' at (430, 128, -17°), and L is 410. A minus sign
    // gets a box too.
    for (qsizetype I = Header.DayText.size(); I-- > 0;) {
        const bool Rightmost = Header.Boxes.empty();
        X -= 54;
        Header.Boxes.push_back({Header.DayText[I], X, Rightmost ? 120.0f : 128.0f, Rightmost ? -14.0f : -17.0f});
    }
    Header.L = X - 20;
    return Header;
}

TLabelLayout FitLabel(const std::vector<float> &Widths, float L)
{
    TLabelLayout Layout;
    // Each unit takes its width plus an 8-unit gap, in room L - 90. At L = 410 that room is 320,
    // so four units 72 wide keep F = 1, while a total of 400 would give F = 0.8.
    for (float W : Widths)
        Layout.Total = float(double(Layout.Total) + W + 8);
    Layout.Avail = float(double(L) - 90);
    if (Layout.Total > Layout.Avail)
        Layout.F = float(double(Layout.Avail) / Layout.Total);
    // Without room (eight digits and more) a negative factor would mirror the
    // label and run it to the right over the digits: it is left out instead.
    if (Widths.empty() || Layout.F <= 0)
        return Layout;
    const double F = Layout.F;
    const float FSquared = float(F * F);
    // Squeezing also straightens and narrows the label: F = 0.8 gives -12.8 degrees and an x-scale
    // of 0.88.
    const float AngleDeg = float(-20.0 * FSquared);
    const float SX = std::min(float(1.1 * F), 1.0f);
    const size_t M = Widths.size();
    Layout.Units.resize(M);
    float CX = float(double(L) - 58);
    // Placement runs from the last unit leftward, starting at L - 58. Only the second-last unit's
    // gap is 4, and the last unit sits 10 units higher. With F = 1, L = 410 and widths of 72, the
    // CX values run 272, 196, 116, 36.
    for (size_t K = M; K-- > 0;) {
        const double Gap = K + 2 == M ? 4 : 8;
        CX = float(CX - (Widths[K] + Gap) * F);
        Layout.Units[K] = {CX, K + 1 == M ? 110.0f : 120.0f, AngleDeg, SX};
    }
    return Layout;
}

TLabelLayout AddDeadlineLabel(TDrawing &Drawing, float L)
{
    const QString Label = Drawing.Config.Line1Text.left(MaxLabelUnits);
    const QString &Family = Drawing.Config.Line1Font;
    if (Label.isEmpty())
        return {};
    std::vector<float> Widths;
    Widths.reserve(size_t(Label.size()));
    for (QChar Unit : Label)
        Widths.push_back(Drawing.GetTextWidth(QString(Unit), Family, LabelSize));
    const TLabelLayout Layout = FitLabel(Widths, L);
    for (size_t K = Layout.Units.size(); K-- > 0;) {
        const QString Unit(Label[qsizetype(K)]);
        const TLabelUnit &U = Layout.Units[K];
        // Each shadow follows its front text because it reuses the font that call set.
        Drawing.AddTextToFront(Unit, Family, LabelSize, U.CX, U.Y, U.AngleDeg, U.SX);
        Drawing.AddTextShadow(Unit, Family, LabelSize, U.CX, U.Y, U.AngleDeg, 12, U.SX);
    }
    return Layout;
}

void DrawCountdown(const TConfig &Config, int RemainDays, int ClientWidth, int ClientHeight,
                   float BackingScale, QImage &Buffer)
{
    const QStringList SubTexts = SubTextList(Config);
    ClipperLib::Clipper FrontClipper;
    ClipperLib::Clipper BackClipper;
    TDrawing Drawing(Config, FrontClipper, BackClipper);

    // A 300-pixel client at scale 2 gives S = 1.
    const float S = float(double(ClientWidth) * BackingScale / 600);
    ResizeBuffer(Buffer, ClientWidth, ClientHeight, BackingScale);
    if (Buffer.isNull())
        return;
    // The shadow fill below relies on every pixel it reaches still being transparent.
    Buffer.fill(Qt::transparent);
    QPainter Canvas(&Buffer);
    Canvas.setRenderHint(QPainter::Antialiasing);

    AddWord(Drawing, QStringLiteral("日"), DayWordSize, 550, 108, -20, 8);

    const THeaderLayout Header = LayoutHeader(RemainDays);
    AddDigitBoxes(Drawing, Header);
    AddDigitCutOuts(Drawing, Header);

    const float L = Header.L;
    AddWord(Drawing, QStringLiteral("まで"), HeaderWordSize, L - 65, 91, -20, 15);
    AddWord(Drawing, QStringLiteral("あと"), HeaderWordSize, L - 50, 118, -20, 15);
    AddDeadlineLabel(Drawing, L);
    AddBanners(Drawing, SubTexts.size());

    TPaths Shadow = Union(BackClipper, ClipperLib::pftNonZero);
    // Dropping the holes keeps enclosed gaps and letter counters shaded.
    RemoveHoles(Shadow, false);
    TPathData ShadowPath;
    PathsToPathData(Shadow, ShadowPath, 100);
    FillPath(Canvas, ShadowPath, S, ShadowColor, true);

    TPathData FrontPath;
    PathsToPathData(Union(FrontClipper, ClipperLib::pftNonZero), FrontPath, 100);
    FillPath(Canvas, FrontPath, S, Config.Color, false);

    Canvas.setTransform(QTransform::fromScale(S, S));
    Canvas.fillRect(QRectF(BarRect.Left, BarRect.Top, BarRect.Width(), BarRect.Height()),
                    QColor::fromRgba(Config.Color));

    if (!Config.Line2Text.isEmpty()) {
        Drawing.SetFont2(HeaderWordSize);
        FillCentredText(Canvas, S, Drawing.Font, Config.Line2Text, BarRect, MainTextColor);
    }
    // Empty sub-texts were already filtered out, so a lone second sub-text takes the first
    // rectangle and the first banner.
    for (qsizetype I = 0; I < SubTexts.size(); ++I) {
        Drawing.SetFont2(SubTextSize);
        FillCentredText(Canvas, S, Drawing.Font, SubTexts[I], SubTextRects[I], SubTextColor);
    }
}
