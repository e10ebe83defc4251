#pragma once

#include <QList>
#include <QRect>

class QImage;

// The pixels of Picture whose alpha is at least MinAlpha, as rectangles in the
// picture's own pixels: sorted by rows, then columns, rows with the same runs
// merged into one band (the order that a window system's shape takes as is).
QList<QRect> PaintedArea(const QImage &Picture, int MinAlpha);
