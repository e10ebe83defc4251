/*
 * Turns a picture's alpha into rectangles. Each row is split into runs of pixels at or above
 * MinAlpha, and consecutive rows with identical runs form one band. The band's rectangles are
 * emitted when the runs change or when the image ends.
 */
#include "platform/base/PaintedArea.h"

#include <QImage>

namespace {

// The runs [left, right) of one row whose alpha reaches MinAlpha.
void RowRuns(const QRgb *Row, int Width, int MinAlpha, QList<std::pair<int, int>> &Runs)
{
    Runs.clear();
    int X = 0;
    while (X < Width) {
        // Skip the pixels below the threshold, then take the run that reaches it.
        while (X < Width && qAlpha(Row[X]) < MinAlpha)
            ++X;
        const int Left = X;
        while (X < Width && qAlpha(Row[X]) >= MinAlpha)
            ++X;
        if (X > Left)
            Runs.append({Left, X});
    }
}

} // namespace

QList<QRect> PaintedArea(const QImage &Picture, int MinAlpha)
{
    QList<QRect> Result;
    if (Picture.isNull())
        return Result;
    // qAlpha reads the same byte in both ARGB32 formats, and premultiplying leaves alpha
    // unchanged. Any other format is converted first.
    const QImage Image = Picture.format() == QImage::Format_ARGB32_Premultiplied
                           || Picture.format() == QImage::Format_ARGB32
                             ? Picture
                             : Picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QList<std::pair<int, int>> Band;
    QList<std::pair<int, int>> Runs;
    int BandTop = 0;
    const auto CloseBand = [&](int Bottom) {
        for (const auto &[Left, Right] : Band)
            Result.append(QRect(Left, BandTop, Right - Left, Bottom - BandTop));
    };
    for (int Y = 0; Y < Image.height(); ++Y) {
        RowRuns(reinterpret_cast<const QRgb *>(Image.constScanLine(Y)), Image.width(), MinAlpha, Runs);
        // Identical runs extend the current band. Band starts empty, so leading rows with nothing
        // painted emit nothing.
        if (Runs == Band)
            continue;
        // For example, rows 0 to 2 with the run [3, 7) followed by a different row 3 give QRect(3,
        // 0, 4, 3).
        CloseBand(Y);
        Band = Runs;
        BandTop = Y;
    }
    // Closes the last band at the image's bottom edge; a band of empty runs adds nothing.
    CloseBand(Image.height());
    return Result;
}
