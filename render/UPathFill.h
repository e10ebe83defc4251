#pragma once

#include "platform/base/PathData.h"
#include "settings/UConfig.h"

class QPainter;

// Fills the closed figures of Path by the even-odd rule in Color at full
// opacity, in design units scaled by Scale into the painter's device: exactly
// the pixels of one QPainter::fillPath of the whole path with SourceOver.
// OntoClearPixels tells that every pixel the path reaches is still fully
// transparent.
void FillPath(QPainter &Canvas, const TPathData &Path, float Scale, TAlphaColor Color, bool OntoClearPixels);
