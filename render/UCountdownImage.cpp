#include "render/UCountdownImage.h"

#include <QImage>

// Placeholder until the composition lands: sizes and clears the buffer only.
void DrawCountdown(const TConfig &, int, int ClientWidth, int ClientHeight, float BackingScale,
                   QImage &Buffer)
{
    const int w = int(double(ClientWidth) * BackingScale);
    const int h = int(double(ClientHeight) * BackingScale);
    if (Buffer.width() != w || Buffer.height() != h)
        Buffer = QImage(w, h, QImage::Format_ARGB32_Premultiplied);
    Buffer.fill(Qt::transparent);
}
