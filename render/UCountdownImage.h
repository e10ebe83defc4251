#pragma once

#include "settings/UConfig.h"

class QImage;

// Composes one countdown picture into Buffer (device pixels, ARGB32 premultiplied),
// resizing it only when its size no longer matches the client size at BackingScale.
void DrawCountdown(const TConfig &Config, int RemainDays, int ClientWidth, int ClientHeight,
                   float BackingScale, QImage &Buffer);
